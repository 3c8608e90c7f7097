#pragma once
// Pieces of one raw deflate (RFC 1951) stream made apart, by zlib or zopfli, and joined bit by bit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// Deflate output of one piece: its bytes, and how many bits of the last byte it uses (0: all).
struct BitRun {
  std::vector<std::uint8_t> bytes;
  int lastBits = 0;
};

// data deflated by zlib as one piece of a longer stream that has dictionary (up to 32 KB) just
// before it. Not last: ends on a byte boundary, the stream open (a sync flush). Last: ends the
// stream. strategy: Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ... Throws std::bad_alloc.
BitRun deflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize, const std::uint8_t* data,
                    std::size_t size, int level, int strategy, bool last);

// Appends a run at the current bit position of out (lastBits: bits used in out's last byte, 0: all).
void appendBits(std::vector<std::uint8_t>& out, int& lastBits, const BitRun& run);

std::uint32_t adler32Of(const std::uint8_t* data, std::size_t size);
// The Adler-32 of a then b, from theirs and b's length.
std::uint32_t adler32Joined(std::uint32_t a, std::uint32_t b, std::size_t bSize);

}  // namespace pelorin::codec::detail
