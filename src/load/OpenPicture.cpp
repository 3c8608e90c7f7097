#include "load/OpenPicture.h"

#include "canvas/Canvas.h"
#include "canvas/PictureFile.h"
#include "load/LoadPng.h"

namespace pelorin {

OpenOutcome openPicture(Canvas& PicDisp, Canvas& PicBG, const QString& path) {
  OpenOutcome outcome;
  // The picture is decoded before either canvas is touched, so a failure destroys nothing.
  const LoadedPicture loaded = LoadPicture(path);
  if (loaded.ok() && !loaded.picture.isNull()) {
    // Setting the picture replaces each drawn image, so clearing them first would change nothing.
    PicBG.setPicture(loaded.picture);
    PicDisp.setPicture(loaded.picture);
    outcome.ok = true;
    outcome.incomplete = loaded.incomplete;
    return outcome;
  }

  const PngLoad png = LoadPng(PicDisp, path);
  if (!png.ok) {
    outcome.error = png.isPng ? png.error : loaded.error;
    return outcome;
  }
  // PicDisp is sized to the PNG and holds it. The reference takes the same size and a copy, and
  // the PNG becomes the picture as loaded of both.
  PicBG.setPicture(png.picture);
  PicDisp.setPicture(png.picture);
  outcome.ok = true;
  return outcome;
}

}  // namespace pelorin
