// SPDX-License-Identifier: MIT
#include "codec/WholeInflate.h"

#include <libdeflate.h>

#include <memory>

namespace pelorin::codec::detail {

namespace {

// Both functions hand a whole buffer to libdeflate in one call and share no state: each inflate
// allocates its own decompressor, which this deleter frees on every return.
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::uint32_t crc32Of(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

bool inflateWhole(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                  std::size_t* consumed) {
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  // Held locally so that *consumed stays untouched on every failure.
  std::size_t taken = 0;
  // No actual-size pointer: libdeflate then fails unless the output is exactly outSize.
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(decompressor.get(), in, inSize, out, outSize, &taken, nullptr);
  // Bad data, too little output and too much all end here: with outSize 100, a stream of 99 bytes
  // gives LIBDEFLATE_SHORT_OUTPUT and one of 101 LIBDEFLATE_INSUFFICIENT_SPACE.
  if (result != LIBDEFLATE_SUCCESS) return false;
  *consumed = taken;
  return true;
}

}  // namespace pelorin::codec::detail
