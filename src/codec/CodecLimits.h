// SPDX-License-Identifier: MIT
#pragma once
// Limits every decoder and encoder of the codec library keeps.

#include <QtGlobal>

namespace pelorin::codec {

// Largest picture in pixels: 16384 x 16384.
inline constexpr qint64 kMaxPixels = 268'435'456;

// Widest PNG row: Format_RGB32 keeps a row's bits in an int.
inline constexpr qint64 kMaxPngRowPixels = (qint64(0x7FFFFFFF) - 31) / 32;

// True when a width x height picture lies within the limit (both at least 1).
bool withinPixelLimit(qint64 width, qint64 height);

}  // namespace pelorin::codec
