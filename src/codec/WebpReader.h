// SPDX-License-Identifier: MIT
#pragma once
// WebP on libwebp: lossy, lossless, with alpha, and the first frame of an animation, as it looks
// over white (OverWhite.h), in the file's own colour values.
#include <QImage>
#include <QtGlobal>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// What the headers claim (an animation's canvas), before any pixel memory is taken.
struct WebpHeader {
  qint64 width = 0;
  qint64 height = 0;
  bool animated = false;
};

// Reads the headers from the device's start. Ok with *header set; Truncated, Corrupt, TooLarge.
Outcome probeWebp(QIODevice& device, WebpHeader* header);

struct WebpRead {
  bool severalFrames = false;  // an animation of more than one frame: only the first was read
};

// Decodes a WebP file from the device's start. On Ok or Incomplete *picture is set
// (Format_RGB32, or with keepAlpha Format_ARGB32 with the file's own alpha), otherwise left alone.
// - TooLarge past kMaxPixels (an animation: its canvas), before any pixel memory is taken.
// - Incomplete: a file cut short after some rows; the rows not decoded are black. Truncated: cut
//   before any row; Corrupt: anything else libwebp rejects; NoMemory.
Outcome readWebp(QIODevice& device, QImage* picture, WebpRead* about = nullptr, bool keepAlpha = false);

}  // namespace pelorin::codec
