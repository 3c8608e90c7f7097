// SPDX-License-Identifier: MIT
#pragma once
// A piece of one deflate stream made by libdeflate's slowest level, whose near-optimal parsing
// comes within a percent or so of zopfli at a twentieth of its time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace pelorin::codec::detail {

// A libdeflate compressor that frees itself; libdeflate_alloc_compressor gives nullptr for want of
// memory.
struct LibdeflateCompressorDeleter {
  void operator()(libdeflate_compressor* c) const;
};
using LibdeflateCompressor = std::unique_ptr<libdeflate_compressor, LibdeflateCompressorDeleter>;

// data deflated as a piece of a longer raw deflate stream, as deflatePiece makes them: not last, it
// ends on a byte boundary with the stream open. libdeflate takes no dictionary, so the piece finds
// no matches in the data before it. Empty if the piece could not be made so. Throws std::bad_alloc.
std::vector<std::uint8_t> libdeflatePiece(const std::uint8_t* data, std::size_t size, bool last);

}  // namespace pelorin::codec::detail
