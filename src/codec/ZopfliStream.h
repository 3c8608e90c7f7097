// SPDX-License-Identifier: MIT
#pragma once
// zopfli's deflate, the slowest and tightest compressor, for one piece of a longer stream.

#include <cstddef>

#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// data[start..end) deflated by zopfli as one piece of a longer raw deflate stream, the bytes before
// start (up to 32 KB of them are used) being the stream just before the piece. Not last: ends on a
// byte boundary, the stream open, as zlib's sync flush does. Last: ends the stream. Throws
// std::bad_alloc.
std::vector<std::uint8_t> zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end,
                                      int iterations, bool last);

}  // namespace pelorin::codec::detail
