#include "codec/ZopfliStream.h"

#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <memory>

namespace pelorin::codec::detail {

namespace {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

BitRun zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end, int iterations, bool last) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  unsigned char bp = 0;
  unsigned char* raw = nullptr;
  std::size_t rawSize = 0;
  ZopfliDeflatePart(&options, 2, last ? 1 : 0, data, start, end, &bp, &raw, &rawSize);
  const std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
  BitRun run;
  run.bytes.assign(raw, raw + rawSize);
  run.lastBits = bp;
  if (!last) {
    // An empty stored block, as zlib's sync flush ends a piece: the next piece starts on a byte
    // boundary, where its own stored blocks (which align to bytes) expect to start.
    if (run.lastBits == 0 || run.lastBits > 5) run.bytes.push_back(0);
    run.bytes.insert(run.bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    run.lastBits = 0;
  }
  return run;
}

}  // namespace pelorin::codec::detail
