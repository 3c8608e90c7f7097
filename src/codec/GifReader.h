// SPDX-License-Identifier: MIT
#pragma once
// GIF on giflib: the first frame, as it looks over white.
#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Decodes the first frame of a GIF from the device's current position. On Ok or Incomplete
// *picture is set (Format_RGB32, the logical screen's size), otherwise left alone.
// - The screen around the frame takes the transparent colour (white) or the background colour, as
//   Qt's reader paints it; transparency is flattened over white.
// - TooLarge: a screen or first frame over kMaxPixels, refused before any allocation.
// - Incomplete: the frame's data ends early (cut file, LZW end code or block end before the last
//   pixel, damaged codes); the rows not decoded stay as the screen was painted.
// - NoPictureData: the first frame has not one whole row (no data, or it ends or fails in the
//   first row), found before the screen's memory is taken.
// - Corrupt: no frame, or a file that fails before its frame's data; NoMemory.
// *severalFrames, when given, tells whether another frame follows the one read.
Outcome readGif(QIODevice& device, QImage* picture, bool* severalFrames = nullptr);

}  // namespace pelorin::codec
