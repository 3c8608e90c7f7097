#include "codec/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pelorin::codec::detail {

struct ZlibCompressor::Stream {
  z_stream z{};
};

ZlibCompressor::ZlibCompressor(int level, int strategy, bool keepOutput)
    : stream_(new Stream), keep_(keepOutput), buffer_(1 << 16) {
  ok_ = deflateInit2(&stream_->z, level, Z_DEFLATED, 15, 9, strategy) == Z_OK;
  if (!ok_) {
    delete stream_;
    stream_ = nullptr;
  }
}

ZlibCompressor::~ZlibCompressor() {
  if (stream_) deflateEnd(&stream_->z);
  delete stream_;
}

bool ZlibCompressor::run(const std::uint8_t* data, std::size_t size, bool finish) {
  if (!ok_) return false;
  z_stream& z = stream_->z;
  do {
    const std::size_t chunk = std::min<std::size_t>(size, UINT_MAX);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(chunk);
    data += chunk;
    size -= chunk;
    const int flush = finish && size == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      z.next_out = buffer_.data();
      z.avail_out = uInt(buffer_.size());
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) return ok_ = false;
      const std::size_t produced = buffer_.size() - z.avail_out;
      size_ += produced;
      if (keep_) output_.insert(output_.end(), buffer_.data(), buffer_.data() + produced);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  } while (size > 0);
  return true;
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

}  // namespace pelorin::codec::detail
