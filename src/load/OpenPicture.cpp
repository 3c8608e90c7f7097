// SPDX-License-Identifier: MIT
#include "load/OpenPicture.h"

#include "canvas/Canvas.h"
#include "load/ReadPicture.h"

namespace pelorin {

OpenOutcome openPicture(Canvas& PicDisp, Canvas& PicBG, const QString& path) {
  OpenOutcome outcome;
  // The picture is decoded before either canvas is touched, so a failure destroys nothing.
  const PictureRead read = readPicture(path);
  outcome.status = read.status;
  outcome.detail = read.detail;
  if (!read.ok()) return outcome;
  // Setting the picture replaces each drawn image, so clearing them first would change nothing.
  PicBG.setPicture(read.picture);
  PicDisp.setPicture(read.picture);
  outcome.ok = true;
  outcome.incomplete = read.incomplete();
  return outcome;
}

}  // namespace pelorin
