// SPDX-License-Identifier: MIT
#pragma once
// The WebP encoder of the codec library: lossless by default, every pixel's colour and alpha kept
// exactly (Format_ARGB32 with its alpha; Format_RGB32 opaque); lossy at a quality of 0..100.

#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// The longest side a WebP file can hold.
inline constexpr int kMaxWebpSide = 16383;

// Quality for lossless files.
inline constexpr int kWebpLossless = -1;

// Writes the picture, lossless for quality kWebpLossless, else lossy at quality 0..100.
// TooLargeForFormat past kMaxWebpSide (LimitDetail WebpSide); BadSettings for another quality or
// an empty picture; NoMemory; the device's failure as WriteFailed and the like.
Outcome writeWebp(const QImage& image, int quality, QIODevice& device);

}  // namespace pelorin::codec
