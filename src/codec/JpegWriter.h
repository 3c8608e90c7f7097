// SPDX-License-Identifier: MIT
#pragma once
// The JPEG encoder of the codec library: 8-bit YCbCr, or one grey component where every pixel is
// grey, with optimised Huffman tables.

#include <QImage>
#include <QString>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

struct JpegOptions {
  int quality = 88;          // 1..100, libjpeg's quality scale
  bool progressive = false;  // progressive frame (SOF2) instead of baseline (SOF0)
};

// Largest width or height a JPEG file can hold.
inline constexpr int kMaxJpegSide = 65500;

// Writes the picture as JPEG (alpha is not written), grey where red, green and blue are equal in
// every pixel. BadSettings for a quality outside 1..100, TooLargeForFormat for a side over
// kMaxJpegSide; on any failure the device may hold part of a file.
Outcome writeJpeg(const QImage& image, const JpegOptions& options, QIODevice& device);

}  // namespace pelorin::codec
