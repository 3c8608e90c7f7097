// SPDX-License-Identifier: MIT
#pragma once
// Numbers of the PNG format itself, and its few rules of arithmetic, shared by the probe, the readers
// and the writer.

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pelorin::codec::png {

// The eight bytes every PNG file starts with.
inline constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Whether the eight bytes at `bytes` are the signature.
inline bool isSignature(const void* bytes) { return std::memcmp(bytes, kSignature, sizeof kSignature) == 0; }

// The 4-byte numbers of the format (lengths, chunk names, width and height): most significant first.
constexpr std::uint32_t bigEndian32(const unsigned char* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
         std::uint32_t(b[3]);
}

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

// The Paeth filter's predictor from the left (a), upper (b) and upper-left (c) bytes. Selects
// without branches: on noisy rows the branches are mispredicted at every byte.
inline int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int upOrCorner = pb <= pc ? b : c;
  return ((pa <= pb) & (pa <= pc)) ? a : upOrCorner;
}

}  // namespace pelorin::codec::png
