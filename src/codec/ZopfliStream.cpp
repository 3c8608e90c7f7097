// SPDX-License-Identifier: MIT
#include "codec/ZopfliStream.h"

#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "codec/ZlibStream.h"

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
  if (!last) endWithEmptyStoredBlock(out, bp);  // bp: bits used in the last byte, 0 for all eight
  return out;
}

}  // namespace pelorin::codec::detail
