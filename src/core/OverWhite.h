// SPDX-License-Identifier: MIT
#pragma once
// Transparency as it looks over the display's white: every reader and the canvas flatten alpha with
// the same rounding, so that one colour matches one colour.

#include <QImage>
#include <QRgb>

namespace pelorin {

// A channel c under alpha a (both 0..255) over white, rounded to the nearest value.
constexpr int overWhite(int c, int a) { return (c * a + 255 * (255 - a) + 127) / 255; }

// Flattens non-premultiplied ARGB pixels in place; afterwards every pixel is opaque.
void flattenRowOverWhite(QRgb* row, qsizetype width);

// The picture as Format_RGB32 over white. Returns a null image when memory for the conversion
// cannot be had. The picture's own buffer is reused where its format allows.
QImage flattenOverWhite(QImage picture);

}  // namespace pelorin
