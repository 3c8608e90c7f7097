// SPDX-License-Identifier: MIT
#pragma once
// Pieces of one deflate stream made apart by zlib, and the check value that joins them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// data deflated by zlib as one piece of a longer raw deflate (RFC 1951) stream that has dictionary
// (up to 32 KB of it) just before it. Not last: ends on a byte boundary, the stream open (a sync
// flush), so the next piece, made apart, simply follows. Last: ends the stream. strategy:
// Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ... Throws std::bad_alloc.
std::vector<std::uint8_t> deflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize,
                                       const std::uint8_t* data, std::size_t size, int level, int strategy,
                                       bool last);

// Ends a piece whose last bit lies usedBits into its last byte (0: all eight) with an empty stored
// block, as zlib's sync flush does: the next piece then starts on a byte boundary, where its own
// stored blocks expect to start. The bits above usedBits must be zero.
void endWithEmptyStoredBlock(std::vector<std::uint8_t>& piece, int usedBits);

std::uint32_t adler32Of(const std::uint8_t* data, std::size_t size);
// The Adler-32 of a then b, from theirs and b's length.
std::uint32_t adler32Joined(std::uint32_t a, std::uint32_t b, std::size_t bSize);

}  // namespace pelorin::codec::detail
