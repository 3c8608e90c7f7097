#pragma once
// zlib's deflate behind a small RAII class, for the PNG writer's own compression paths.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorin::codec::detail {

// A zlib (RFC 1950) stream compressor that keeps its output or only counts its size.
class ZlibCompressor {
 public:
  // strategy: Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
  ZlibCompressor(int level, int strategy, bool keepOutput);
  ~ZlibCompressor();
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  // False once zlib has failed (also when it could not start); later calls then do nothing.
  bool add(const std::uint8_t* data, std::size_t size) { return run(data, size, false); }
  bool finish() { return run(nullptr, 0, true); }
  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  std::vector<std::uint8_t> takeOutput() { return std::move(output_); }

 private:
  bool run(const std::uint8_t* data, std::size_t size, bool finish);
  struct Stream;
  Stream* stream_;
  bool ok_ = false;
  bool keep_;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> output_;
};

std::uint32_t adler32Of(const std::uint8_t* data, std::size_t size);

}  // namespace pelorin::codec::detail
