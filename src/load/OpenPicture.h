// SPDX-License-Identifier: MIT
#pragma once
// Bringing a picture file into the display and reference canvases. The file is decoded once, by
// the one picture reader, and the picture is shared by both canvases as their picture as loaded.

#include <QString>

#include "codec/Status.h"

namespace pelorin {

class Canvas;

// On success (outcome.ok(); Incomplete when the file was cut short or damaged and the rest filled
// in) both canvases have the picture's size, it is the picture as loaded of both (so
// that restore brings it back) and both drawn images equal it; any earlier drawing is gone. On
// failure nothing changes: sizes, pictures and drawn images stay as they were.
// *severalFrames, when given, tells whether only the first page or frame of several was read.
codec::Outcome openPicture(Canvas& PicDisp, Canvas& PicBG, const QString& path,
                           bool* severalFrames = nullptr);

}  // namespace pelorin
