// SPDX-License-Identifier: MIT
#pragma once
// Bringing a picture file into the display and reference canvases. The file is decoded once, by
// the one picture reader, and the picture is shared by both canvases as their picture as loaded.

#include <QString>

#include "codec/Status.h"

namespace pelorin {

class Canvas;

struct OpenOutcome {
  bool ok = false;                           // both canvases hold the new picture
  bool incomplete = false;                   // it loaded, but the file was cut short or damaged
  codec::Status status = codec::Status::Ok;  // why nothing changed
  QString detail;                            // what the words for status need
};

// On success both canvases have the picture's size, it is the picture as loaded of both (so
// that restore brings it back) and both drawn images equal it; any earlier drawing is gone. On
// failure nothing changes: sizes, pictures and drawn images stay as they were.
OpenOutcome openPicture(Canvas& PicDisp, Canvas& PicBG, const QString& path);

}  // namespace pelorin
