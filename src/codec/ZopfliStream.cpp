// SPDX-License-Identifier: MIT
#include "codec/ZopfliStream.h"

#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pelorin::codec::detail {

namespace {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

std::vector<std::uint8_t> zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end,
                                      int iterations, bool last, std::size_t part) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  unsigned char bp = 0;
  unsigned char* raw = nullptr;
  std::size_t rawSize = 0;
  // A megabyte at most at a time, as zopfli's own whole-file call goes: its working memory is some 35
  // times the bytes it works on, and longer parts gain only tenths of a percent.
  const std::size_t partBytes = std::clamp<std::size_t>(part, 1, std::size_t(1) << 20);
  std::size_t from = start;
  do {
    const std::size_t to = end - from > partBytes ? from + partBytes : end;
    ZopfliDeflatePart(&options, 2, last && to == end ? 1 : 0, data, from, to, &bp, &raw, &rawSize);
    from = to;
  } while (from < end);
  const std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
  std::vector<std::uint8_t> out(raw, raw + rawSize);
  if (!last) {
    // An empty stored block, as zlib's sync flush ends a piece: the next piece starts on a byte
    // boundary, where its own stored blocks (which align to bytes) expect to start. bp: bits used
    // in the last byte, 0 for all eight; the block's three header bits are zeros.
    if (bp == 0 || bp > 5) out.push_back(0);
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
  }
  return out;
}

}  // namespace pelorin::codec::detail
