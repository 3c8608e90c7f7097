// SPDX-License-Identifier: MIT
#include "process/RunCommand.h"

#include "canvas/Canvas.h"
#include "process/PassRun.h"

namespace pelorin {

double progressWidth(int row, int rows, int scaleWidth) {
  const float width = float(scaleWidth);
  return rows > 0 ? double(float(row) / float(rows) * width) : double(width);
}

RunEnd RunCommand::run(std::optional<PassKind> kind, PackedColor find, PackedColor write,
                       const std::function<bool()>& pause,
                       const std::function<void(int row, int rows)>& progress) {
  // Shared rather than copied: the pass puts its result into a buffer of its own.
  spare_ = reference_.Image();
  reference_.setImage(display_.Image());
  referenceTaken_ = true;
  if (!kind) {
    spare_ = QImage();
    return RunEnd::Done;
  }

  const QImage reference = reference_.Image();
  QImage result;
  if (spare_.isDetached() && spare_.size() == reference.size() && spare_.format() == QImage::Format_RGB32)
    result = spare_;
  spare_ = QImage();
  PassRun pass(*kind, reference, result, find, write);
  if (!reference.isNull() && result.isNull()) return RunEnd::NoMemory;
  const int rows = pass.rows();
  if (!runPassWithPauses(pass, kRunYieldInterval, pause, [&](int row) { progress(row, rows); }))
    return RunEnd::Stopped;
  if (rows > 0) display_.setImage(result);
  return RunEnd::Done;
}

void RunCommand::undo() {
  if (referenceTaken_) BitBlt(display_, 0, 0, reference_.Width(), reference_.Height(), reference_, 0, 0);
  display_.Refresh();
}

void RunCommand::restore() { display_.setPicture(reference_.Picture()); }

}  // namespace pelorin
