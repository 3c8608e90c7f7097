#include "codec/ZopfliStream.h"

#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "codec/Parallel.h"
#include "codec/ZlibStream.h"

namespace pelorin::codec::detail {

namespace {

// zopfli's own master block size: it compresses each such part on its own, reaching back into
// the one before, so parts made apart join into the same stream.
constexpr std::size_t kPartBytes = 1'000'000;

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// Deflate output of one part: its bytes, and how many bits of the last byte it uses (0: all).
struct BitRun {
  std::vector<std::uint8_t> bytes;
  int lastBits = 0;
};

// Appends a bit run at the current bit position of out (lastBits: bits used in out's last byte).
void appendBits(std::vector<std::uint8_t>& out, int& lastBits, const BitRun& run) {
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

}  // namespace

std::vector<std::vector<std::uint8_t>> zopfliZlib(const std::vector<ByteSpan>& inputs, int iterations) {
  struct Task {
    std::size_t input;
    std::size_t part;
  };
  std::vector<Task> tasks;
  std::vector<std::vector<BitRun>> runs(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t parts = inputs[i].size == 0 ? 1 : (inputs[i].size + kPartBytes - 1) / kPartBytes;
    runs[i].resize(parts);
    for (std::size_t p = 0; p < parts; ++p) tasks.push_back({i, p});
  }
  std::atomic<bool> outOfMemory{false};
  parallelFor(tasks.size(), [&](std::size_t t) {
    const ByteSpan& input = inputs[tasks[t].input];
    const std::size_t part = tasks[t].part;
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = iterations;
    const std::size_t start = part * kPartBytes;
    const std::size_t end = std::min(input.size, start + kPartBytes);
    const bool last = part + 1 == runs[tasks[t].input].size();
    unsigned char bp = 0;
    unsigned char* raw = nullptr;
    std::size_t rawSize = 0;
    ZopfliDeflatePart(&options, 2, last ? 1 : 0, input.data, start, end, &bp, &raw, &rawSize);
    const std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
    try {
      BitRun& run = runs[tasks[t].input][part];
      run.bytes.assign(raw, raw + rawSize);
      run.lastBits = bp;
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  if (outOfMemory) throw std::bad_alloc();

  std::vector<std::vector<std::uint8_t>> streams(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::vector<std::uint8_t>& stream = streams[i];
    std::size_t total = 6;
    for (const BitRun& run : runs[i]) total += run.bytes.size();
    stream.reserve(total);
    stream.push_back(0x78);  // deflate with a 32 KB window
    stream.push_back(0xDA);  // maximum compression, and the header check bits
    int lastBits = 0;
    for (BitRun& run : runs[i]) {
      appendBits(stream, lastBits, run);
      run.bytes = {};
    }
    const std::uint32_t adler = adler32Of(inputs[i].data, inputs[i].size);
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
  }
  return streams;
}

}  // namespace pelorin::codec::detail
