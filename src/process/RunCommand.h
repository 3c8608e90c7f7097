// SPDX-License-Identifier: MIT
#pragma once
// The run command, undo and restore on the display and reference canvases. No widgets: the window
// hands in what a pause does and where progress goes.
#include <QImage>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/PackedColor.h"
#include "process/Passes.h"

namespace pelorin {

class Canvas;

// How much pass work runs between two looks at the event loop.
inline constexpr std::chrono::milliseconds kRunYieldInterval{16};

enum class RunEnd {
  Done,      // the display holds the result (or, with no pass, stays as it was)
  NoMemory,  // no memory for the result: the display stays as it was
  Stopped,   // pause() said stop: the canvases' owner is going away, nothing more was touched
};

// The fill width of a progress bar scaleWidth wide after `row` of `rows` rows; full for no rows.
double progressWidth(int row, int rows, int scaleWidth);

class RunCommand {
 public:
  RunCommand(Canvas& display, Canvas& reference) : display_(display), reference_(reference) {}

  // The reference takes the display's size and pixels, then the pass (none: kind is empty) reads
  // the reference and its result replaces the display in one step at the end, so that the screen
  // shows the picture as it was until then. pause() runs between steps of about kRunYieldInterval
  // and may process events; progress(row, rows) follows each step. The display is not refreshed.
  RunEnd run(std::optional<PassKind> kind, PackedColor find, PackedColor write,
             const std::function<bool()>& pause, const std::function<void(int row, int rows)>& progress);
  // The same with a tolerance: each of red, green and blue within `tolerance` of find's (0: exactly).
  RunEnd run(std::optional<PassKind> kind, PackedColor find, int tolerance, PackedColor write,
             const std::function<bool()>& pause, const std::function<void(int row, int rows)>& progress);

  // Undo: the display takes the reference back (before any run there is nothing to bring back), and
  // is refreshed.
  void undo();
  // Restore: the display takes the picture as loaded.
  void restore();

  // After a load: makes the two buffers that the first two runs write, of the display's size, with
  // their memory mapped now, so that those runs cost what later ones do. Where memory is short it
  // makes fewer, and the runs make theirs as before.
  void prepare();

 private:
  Canvas& display_;
  Canvas& reference_;
  // Buffers that may take a result: prepared ones, the reference's from before a run, the display's
  // that an undo or restore let go. At most kMostSpares; only one that nothing else holds is written.
  static constexpr std::size_t kMostSpares = 2;
  void keepSpare(QImage image);
  QImage takeSpare(QSize size);
  std::vector<QImage> spares_;
  // Until the first run the reference holds nothing of the display, and undo has nothing to bring back.
  bool referenceTaken_ = false;
};

}  // namespace pelorin
