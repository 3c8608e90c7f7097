// SPDX-License-Identifier: MIT
#pragma once
// Inflating a raw deflate stream under zlib's rules, in pieces: libdeflate quietly reads some
// invalid streams (reserved symbols, distances past the data, oversized or half-empty codes)
// that zlib refuses, and the PNG reader's two ways must agree on every file. The stream comes in
// from a source and its output leaves in pieces, so neither needs to lie in memory whole.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pelorin::codec::detail {

// Fills buffer with up to size more bytes of the stream; 0 once there are no more.
using InflateSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;
// Takes the next size bytes of output; false stops inflating, and the stream counts as refused.
using InflateSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// Output handed on at a time, but for the last piece: at least this, at most the 32 KB window,
// a match and a word more.
inline constexpr std::size_t kInflatePieceBytes = std::size_t(256) << 10;

// True when zlib would inflate the raw deflate stream from source without an error and it ends
// within the source, yielding exactly outSize bytes, all of which went to sink; *consumed then
// holds the stream's bytes, the last one whole. The source may have been read past them.
bool inflateByZlibRules(const InflateSource& source, std::size_t outSize, const InflateSink& sink,
                        std::size_t* consumed, std::size_t pieceBytes = kInflatePieceBytes);

// The same check on a stream in memory, its output dropped.
bool zlibWouldInflate(const std::uint8_t* in, std::size_t inSize, std::size_t outSize, std::size_t* consumed);

// The same check, and where the stream's last block lies: *finalBit is the bit (counted from the
// first byte's lowest) that marks it last, *endBit the bit just after its end-of-block code.
bool findLastBlock(const std::uint8_t* in, std::size_t inSize, std::size_t outSize, std::uint64_t* finalBit,
                   std::uint64_t* endBit);

}  // namespace pelorin::codec::detail
