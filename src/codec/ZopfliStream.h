// SPDX-License-Identifier: MIT
#pragma once
// zopfli's deflate, the slowest and tightest compressor, for one piece of a longer stream.

#include <cstddef>

#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// How zopfli finds its matches. Cached: zopfli's own call, which keeps every match it found for the
// next iteration, some 35 bytes of working memory for each byte of a part. Small: the same parse
// without that cache and our own writing of the blocks, bit for bit the same output in some 7 to 10
// bytes a byte; slower by up to half on one call, but five calls fit where one cached call does.
enum class ZopfliMemory { Cached, Small };

// data[start..end) deflated by zopfli as one piece of a longer raw deflate stream, the bytes before
// start (up to 32 KB of them are used) being the stream just before the piece. Not last: ends on a
// byte boundary, the stream open, as zlib's sync flush does. Last: ends the stream. zopfli works on
// `part` bytes at a time (at most a megabyte), one after another in one bit stream. Throws
// std::bad_alloc.
std::vector<std::uint8_t> zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end,
                                      int iterations, bool last, std::size_t part,
                                      ZopfliMemory memory = ZopfliMemory::Small);

}  // namespace pelorin::codec::detail
