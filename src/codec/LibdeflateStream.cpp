// SPDX-License-Identifier: MIT
#include "codec/LibdeflateStream.h"

#include <libdeflate.h>

#include <memory>
#include <new>

#include "codec/InflateCheck.h"
#include "codec/ZlibStream.h"

namespace pelorin::codec::detail {

namespace {

constexpr int kSlowestLevel = 12;

}  // namespace

void LibdeflateCompressorDeleter::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

std::vector<std::uint8_t> libdeflatePiece(const std::uint8_t* data, std::size_t size, bool last) {
  const LibdeflateCompressor compressor(libdeflate_alloc_compressor(kSlowestLevel));
  if (!compressor) throw std::bad_alloc();
  // Room for the empty stored block that keeps the stream open.
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor.get(), size) + 6);
  const std::size_t made = libdeflate_deflate_compress(compressor.get(), data, size, out.data(), out.size());
  if (made == 0) return {};
  out.resize(made);
  if (last) return out;
  // libdeflate always ends its stream: the last block's final mark is cleared and the piece ended
  // as a sync flush ends one.
  std::uint64_t finalBit = 0, endBit = 0;
  if (!findLastBlock(out.data(), out.size(), size, &finalBit, &endBit)) return {};
  out[std::size_t(finalBit / 8)] &= std::uint8_t(~(1u << finalBit % 8));
  const auto used = int(endBit % 8);  // bits of the last byte taken, 0 for all eight
  out.resize(std::size_t((endBit + 7) / 8));
  if (used != 0) out.back() &= std::uint8_t((1u << used) - 1);
  endWithEmptyStoredBlock(out, used);
  return out;
}

}  // namespace pelorin::codec::detail
