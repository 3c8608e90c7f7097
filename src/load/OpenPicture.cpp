// SPDX-License-Identifier: MIT
#include "load/OpenPicture.h"

#include "canvas/Canvas.h"
#include "load/ReadPicture.h"

namespace pelorin {

codec::Outcome openPicture(Canvas& PicDisp, Canvas& PicBG, const QString& path, bool* severalFrames) {
  // The picture is decoded before either canvas is touched, so a failure destroys nothing.
  const PictureRead read = readPicture(path);
  if (!read.outcome.ok()) return read.outcome;
  // Setting the picture replaces each drawn image, so clearing them first would change nothing.
  PicBG.setPicture(read.picture);
  PicDisp.setPicture(read.picture);
  if (severalFrames) *severalFrames = read.severalFrames;
  return read.outcome;
}

}  // namespace pelorin
