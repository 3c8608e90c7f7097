// SPDX-License-Identifier: MIT
#include "codec/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace pelorin::codec::detail {

namespace {

class Deflater {
 public:
  Deflater(int level, int strategy) {
    // Raw deflate: the pieces share one zlib header and check value, added by the caller.
    if (deflateInit2(&z_, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
};

}  // namespace

std::vector<std::uint8_t> deflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize,
                                       const std::uint8_t* data, std::size_t size, int level, int strategy,
                                       bool last) {
  Deflater deflater(level, strategy);
  z_stream& z = deflater.z();
  if (dictionarySize > 0) {
    const std::size_t window = std::min<std::size_t>(dictionarySize, 32768);
    deflateSetDictionary(&z, dictionary + dictionarySize - window, uInt(window));
  }
  // Room for everything in one call: the bound, plus the sync flush's empty stored block. Left
  // uncleared, so that only the pages that the output reaches are ever faulted in.
  std::size_t room = std::size_t(deflateBound(&z, uLong(size))) + 16;
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[room]);
  z.next_out = buffer.get();
  z.avail_out = uInt(std::min<std::size_t>(room, UINT_MAX));
  do {
    const std::size_t chunk = std::min<std::size_t>(size, UINT_MAX / 2);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(chunk);
    data += chunk;
    size -= chunk;
    const int flush = size > 0 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      const int result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) throw std::bad_alloc();  // not for want of room: sized above
      if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
      if (z.avail_out == 0) {
        std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[2 * room]);
        std::memcpy(larger.get(), buffer.get(), room);
        buffer = std::move(larger);
        z.next_out = buffer.get() + room;
        z.avail_out = uInt(std::min<std::size_t>(room, UINT_MAX));
        room *= 2;
      }
    }
  } while (size > 0);
  return std::vector<std::uint8_t>(buffer.get(), z.next_out);
}

void endWithEmptyStoredBlock(std::vector<std::uint8_t>& piece, int usedBits) {
  // The block's three header bits are zeros; they need a byte of their own where fewer are left.
  if (usedBits == 0 || usedBits > 5) piece.push_back(0);
  piece.insert(piece.end(), {0x00, 0x00, 0xFF, 0xFF});
}

std::uint32_t adler32Of(const std::uint8_t* data, std::size_t size) {
  uLong sum = adler32(0L, Z_NULL, 0);
  while (size > 0) {
    const std::size_t chunk = std::min<std::size_t>(size, UINT_MAX);
    sum = adler32(sum, data, uInt(chunk));
    data += chunk;
    size -= chunk;
  }
  return std::uint32_t(sum);
}

std::uint32_t adler32Joined(std::uint32_t a, std::uint32_t b, std::size_t bSize) {
  return std::uint32_t(adler32_combine(a, b, z_off_t(bSize)));
}

}  // namespace pelorin::codec::detail
