// SPDX-License-Identifier: MIT
#pragma once
// Numbers of the PNG format itself, shared by the reader and the writer.

#include <cstdint>

namespace pelorin::codec::png {

// IHDR's colour type: bit 0 palette, bit 1 colour, bit 2 alpha.
enum ColorType : std::uint8_t {
  kGrey = 0,
  kRgb = 2,
  kPalette = 3,
  kGreyAlpha = 4,
  kRgba = 6,
};

// The byte in front of every row.
enum FilterType : std::uint8_t {
  kFilterNone = 0,
  kFilterSub = 1,
  kFilterUp = 2,
  kFilterAverage = 3,
  kFilterPaeth = 4,
};
inline constexpr int kFilterTypes = 5;

}  // namespace pelorin::codec::png
