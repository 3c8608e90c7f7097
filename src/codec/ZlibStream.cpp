#include "codec/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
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

BitRun deflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize, const std::uint8_t* data,
                    std::size_t size, int level, int strategy, bool last) {
  Deflater deflater(level, strategy);
  z_stream& z = deflater.z();
  if (dictionarySize > 0) {
    const std::size_t window = std::min<std::size_t>(dictionarySize, 32768);
    deflateSetDictionary(&z, dictionary + dictionarySize - window, uInt(window));
  }
  BitRun run;
  // Room for everything in one call: the bound, plus the sync flush's empty stored block.
  run.bytes.resize(std::size_t(deflateBound(&z, uLong(size))) + 16);
  z.next_out = run.bytes.data();
  z.avail_out = uInt(run.bytes.size());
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
        const std::size_t used = run.bytes.size();
        run.bytes.resize(used * 2);
        z.next_out = run.bytes.data() + used;
        z.avail_out = uInt(std::min<std::size_t>(used, UINT_MAX));
      }
    }
  } while (size > 0);
  run.bytes.resize(run.bytes.size() - z.avail_out);
  return run;
}

void appendBits(std::vector<std::uint8_t>& out, int& lastBits, const BitRun& run) {
  if (run.bytes.empty()) return;
  if (lastBits == 0) {
    out.insert(out.end(), run.bytes.begin(), run.bytes.end());
    lastBits = run.lastBits;
    return;
  }
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    const int bits = i + 1 == run.bytes.size() && run.lastBits ? run.lastBits : 8;
    const std::uint8_t b = run.bytes[i];
    if (lastBits == 0) {
      out.push_back(b);
      lastBits = bits & 7;
      continue;
    }
    out.back() = std::uint8_t(out.back() | b << lastBits);
    const int used = lastBits + bits;
    if (used > 8) out.push_back(std::uint8_t(b >> (8 - lastBits)));
    lastBits = used & 7;
  }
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
