// SPDX-License-Identifier: MIT
#include "process/RunCommand.h"

#include "canvas/Canvas.h"
#include "core/BigImage.h"
#include "process/PassRun.h"

#include <algorithm>
#include <memory>

namespace pelorin {

double progressWidth(int row, int rows, int scaleWidth) {
  const float width = float(scaleWidth);
  return rows > 0 ? double(float(row) / float(rows) * width) : double(width);
}

RunEnd RunCommand::run(std::optional<PassKind> kind, PackedColor find, PackedColor write,
                       const std::function<bool()>& pause,
                       const std::function<void(int row, int rows)>& progress) {
  return run(kind, find, 0, write, pause, progress);
}

RunEnd RunCommand::run(std::optional<PassKind> kind, PackedColor find, int tolerance, PackedColor write,
                       const std::function<bool()>& pause,
                       const std::function<void(int row, int rows)>& progress) {
  // Shared rather than copied: the pass puts its result into a buffer of its own.
  QImage before = reference_.Image();
  reference_.setImage(display_.Image());
  keepSpare(std::move(before));
  referenceTaken_ = true;
  if (!kind) return RunEnd::Done;

  const QImage reference = reference_.Image();
  QImage result = takeSpare(reference.size());
  ColorMatch match;
  match.colours[0] = find;
  match.count = 1;
  match.tolerance = tolerance;
  // The exact rule keeps the one-colour kernel that the window has always run.
  const std::unique_ptr<PassRun> pass =
      tolerance == 0 ? std::make_unique<PassRun>(*kind, reference, result, find, write)
                     : std::make_unique<PassRun>(*kind, reference, result, match, write);
  if (!reference.isNull() && result.isNull()) return RunEnd::NoMemory;
  const int rows = pass->rows();
  if (!runPassWithPauses(*pass, kRunYieldInterval, pause, [&](int row) { progress(row, rows); }))
    return RunEnd::Stopped;
  if (rows > 0) display_.setImage(result);
  return RunEnd::Done;
}

void RunCommand::undo() {
  if (referenceTaken_) {
    // Only a whole-picture undo shares the reference and lets the display's buffer go; a partial one
    // writes the display in place, which a handle held here would turn into a copy.
    QImage before = reference_.size() == display_.size() ? display_.Image() : QImage();
    BitBlt(display_, 0, 0, reference_.Width(), reference_.Height(), reference_, 0, 0);
    keepSpare(std::move(before));
  }
  display_.Refresh();
}

void RunCommand::restore() {
  QImage before = display_.Image();
  display_.setPicture(reference_.Picture());
  keepSpare(std::move(before));
}

void RunCommand::prepare() {
  spares_.clear();  // the old picture's buffers go before the new ones are made
  const QSize size = display_.size();
  if (size.isEmpty()) return;
  while (spares_.size() < kMostSpares) {
    QImage buffer = makeBigImage(size, QImage::Format_RGB32);
    if (buffer.isNull()) return;
    faultInPixels(buffer);
    spares_.push_back(std::move(buffer));
  }
}

void RunCommand::keepSpare(QImage image) {
  if (image.isNull() || image.format() != QImage::Format_RGB32 || image.size() != display_.size()) return;
  for (const QImage& spare : spares_)
    if (spare.constBits() == image.constBits()) return;
  spares_.push_back(std::move(image));
  // Over the limit, what the canvases still hold goes first, then the oldest.
  while (spares_.size() > kMostSpares) {
    auto held = std::find_if(spares_.begin(), spares_.end(), [](const QImage& s) { return !s.isDetached(); });
    spares_.erase(held != spares_.end() ? held : spares_.begin());
  }
}

QImage RunCommand::takeSpare(QSize size) {
  QImage taken;
  // Newest first: a buffer let go by the canvases is taken before a prepared one.
  for (auto it = spares_.end(); it != spares_.begin();) {
    --it;
    if (it->isDetached() && it->size() == size && it->format() == QImage::Format_RGB32) {
      taken = std::move(*it);
      spares_.erase(it);
      break;
    }
  }
  // What the canvases still share is no spare: dropped, so that it goes when they let it go.
  std::erase_if(spares_, [](const QImage& spare) { return !spare.isDetached(); });
  return taken;
}

}  // namespace pelorin
