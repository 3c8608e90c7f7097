// SPDX-License-Identifier: MIT
#pragma once
// Numbers of the BMP and GIF formats themselves, shared by the structure checks, readers and writer.

#include <cstdint>

namespace pelorin::codec::bmp {

inline constexpr int kFileHeaderBytes = 14;
// The sizes that name the kinds of information header.
inline constexpr int kCoreHeaderBytes = 12;  // OS/2 1.x: 16-bit width and height
inline constexpr int kShortInfoHeaderBytes = 16;
inline constexpr int kCompressionFieldEnd = 20;  // headers this long or longer carry a compression
inline constexpr int kInfoHeaderBytes = 40;      // BITMAPINFOHEADER

// The compression field.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// The escape codes of the run-length coded kinds, after a zero count.
enum RleEscape : int {
  kEndOfLine = 0,
  kEndOfBitmap = 1,
  kDelta = 2,
};

}  // namespace pelorin::codec::bmp

namespace pelorin::codec::gif {

// The bytes that start each block of the data stream.
inline constexpr int kExtensionIntroducer = 0x21;
inline constexpr int kImageSeparator = 0x2C;
inline constexpr int kTrailer = 0x3B;

}  // namespace pelorin::codec::gif
