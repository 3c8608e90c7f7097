// SPDX-License-Identifier: MIT
#pragma once
// Packed colours: the program's colour value, red in the lowest byte, and its conversion to and from
// the RGB32 pixels that pictures hold.
#include <QRgb>
#include <cstdint>

namespace pelorin {

using PackedColor = std::uint32_t;  // red + 256 * green + 65536 * blue
inline constexpr PackedColor kInvalidColor = 0xFFFFFFFFu;

constexpr PackedColor packRgb(int r, int g, int b) {
  return PackedColor(r & 0xFF) | PackedColor(g & 0xFF) << 8 | PackedColor(b & 0xFF) << 16;
}
constexpr PackedColor packedFromRgb32(QRgb p) {
  return (p >> 16 & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16;
}
constexpr QRgb rgb32FromPacked(PackedColor c) {
  return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

}  // namespace pelorin
