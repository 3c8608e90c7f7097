// SPDX-License-Identifier: MIT
#pragma once
// Whole-buffer inflating and CRC-32, on libdeflate: for data that lies in memory at once, where
// zlib's streaming would only cost time.

#include <cstddef>
#include <cstdint>

namespace pelorin::codec::detail {

// CRC-32 as PNG and zlib define it, continued from crc (0 to start).
std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size);

// Inflates the raw deflate stream at in into exactly outSize bytes at out. True only when the
// stream is valid, ends within in and yields exactly outSize bytes; *consumed then holds the
// bytes of in it took. False for corrupt, short or overlong data and when no decompressor can be
// had; out's contents are then unspecified.
bool inflateWhole(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                  std::size_t* consumed);

}  // namespace pelorin::codec::detail
