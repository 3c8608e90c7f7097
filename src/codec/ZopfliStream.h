// SPDX-License-Identifier: MIT
#pragma once
// zopfli's deflate, the slowest and tightest compressor, for one piece of a longer stream.

#include <cstddef>

#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// data[start..end) deflated by zopfli as one piece of a longer raw deflate stream, the bytes before
// start (up to 32 KB of them are used) being the stream just before the piece. Not last: ends on a
// byte boundary, the stream open, as zlib's sync flush does. Last: ends the stream. zopfli works on
// `part` bytes at a time (at most a megabyte), one after another in one bit stream. Throws
// std::bad_alloc.
std::vector<std::uint8_t> zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end,
                                      int iterations, bool last, std::size_t part);

}  // namespace pelorin::codec::detail
