// SPDX-License-Identifier: MIT
#include "codec/CodecLimits.h"

namespace pelorin::codec {

// Bounding each side first keeps the product at 2^56 or less, so it cannot overflow.
bool withinPixelLimit(qint64 width, qint64 height) {
  return width >= 1 && height >= 1 && width <= kMaxPixels && height <= kMaxPixels &&
         width * height <= kMaxPixels;
}

}  // namespace pelorin::codec
