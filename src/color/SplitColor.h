// SPDX-License-Identifier: MIT
#pragma once
// Splitting a packed colour (red in the lowest byte) into its three channels. Free of widgets.

#include <cstdint>

namespace pelorin {

struct ColorRGB {
  std::int16_t R;
  std::int16_t G;
  std::int16_t B;
  friend constexpr bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

namespace detail {
// Division rounded toward minus infinity, for a positive divisor.
constexpr std::int32_t floorDiv(std::int32_t value, std::int32_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}
}  // namespace detail

// For a packed colour 0..0xFFFFFF: its lowest, middle and third byte. For any other 32-bit value
// (such as -1, which a point outside the canvas reads) the channels still fit in 16 bits:
// R = c AND 0xFF; G = floor((c rem 65536) / 256), the remainder taking the sign of c, so -256..255;
// B = floor(c / 65536). Never fails.
constexpr ColorRGB SplitColor(std::int32_t c) {
  const std::int32_t low = c % 65536;
  return {std::int16_t(c & 0xFF), std::int16_t(detail::floorDiv(low, 256)),
          std::int16_t(detail::floorDiv(c, 65536))};
}

}  // namespace pelorin
