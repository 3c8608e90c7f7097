#pragma once
// zopfli's deflate, the slowest and tightest compressor, behind one call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Each input as one zlib (RFC 1950) stream, bit for bit what zopfli's own ZopfliCompress makes
// with the given iterations. The inputs are cut where zopfli starts its master blocks anyway, and
// all parts of all inputs are compressed on all cores. Throws std::bad_alloc.
std::vector<std::vector<std::uint8_t>> zopfliZlib(const std::vector<ByteSpan>& inputs, int iterations);

}  // namespace pelorin::codec::detail
