// SPDX-License-Identifier: MIT
#include "codec/ZopfliStream.h"

// zopfli's internal headers and functions, not its public API: known to work with zopfli 1.0.3
// (cmake/ZopfliInternals.cmake stops the configure step on a zopfli that changed them).
extern "C" {
#include <zopfli/blocksplitter.h>
#include <zopfli/deflate.h>
#include <zopfli/lz77.h>
#include <zopfli/squeeze.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
#include <zopfli/zopfli.h>
}

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "codec/ZlibStream.h"

namespace pelorin::codec::detail {

namespace {

constexpr std::size_t kLitLenCodes = ZOPFLI_NUM_LL;  // 288
constexpr std::size_t kDistCodes = ZOPFLI_NUM_D;     // 32
using LitLenLengths = std::array<unsigned, kLitLenCodes>;
using DistLengths = std::array<unsigned, kDistCodes>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// zopfli's C structures, cleaned up on every way out (its calls abort rather than fail).
struct Store {
  ZopfliLZ77Store s;
  explicit Store(const unsigned char* data) { ZopfliInitLZ77Store(data, &s); }
  ~Store() { ZopfliCleanLZ77Store(&s); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

// No longest-match cache: it would take 28 bytes for every byte of the block, five times the rest of
// zopfli's working memory, and it only saves searches (the parse is the same without it).
struct BlockState {
  ZopfliBlockState s;
  BlockState(const ZopfliOptions* options, std::size_t start, std::size_t end) {
    ZopfliInitBlockState(options, start, end, 0, &s);
  }
  ~BlockState() { ZopfliCleanBlockState(&s); }
  BlockState(const BlockState&) = delete;
  BlockState& operator=(const BlockState&) = delete;
};

// Deflate's bit order: values least significant bit first, Huffman codes most significant first.
// `used` counts the bits taken in the last byte, 0 when it is full (or there is none), as zopfli's
// own bit pointer does.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void bits(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1u);
  }
  void code(unsigned symbol, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit((symbol >> i) & 1u);
  }
  void byte(std::uint8_t b) {
    out_.push_back(b);
    used_ = 0;
  }
  void align() { used_ = 0; }
  int used() const { return used_; }

 private:
  void bit(unsigned b) {
    if (used_ == 0) out_.push_back(0);
    out_.back() = std::uint8_t(out_.back() | b << used_);
    used_ = (used_ + 1) & 7;
  }
  std::vector<std::uint8_t>& out_;
  int used_ = 0;
};

// A run-length coding of the code lengths (RFC 1951, 3.2.7) with codes 16, 17 and 18 each allowed or
// not; its size in bits, and with `out` the header written.
std::size_t codeTree(const LitLenLengths& ll, const DistLengths& d, bool use16, bool use17, bool use18,
                     BitWriter* out) {
  unsigned hlit = 29;
  unsigned hdist = 29;  // 30 distance codes at most: some decoders take no more
  while (hlit > 0 && ll[257 + hlit - 1] == 0) --hlit;
  while (hdist > 0 && d[1 + hdist - 1] == 0) --hdist;
  const unsigned litLens = hlit + 257;
  const unsigned total = litLens + hdist + 1;
  const auto lengthAt = [&](unsigned i) { return i < litLens ? ll[i] : d[i - litLens]; };

  struct Item {
    unsigned symbol, extra;
  };
  std::vector<Item> items;
  std::array<std::size_t, 19> counts{};
  const auto emit = [&](unsigned symbol, unsigned extra) {
    ++counts[symbol];
    if (out) items.push_back({symbol, extra});
  };
  for (unsigned i = 0; i < total; ++i) {
    const unsigned symbol = lengthAt(i);
    unsigned count = 1;
    if (use16 || (symbol == 0 && (use17 || use18)))
      while (i + count < total && lengthAt(i + count) == symbol) ++count;
    i += count - 1;
    if (symbol == 0 && count >= 3) {
      if (use18)
        for (; count >= 11; count -= std::min(count, 138u)) emit(18, std::min(count, 138u) - 11);
      if (use17)
        for (; count >= 3; count -= std::min(count, 10u)) emit(17, std::min(count, 10u) - 3);
    }
    if (use16 && count >= 4) {
      --count;  // the length itself, then repeats of it
      emit(symbol, 0);
      for (; count >= 3; count -= std::min(count, 6u)) emit(16, std::min(count, 6u) - 3);
    }
    for (; count > 0; --count) emit(symbol, 0);
  }

  std::array<unsigned, 19> lengths{};
  ZopfliCalculateBitLengths(counts.data(), 19, 7, lengths.data());
  static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  unsigned hclen = 15;
  while (hclen > 0 && counts[kOrder[hclen + 4 - 1]] == 0) --hclen;

  if (out) {
    std::array<unsigned, 19> symbols{};
    ZopfliLengthsToSymbols(lengths.data(), 19, 7, symbols.data());
    out->bits(hlit, 5);
    out->bits(hdist, 5);
    out->bits(hclen, 4);
    for (unsigned i = 0; i < hclen + 4; ++i) out->bits(lengths[kOrder[i]], 3);
    for (const Item& item : items) {
      out->code(symbols[item.symbol], lengths[item.symbol]);
      if (item.symbol == 16) out->bits(item.extra, 2);
      if (item.symbol == 17) out->bits(item.extra, 3);
      if (item.symbol == 18) out->bits(item.extra, 7);
    }
  }
  std::size_t size = 14 + (hclen + 4) * 3 + counts[16] * 2 + counts[17] * 3 + counts[18] * 7;
  for (std::size_t i = 0; i < 19; ++i) size += lengths[i] * counts[i];
  return size;
}

// The smallest of the eight codings: its mask in bits 0, 1, 2 for codes 16, 17, 18, and its size.
std::pair<int, std::size_t> bestTreeCoding(const LitLenLengths& ll, const DistLengths& d) {
  int best = 0;
  std::size_t bestSize = 0;
  for (int i = 0; i < 8; ++i) {
    const std::size_t size = codeTree(ll, d, i & 1, i & 2, i & 4, nullptr);
    if (bestSize == 0 || size < bestSize) {
      bestSize = size;
      best = i;
    }
  }
  return {best, bestSize};
}

// At least two distance codes: old zlib (1.2.1 and before) and some phones reject fewer.
void patchDistanceCodes(DistLengths& d) {
  int codes = 0;
  for (int i = 0; i < 30; ++i) {
    if (d[std::size_t(i)]) ++codes;
    if (codes >= 2) return;
  }
  if (codes == 0)
    d[0] = d[1] = 1;
  else
    d[d[0] ? 1 : 0] = 1;
}

// Bits of the symbols of lz77[lstart, lend) and the end code under the given lengths.
std::size_t symbolBits(const std::size_t* llCounts, const std::size_t* dCounts, const LitLenLengths& ll,
                       const DistLengths& d, const ZopfliLZ77Store& lz77, std::size_t lstart,
                       std::size_t lend) {
  std::size_t bits = 0;
  if (lstart + kLitLenCodes * 3 > lend) {
    for (std::size_t i = lstart; i < lend; ++i) {
      if (lz77.dists[i] == 0) {
        bits += ll[lz77.litlens[i]];
      } else {
        const int ls = ZopfliGetLengthSymbol(lz77.litlens[i]);
        const int ds = ZopfliGetDistSymbol(lz77.dists[i]);
        bits += ll[std::size_t(ls)] + d[std::size_t(ds)] + std::size_t(ZopfliGetLengthSymbolExtraBits(ls)) +
                std::size_t(ZopfliGetDistSymbolExtraBits(ds));
      }
    }
  } else {
    for (std::size_t i = 0; i < 256; ++i) bits += ll[i] * llCounts[i];
    for (std::size_t i = 257; i < 286; ++i)
      bits += (ll[i] + std::size_t(ZopfliGetLengthSymbolExtraBits(int(i)))) * llCounts[i];
    for (std::size_t i = 0; i < 30; ++i)
      bits += (d[i] + std::size_t(ZopfliGetDistSymbolExtraBits(int(i)))) * dCounts[i];
  }
  return bits + ll[256];
}

// Smooths a histogram so that its code lengths run-length code better (runs of equal counts
// become runs of equal lengths), leaving the trailing zeros alone.
void smoothForRuns(std::size_t* counts, int length) {
  while (length > 0 && counts[length - 1] == 0) --length;
  if (length == 0) return;
  std::vector<bool> good(std::size_t(length), false);
  // Runs already good for the coding: five or more zeros, seven or more of one other count.
  std::size_t symbol = counts[0];
  int stride = 0;
  for (int i = 0; i <= length; ++i) {
    if (i == length || counts[i] != symbol) {
      if ((symbol == 0 && stride >= 5) || (symbol != 0 && stride >= 7))
        for (int k = 0; k < stride; ++k) good[std::size_t(i - k - 1)] = true;
      stride = 1;
      if (i != length) symbol = counts[i];
    } else {
      ++stride;
    }
  }
  // Elsewhere, runs of counts near their average become that average.
  stride = 0;
  std::size_t limit = counts[0];
  std::size_t sum = 0;
  for (int i = 0; i <= length; ++i) {
    const bool ends = i == length || good[std::size_t(i)] ||
                      (counts[i] > limit ? counts[i] - limit : limit - counts[i]) >= 4;
    if (ends) {
      if (stride >= 4 || (stride >= 3 && sum == 0)) {
        std::size_t count = std::max<std::size_t>((sum + std::size_t(stride) / 2) / std::size_t(stride), 1);
        if (sum == 0) count = 0;
        for (int k = 0; k < stride; ++k) counts[i - k - 1] = count;
      }
      stride = 0;
      sum = 0;
      if (i < length - 3)
        limit = (counts[i] + counts[i + 1] + counts[i + 2] + counts[i + 3] + 2) / 4;
      else if (i < length)
        limit = counts[i];
      else
        limit = 0;
    }
    ++stride;
    if (i != length) sum += counts[i];
  }
}

// Code lengths for a dynamic block over lz77[lstart, lend): the Huffman lengths of its histogram or
// of the smoothed one, whichever gives the fewer bits of tree and symbols together.
void dynamicLengths(const ZopfliLZ77Store& lz77, std::size_t lstart, std::size_t lend, LitLenLengths& ll,
                    DistLengths& d) {
  std::array<std::size_t, kLitLenCodes> llCounts{};
  std::array<std::size_t, kDistCodes> dCounts{};
  ZopfliLZ77GetHistogram(&lz77, lstart, lend, llCounts.data(), dCounts.data());
  llCounts[256] = 1;  // the end code
  ZopfliCalculateBitLengths(llCounts.data(), kLitLenCodes, 15, ll.data());
  ZopfliCalculateBitLengths(dCounts.data(), kDistCodes, 15, d.data());
  patchDistanceCodes(d);
  const double plain = double(bestTreeCoding(ll, d).second) +
                       double(symbolBits(llCounts.data(), dCounts.data(), ll, d, lz77, lstart, lend));

  std::array<std::size_t, kLitLenCodes> llSmooth = llCounts;
  std::array<std::size_t, kDistCodes> dSmooth = dCounts;
  smoothForRuns(llSmooth.data(), int(kLitLenCodes));
  smoothForRuns(dSmooth.data(), int(kDistCodes));
  LitLenLengths ll2{};
  DistLengths d2{};
  ZopfliCalculateBitLengths(llSmooth.data(), kLitLenCodes, 15, ll2.data());
  ZopfliCalculateBitLengths(dSmooth.data(), kDistCodes, 15, d2.data());
  patchDistanceCodes(d2);
  const double smoothed = double(bestTreeCoding(ll2, d2).second) +
                          double(symbolBits(llCounts.data(), dCounts.data(), ll2, d2, lz77, lstart, lend));
  if (smoothed < plain) {
    ll = ll2;
    d = d2;
  }
}

void storedBlocks(BitWriter& out, bool final, const unsigned char* data, std::size_t from, std::size_t to) {
  std::size_t at = from;
  for (;;) {
    const std::size_t length = std::min<std::size_t>(65535, to - at);
    const bool lastOne = at + length >= to;
    out.bits(final && lastOne ? 1 : 0, 1);
    out.bits(0, 2);
    out.align();
    out.byte(std::uint8_t(length));
    out.byte(std::uint8_t(length >> 8));
    out.byte(std::uint8_t(~length));
    out.byte(std::uint8_t(~length >> 8));
    for (std::size_t i = 0; i < length; ++i) out.byte(data[at + i]);
    if (lastOne) break;
    at += length;
  }
}

// One block of lz77[lstart, lend) of type 0 (stored), 1 (fixed codes) or 2 (dynamic codes).
void writeBlock(BitWriter& out, int type, bool final, const ZopfliLZ77Store& lz77, std::size_t lstart,
                std::size_t lend) {
  if (type == 0) {
    const std::size_t length = ZopfliLZ77GetByteRange(&lz77, lstart, lend);
    const std::size_t from = lstart == lend ? 0 : lz77.pos[lstart];
    storedBlocks(out, final, lz77.data, from, from + length);
    return;
  }
  out.bits(final ? 1 : 0, 1);
  out.bits(unsigned(type), 2);
  LitLenLengths ll{};
  DistLengths d{};
  if (type == 1) {
    std::fill(ll.begin(), ll.begin() + 144, 8u);
    std::fill(ll.begin() + 144, ll.begin() + 256, 9u);
    std::fill(ll.begin() + 256, ll.begin() + 280, 7u);
    std::fill(ll.begin() + 280, ll.end(), 8u);
    d.fill(5u);
  } else {
    dynamicLengths(lz77, lstart, lend, ll, d);
    const int coding = bestTreeCoding(ll, d).first;
    codeTree(ll, d, coding & 1, coding & 2, coding & 4, &out);
  }
  LitLenLengths llCodes{};
  DistLengths dCodes{};
  ZopfliLengthsToSymbols(ll.data(), kLitLenCodes, 15, llCodes.data());
  ZopfliLengthsToSymbols(d.data(), kDistCodes, 15, dCodes.data());
  for (std::size_t i = lstart; i < lend; ++i) {
    const unsigned litlen = lz77.litlens[i];
    const unsigned dist = lz77.dists[i];
    if (dist == 0) {
      out.code(llCodes[litlen], ll[litlen]);
      continue;
    }
    const auto ls = std::size_t(ZopfliGetLengthSymbol(int(litlen)));
    const auto ds = std::size_t(ZopfliGetDistSymbol(int(dist)));
    out.code(llCodes[ls], ll[ls]);
    out.bits(unsigned(ZopfliGetLengthExtraBitsValue(int(litlen))),
             unsigned(ZopfliGetLengthExtraBits(int(litlen))));
    out.code(dCodes[ds], d[ds]);
    out.bits(unsigned(ZopfliGetDistExtraBitsValue(int(dist))), unsigned(ZopfliGetDistExtraBits(int(dist))));
  }
  out.code(llCodes[256], ll[256]);
}

// The cheapest block type for lz77[lstart, lend); fixed codes get a parse of their own where they
// stand a chance (small parts, or within a tenth of the dynamic codes).
void writeBlockOfBestType(const ZopfliOptions* options, BitWriter& out, bool final,
                          const ZopfliLZ77Store& lz77, std::size_t lstart, std::size_t lend) {
  const double storedCost = ZopfliCalculateBlockSize(&lz77, lstart, lend, 0);
  double fixedCost = ZopfliCalculateBlockSize(&lz77, lstart, lend, 1);
  const double dynamicCost = ZopfliCalculateBlockSize(&lz77, lstart, lend, 2);
  const bool fixedParse = lz77.size < 1000 || fixedCost <= dynamicCost * 1.1;
  if (lstart == lend) {  // the shortest empty block: fixed codes, the end code alone
    out.bits(final ? 1 : 0, 1);
    out.bits(1, 2);
    out.bits(0, 7);
    return;
  }
  Store fixedStore(lz77.data);
  if (fixedParse) {
    const std::size_t start = lz77.pos[lstart];
    const std::size_t end = start + ZopfliLZ77GetByteRange(&lz77, lstart, lend);
    BlockState state(options, start, end);
    ZopfliLZ77OptimalFixed(&state.s, lz77.data, start, end, &fixedStore.s);
    fixedCost = ZopfliCalculateBlockSize(&fixedStore.s, 0, fixedStore.s.size, 1);
  }
  if (storedCost < fixedCost && storedCost < dynamicCost)
    writeBlock(out, 0, final, lz77, lstart, lend);
  else if (fixedCost < dynamicCost && fixedParse)
    writeBlock(out, 1, final, fixedStore.s, 0, fixedStore.s.size);
  else if (fixedCost < dynamicCost)
    writeBlock(out, 1, final, lz77, lstart, lend);
  else
    writeBlock(out, 2, final, lz77, lstart, lend);
}

// in[start, end) as deflate blocks, split where zopfli's block splitter says, the bytes before
// start serving as the window: the blocks zopfli's own ZopfliDeflatePart writes, bit for bit, in a
// fifth of its memory.
void deflatePart(const ZopfliOptions* options, bool final, const unsigned char* in, std::size_t start,
                 std::size_t end, BitWriter& out) {
  std::size_t* rawSplits = nullptr;
  std::size_t splitCount = 0;
  ZopfliBlockSplit(options, in, start, end, std::size_t(options->blocksplittingmax), &rawSplits, &splitCount);
  const std::unique_ptr<std::size_t, FreeDeleter> ownedRaw(rawSplits);

  Store lz77(in);
  std::vector<std::size_t> splits(splitCount);  // in symbols of lz77
  double cost = 0;
  for (std::size_t i = 0; i <= splitCount; ++i) {
    const std::size_t from = i == 0 ? start : rawSplits[i - 1];
    const std::size_t to = i == splitCount ? end : rawSplits[i];
    Store block(in);
    {
      BlockState state(options, from, to);
      ZopfliLZ77Optimal(&state.s, in, from, to, options->numiterations, &block.s);
    }
    cost += ZopfliCalculateBlockSizeAutoType(&block.s, 0, block.s.size);
    ZopfliAppendLZ77Store(&block.s, &lz77.s);
    if (i < splitCount) splits[i] = lz77.s.size;
  }

  // A second split, on the parse itself, where it comes out cheaper.
  if (splitCount > 1) {
    std::size_t* again = nullptr;
    std::size_t againCount = 0;
    ZopfliBlockSplitLZ77(options, &lz77.s, std::size_t(options->blocksplittingmax), &again, &againCount);
    const std::unique_ptr<std::size_t, FreeDeleter> ownedAgain(again);
    double againCost = 0;
    for (std::size_t i = 0; i <= againCount; ++i)
      againCost += ZopfliCalculateBlockSizeAutoType(&lz77.s, i == 0 ? 0 : again[i - 1],
                                                    i == againCount ? lz77.s.size : again[i]);
    if (againCost < cost) splits.assign(again, again + againCount);
  }

  for (std::size_t i = 0; i <= splits.size(); ++i)
    writeBlockOfBestType(options, out, final && i == splits.size(), lz77.s, i == 0 ? 0 : splits[i - 1],
                         i == splits.size() ? lz77.s.size : splits[i]);
}

}  // namespace

std::vector<std::uint8_t> zopfliPiece(const std::uint8_t* data, std::size_t start, std::size_t end,
                                      int iterations, bool last, std::size_t part, ZopfliMemory memory) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  std::vector<std::uint8_t> out;
  BitWriter bits(out);
  unsigned char bp = 0;
  unsigned char* raw = nullptr;
  std::size_t rawSize = 0;
  // A megabyte at most at a time, as zopfli's own whole-file call goes: longer parts gain only tenths
  // of a percent, and the working memory grows with the part.
  const std::size_t partBytes = std::clamp<std::size_t>(part, 1, std::size_t(1) << 20);
  std::size_t from = start;
  do {
    const std::size_t to = end - from > partBytes ? from + partBytes : end;
    const bool final = last && to == end;
    if (memory == ZopfliMemory::Small)
      deflatePart(&options, final, data, from, to, bits);
    else
      ZopfliDeflatePart(&options, 2, final ? 1 : 0, data, from, to, &bp, &raw, &rawSize);
    from = to;
  } while (from < end);
  if (memory != ZopfliMemory::Small) {
    const std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
    out.assign(raw, raw + rawSize);
  }
  if (!last) endWithEmptyStoredBlock(out, memory == ZopfliMemory::Small ? bits.used() : bp);
  return out;
}

}  // namespace pelorin::codec::detail
