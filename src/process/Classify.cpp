// SPDX-License-Identifier: MIT
#include "process/Classify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Parallel.h"

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace pelorin {

namespace {

constexpr std::size_t kColours = std::size_t(1) << 24;

// The colour cube in cells of 32 levels a channel for finding the classes near a colour.
constexpr int kCellShift = 5;
constexpr int kCellsPerSide = 256 >> kCellShift;
// A class whose range covers more cells than this is looked at for every colour instead.
constexpr int kWideCells = 64;

// Zeros whose pages cost nothing until touched: straight from the system where it maps fresh pages
// (calloc may clear a reused block of the heap whole), calloc elsewhere.
void* zeroedTable(std::size_t bytes) {
#if defined(__unix__) && defined(MAP_ANONYMOUS)
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#else
  return std::calloc(bytes, 1);
#endif
}

void freeTable(void* block, std::size_t bytes) {
  if (!block) return;
#if defined(__unix__) && defined(MAP_ANONYMOUS)
  ::munmap(block, bytes);
#else
  (void)bytes;
  std::free(block);
#endif
}

int cellOf(int r, int g, int b) {
  return ((r >> kCellShift) * kCellsPerSide + (g >> kCellShift)) * kCellsPerSide + (b >> kCellShift);
}

inline int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = std::abs(int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF));
  const int dg = std::abs(int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF));
  const int db = std::abs(int(a & 0xFF) - int(b & 0xFF));
  return std::max(dr, std::max(dg, db));
}

// With a tolerance, four pixels that do not all take the last answer are looked up; after kMisses
// such fours in a row (a photo, not a label picture) the next fours are looked up without the
// compare, kFirstPlain of them, twice as many each time the compare fails again, up to kLastPlain.
constexpr int kMisses = 4;
constexpr qsizetype kFirstPlain = 4;
constexpr qsizetype kLastPlain = 256;

// The colour cube in cells of 8 levels a channel, each with a class whose reach touches it.
constexpr int kHintShift = 3;
constexpr std::size_t kHintCells = std::size_t(1) << (3 * (8 - kHintShift));

inline std::size_t hintCell(std::uint32_t bits) {
  return std::size_t((bits >> (16 + kHintShift) & 0x1F) << 10 | (bits >> (8 + kHintShift) & 0x1F) << 5 |
                     (bits >> kHintShift & 0x1F));
}

// Pairs of class colours compared at most to work out the classes' reaches; the classes left after
// that have none (and are looked up, as rightly).
constexpr std::int64_t kReachComparisons = std::int64_t(1) << 22;

// Rows in bands of about this many pixels, so that a thread's share is worth its start.
constexpr qsizetype kBandPixels = qsizetype(1) << 18;

template <typename Work>
void overRows(int height, int width, int threads, Work work) {
  if (height <= 0) return;
  const int rowsPerBand = int(std::clamp<qsizetype>(kBandPixels / std::max(width, 1), 1, height));
  const std::size_t bands = std::size_t((height + rowsPerBand - 1) / rowsPerBand);
  if (bands == 1) {
    work(0, height);
    return;
  }
  parallelFor(bands, threads, [&](std::size_t b) {
    const int y0 = int(b) * rowsPerBand;
    work(y0, std::min(height, y0 + rowsPerBand));
  });
}

// Bit b of a byte moved to bit 7 - b: SSE2 gathers a row's compares lowest pixel first, PNG and
// Format_Mono want the first pixel in the highest bit.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 0x80 >> b;
    table[std::size_t(v)] = std::uint8_t(r);
  }
  return table;
}();

// One row of a mask: bit set (white) where the sample is not `value`.
template <typename T>
void maskRow(const T* in, std::uint8_t* out, int width, T value) {
  int x = 0;
#if defined(__SSE2__)
  if constexpr (sizeof(T) == 1) {
    const __m128i key = _mm_set1_epi8(char(value));
    for (; x + 16 <= width; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(v, key));
      const int bits = ~same & 0xFFFF;
      out[x / 8] = kReversed[std::size_t(bits & 0xFF)];
      out[x / 8 + 1] = kReversed[std::size_t(bits >> 8)];
    }
  } else {
    const __m128i key = _mm_set1_epi16(short(value));
    for (; x + 16 <= width; x += 16) {
      const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), key);
      const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 8)), key);
      const int same = _mm_movemask_epi8(_mm_packs_epi16(a, b));
      const int bits = ~same & 0xFFFF;
      out[x / 8] = kReversed[std::size_t(bits & 0xFF)];
      out[x / 8 + 1] = kReversed[std::size_t(bits >> 8)];
    }
  }
#endif
  for (; x < width; x += 8) {
    std::uint8_t byte = 0;
    const int end = std::min(width - x, 8);
    for (int i = 0; i < end; ++i)
      if (in[x + i] != value) byte |= std::uint8_t(0x80 >> i);
    out[x / 8] = byte;
  }
}

#if defined(__SSE2__)
// Where the pixels of a tolerance run may take the last answer: each channel within the reach of a
// colour, and the answer, as many copies as fit in a vector.
struct Reach {
  __m128i centres;
  __m128i reaches;  // the reach in the three colour bytes, 0xFF in the top one: any top byte will do
  __m128i values;
};

// Four bits a pixel of four pixels, all set where the pixel lies within the reach.
inline std::uint32_t within4(const QRgb* p, const Reach& reach) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_or_si128(_mm_subs_epu8(v, reach.centres), _mm_subs_epu8(reach.centres, v));
  return std::uint32_t(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, reach.reaches), _mm_setzero_si128())));
}

// A class with another class close by, where the plain reach is small: pixels nearer its colour
// than the rival colour (or as near, ties 1) and within the reach of the next nearest.
struct RivalReach {
  __m128i centres;
  __m128i reaches;  // the reach plus 1, each 32-bit lane
  __m128i rivals;
  __m128i ties;
};

// The largest channel difference of four pixels (top bytes 0) from a colour, one 32-bit lane each.
inline __m128i distance4(__m128i v, __m128i from) {
  const __m128i d = _mm_or_si128(_mm_subs_epu8(v, from), _mm_subs_epu8(from, v));
  const __m128i m = _mm_max_epu8(d, _mm_max_epu8(_mm_srli_epi32(d, 8), _mm_srli_epi32(d, 16)));
  return _mm_and_si128(m, _mm_set1_epi32(0xFF));
}

inline bool allWithin4(const QRgb* p, const RivalReach& reach) {
  const __m128i c =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(0x00FFFFFF));
  const __m128i own = distance4(c, reach.centres);
  const __m128i nearer = _mm_cmpgt_epi32(_mm_add_epi32(distance4(c, reach.rivals), reach.ties), own);
  return _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi32(reach.reaches, own), nearer)) == 0xFFFF;
}
#endif

// One row of a class map counted into four histograms in turn, so that a run of one value does not
// wait on its own count; a class map is mostly runs, so a vector of one value is counted at once.
template <typename S>
void countRow(const S* p, int width, std::uint32_t* counts, std::size_t range) {
  constexpr int kLanes = 16 / int(sizeof(S));
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i same = sizeof(S) == 1 ? _mm_cmpeq_epi8(v, _mm_set1_epi8(char(p[x])))
                                        : _mm_cmpeq_epi16(v, _mm_set1_epi16(short(p[x])));
    if (_mm_movemask_epi8(same) == 0xFFFF) {
      counts[p[x]] += kLanes;
      continue;
    }
#endif
    for (int i = 0; i < kLanes; i += 4) {
      ++counts[p[x + i]];
      ++counts[range + p[x + i + 1]];
      ++counts[2 * range + p[x + i + 2]];
      ++counts[3 * range + p[x + i + 3]];
    }
  }
  for (; x < width; ++x) ++counts[p[x]];
}

}  // namespace

int nearestClass(const std::vector<PackedColor>& colours, int tolerance, QRgb pixel) {
  const std::uint32_t bits = pixel & 0xFFFFFFu;
  int best = 0, bestDistance = tolerance + 1;
  for (std::size_t k = 0; k < colours.size() && k < std::size_t(kMaxClasses); ++k) {
    const int d = distance(rgb32FromPacked(colours[k]) & 0xFFFFFFu, bits);
    if (d < bestDistance) {
      best = int(k) + 1;
      bestDistance = d;
    }
  }
  return best;
}

ClassLookup::ClassLookup(const std::vector<PackedColor>& colours, int tolerance)
    : colours_(colours.begin(),
               colours.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(colours.size()), kMaxClasses)),
      tolerance_(std::clamp(tolerance, 0, 255)) {
  // The table's untouched pages cost nothing, and a label picture meets few colours. The smaller the table,
  // the more of the colours met stay in the caches: two bytes an entry hold any class exactly, and up to
  // 32767 classes beside the mark of a worked-out colour.
  wideEntries_ = tolerance_ > 0 && colours_.size() > 32767;
  known_ = tolerance_ == 0 ? 0 : wideEntries_ ? 0x10000u : 0x8000u;
  valueMask_ = tolerance_ > 0 && !wideEntries_ ? 0x7FFFu : 0xFFFFu;
  table_ = zeroedTable(tableBytes());
  if (!table_) return;
  rgb_.reserve(colours_.size());
  for (PackedColor c : colours_) rgb_.push_back(rgb32FromPacked(c) & 0xFFFFFFu);
  if (tolerance_ == 0) {
    // Of two classes of one colour the earlier wins.
    for (std::size_t k = rgb_.size(); k-- > 0;) entries<std::uint16_t>()[rgb_[k]] = std::uint16_t(k + 1);
    return;
  }
  cells_.resize(std::size_t(kCellsPerSide * kCellsPerSide * kCellsPerSide));
  for (std::size_t k = 0; k < rgb_.size(); ++k) {
    const int r = int(rgb_[k] >> 16 & 0xFF), g = int(rgb_[k] >> 8 & 0xFF), b = int(rgb_[k] & 0xFF);
    auto lo = [&](int v) { return std::max(v - tolerance_, 0) >> kCellShift; };
    auto hi = [&](int v) { return std::min(v + tolerance_, 255) >> kCellShift; };
    const int span = (hi(r) - lo(r) + 1) * (hi(g) - lo(g) + 1) * (hi(b) - lo(b) + 1);
    if (span > kWideCells) {
      wide_.push_back(std::uint16_t(k));
      continue;
    }
    for (int cr = lo(r); cr <= hi(r); ++cr)
      for (int cg = lo(g); cg <= hi(g); ++cg)
        for (int cb = lo(b); cb <= hi(b); ++cb)
          cells_[std::size_t((cr * kCellsPerSide + cg) * kCellsPerSide + cb)].push_back(std::uint16_t(k));
  }
  findReaches();
}

void ClassLookup::findReaches() {
  const std::size_t n = rgb_.size();
  reach_.assign(n, -1);
  rivalReach_.assign(n, -1);
  rival_.assign(n, 0);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  auto red = [this](std::uint32_t k) { return int(rgb_[k] >> 16); };
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return red(a) < red(b); });
  // A pixel d from class k's colour is at least D - d from another class colour D from k's, so it is
  // strictly nearer k's while 2d < D: nearer than all others while 2d is below the distance to the
  // nearest other class colour, than all but that nearest one (compared apart) while below the
  // second nearest's. Past the tolerance it is no class at all: no distance past twice the tolerance
  // counts.
  const int far = 2 * tolerance_ + 1;
  auto reachOf = [this](int d) { return std::int16_t(d > 0 ? std::min(tolerance_, (d - 1) / 2) : -1); };
  std::int64_t budget = kReachComparisons;
  for (std::size_t i = 0; i < n && budget > 0; ++i) {
    const std::uint32_t k = order[i];
    int nearest = far, second = far;
    std::uint32_t rival = k;
    auto compare = [&](std::uint32_t j) {
      const int d = distance(rgb_[k], rgb_[j]);
      if (d < nearest) {
        second = nearest;
        nearest = d;
        rival = j;
      } else if (d < second) {
        second = d;
      }
    };
    // Sorted by red, and no colour is nearer than its red difference.
    for (std::size_t j = i + 1; j < n && red(order[j]) - red(k) < second; ++j, --budget) compare(order[j]);
    for (std::size_t j = i; j-- > 0 && red(k) - red(order[j]) < second; --budget) compare(order[j]);
    reach_[k] = reachOf(nearest);
    if (rival != k) {
      rival_[k] = std::uint16_t(rival);
      rivalReach_[k] = reachOf(second);
    }
  }
  // Reaches do not overlap, so that a cell touches few; the earliest class is kept where several do.
  hint_.assign(kHintCells, 0);
  for (std::size_t k = n; k-- > 0;) {
    if (reach_[k] < 0) continue;
    const int r = int(rgb_[k] >> 16 & 0xFF), g = int(rgb_[k] >> 8 & 0xFF), b = int(rgb_[k] & 0xFF);
    auto lo = [&](int v) { return std::max(v - reach_[k], 0) >> kHintShift; };
    auto hi = [&](int v) { return std::min(v + reach_[k], 255) >> kHintShift; };
    for (int cr = lo(r); cr <= hi(r); ++cr)
      for (int cg = lo(g); cg <= hi(g); ++cg)
        for (int cb = lo(b); cb <= hi(b); ++cb)
          hint_[std::size_t(cr << 10 | cg << 5 | cb)] = std::uint16_t(k + 1);
  }
}

ClassLookup::~ClassLookup() { freeTable(table_, tableBytes()); }

std::uint32_t ClassLookup::settle(std::uint32_t bits) const {
  const int r = int(bits >> 16 & 0xFF), g = int(bits >> 8 & 0xFF), b = int(bits & 0xFF);
  int best = 0, bestDistance = tolerance_ + 1;
  // Both lists hold classes in their order; a class in either is compared, and of equal distances
  // the lower number wins whichever list it came from.
  auto consider = [&](std::uint16_t k) {
    const int d = distance(rgb_[k], bits);
    if (d < bestDistance || (d == bestDistance && best != 0 && k + 1 < best)) {
      best = k + 1;
      bestDistance = d;
    }
  };
  for (std::uint16_t k : cells_[std::size_t(cellOf(r, g, b))]) consider(k);
  for (std::uint16_t k : wide_) consider(k);
  const std::uint32_t entry = std::uint32_t(best) | known_;
  // Threads that meet the same new colour work out the same entry; either store will do.
  if (wideEntries_)
    std::atomic_ref<std::uint32_t>(entries<std::uint32_t>()[bits]).store(entry, std::memory_order_relaxed);
  else
    std::atomic_ref<std::uint16_t>(entries<std::uint16_t>()[bits])
        .store(std::uint16_t(entry), std::memory_order_relaxed);
  return entry;
}

int ClassLookup::classOf(QRgb pixel) const {
  if (!table_) return 0;
  const std::uint32_t bits = pixel & 0xFFFFFFu;
  std::uint32_t e =
      wideEntries_
          ? std::atomic_ref<std::uint32_t>(entries<std::uint32_t>()[bits]).load(std::memory_order_relaxed)
          : std::atomic_ref<std::uint16_t>(entries<std::uint16_t>()[bits]).load(std::memory_order_relaxed);
  if (tolerance_ > 0 && !(e & known_)) e = settle(bits);
  return int(e & valueMask_);
}

template <typename T, typename E>
void ClassLookup::lookUpRow(const QRgb* in, T* out, qsizetype n, T unmatched) const {
  E* const table = entries<E>();
  if (!table) {
    std::fill(out, out + n, unmatched);
    return;
  }
  if (tolerance_ == 0) {
    // Four at a time: the look-ups do not wait on each other.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
      const std::uint32_t v0 = table[in[i] & 0xFFFFFFu], v1 = table[in[i + 1] & 0xFFFFFFu];
      const std::uint32_t v2 = table[in[i + 2] & 0xFFFFFFu], v3 = table[in[i + 3] & 0xFFFFFFu];
      out[i] = v0 ? T(v0) : unmatched;
      out[i + 1] = v1 ? T(v1) : unmatched;
      out[i + 2] = v2 ? T(v2) : unmatched;
      out[i + 3] = v3 ? T(v3) : unmatched;
    }
    for (; i < n; ++i) {
      const std::uint32_t v = table[in[i] & 0xFFFFFFu];
      out[i] = v ? T(v) : unmatched;
    }
    return;
  }
  const std::uint32_t known = known_, mask = valueMask_;
  auto load = [table](std::uint32_t bits) -> std::uint32_t {
    return std::atomic_ref<E>(table[bits]).load(std::memory_order_relaxed);
  };
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t e0 = load(in[i] & 0xFFFFFFu), e1 = load(in[i + 1] & 0xFFFFFFu);
    const std::uint32_t e2 = load(in[i + 2] & 0xFFFFFFu), e3 = load(in[i + 3] & 0xFFFFFFu);
    // A colour not yet worked out sends the four the long way.
    if (!(e0 & e1 & e2 & e3 & known)) [[unlikely]]
      break;
    const std::uint32_t v0 = e0 & mask, v1 = e1 & mask, v2 = e2 & mask, v3 = e3 & mask;
    out[i] = v0 ? T(v0) : unmatched;
    out[i + 1] = v1 ? T(v1) : unmatched;
    out[i + 2] = v2 ? T(v2) : unmatched;
    out[i + 3] = v3 ? T(v3) : unmatched;
  }
  for (; i < n; ++i) {
    const std::uint32_t bits = in[i] & 0xFFFFFFu;
    std::uint32_t e = std::atomic_ref<E>(table[bits]).load(std::memory_order_relaxed);
    if (!(e & known)) [[unlikely]]
      e = settle(bits);
    const std::uint32_t v = e & mask;
    out[i] = v ? T(v) : unmatched;
  }
}

template <typename T, typename E>
void ClassLookup::classifyRowAs(const QRgb* in, T* out, qsizetype n, T unmatched) const {
  E* const table = entries<E>();
#if defined(__SSE2__)
  // Exactly, a look-up a pixel is as fast as a compare would be.
  if (!table || tolerance_ == 0 || n < 4) {
    lookUpRow<T, E>(in, out, n, unmatched);
    return;
  }
  // Label pictures come in areas of one class, and with a tolerance the colours of an area that
  // strays are many, their table entries far apart. While four pixels at a time lie within the reach
  // of the last four's answer (its class colour and reach, or else the last pixel's own colour
  // exactly) they take that answer from a compare.
  const std::uint32_t known = known_, mask = valueMask_;
  auto reachOf = [&](std::uint32_t bits, std::uint32_t k) {
    std::uint32_t centre = bits;
    int reach = 0;
    if (k && reach_[k - 1] >= distance(rgb_[k - 1], bits)) {
      centre = rgb_[k - 1];
      reach = reach_[k - 1];
    }
    const T value = k ? T(k) : unmatched;
    return Reach{_mm_set1_epi32(int(centre)),
                 _mm_set1_epi32(int(std::uint32_t(reach) * 0x010101u | 0xFF000000u)),
                 sizeof(T) == 1 ? _mm_set1_epi8(char(value)) : _mm_set1_epi16(short(value))};
  };
  auto entry = [table, known, this](std::uint32_t bits) {
    const std::uint32_t e = std::atomic_ref<E>(table[bits]).load(std::memory_order_relaxed);
    return (e & known) ? e : settle(bits);
  };
  // The last answer's class, where a rival close by leaves its plain reach small.
  bool rivalled = false;
  RivalReach rivalReach{};
  auto rivalOf = [&](std::uint32_t k) {
    rivalled = k && rivalReach_[k - 1] > reach_[k - 1];
    if (!rivalled) return;
    const std::size_t c = k - 1;
    rivalReach = RivalReach{_mm_set1_epi32(int(rgb_[c])), _mm_set1_epi32(rivalReach_[c] + 1),
                            _mm_set1_epi32(int(rgb_[rival_[c]])), _mm_set1_epi32(c < rival_[c] ? 1 : 0)};
  };
  const std::uint32_t first = entry(in[0] & 0xFFFFFFu) & mask;
  Reach reach = reachOf(in[0] & 0xFFFFFFu, first);
  rivalOf(first);
  int misses = 0;
  qsizetype plain = kFirstPlain;
  qsizetype i = 0;
  while (i + 4 <= n) {
    if (within4(in + i, reach) == 0xFFFFu || (rivalled && allWithin4(in + i, rivalReach))) {
      if constexpr (sizeof(T) == 1)
        std::memcpy(out + i, &reach.values, 4);
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), reach.values);
      i += 4;
      misses = 0;
      plain = kFirstPlain;
      continue;
    }
    // A new area (the four before were within a reach): the class whose reach its first pixel's
    // cell touches, most often its class.
    if (const std::uint32_t k = misses == 0 ? hint_[hintCell(in[i])] : 0) {
      const Reach hinted = reachOf(rgb_[k - 1], k);
      if (within4(in + i, hinted) == 0xFFFFu) {
        reach = hinted;
        rivalled = false;
        continue;
      }
    }
    // The four look-ups do not wait on each other.
    const std::uint32_t b0 = in[i] & 0xFFFFFFu, b1 = in[i + 1] & 0xFFFFFFu;
    const std::uint32_t b2 = in[i + 2] & 0xFFFFFFu, b3 = in[i + 3] & 0xFFFFFFu;
    std::uint32_t e0 = std::atomic_ref<E>(table[b0]).load(std::memory_order_relaxed);
    std::uint32_t e1 = std::atomic_ref<E>(table[b1]).load(std::memory_order_relaxed);
    std::uint32_t e2 = std::atomic_ref<E>(table[b2]).load(std::memory_order_relaxed);
    std::uint32_t e3 = std::atomic_ref<E>(table[b3]).load(std::memory_order_relaxed);
    if (!(e0 & e1 & e2 & e3 & known)) [[unlikely]] {
      e0 = entry(b0);
      e1 = entry(b1);
      e2 = entry(b2);
      e3 = entry(b3);
    }
    const std::uint32_t v0 = e0 & mask, v1 = e1 & mask, v2 = e2 & mask, v3 = e3 & mask;
    out[i] = v0 ? T(v0) : unmatched;
    out[i + 1] = v1 ? T(v1) : unmatched;
    out[i + 2] = v2 ? T(v2) : unmatched;
    out[i + 3] = v3 ? T(v3) : unmatched;
    reach = reachOf(b3, v3);
    rivalOf(v3);
    i += 4;
    if (++misses == kMisses) {
      const qsizetype end = std::min(n, i + 4 * plain);
      lookUpRow<T, E>(in + i, out + i, end - i, unmatched);
      i = end;
      plain = std::min(plain * 2, kLastPlain);
      // One more four outside the reach and the next stretch follows.
      misses = kMisses - 1;
      const std::uint32_t last = entry(in[i - 1] & 0xFFFFFFu) & mask;
      reach = reachOf(in[i - 1] & 0xFFFFFFu, last);
      rivalOf(last);
    }
  }
  lookUpRow<T, E>(in + i, out + i, n - i, unmatched);
#else
  (void)table;
  lookUpRow<T, E>(in, out, n, unmatched);
#endif
}

void ClassLookup::classifyRow(const QRgb* in, std::uint8_t* out, qsizetype n, std::uint8_t unmatched) const {
  if (wideEntries_)
    classifyRowAs<std::uint8_t, std::uint32_t>(in, out, n, unmatched);
  else
    classifyRowAs<std::uint8_t, std::uint16_t>(in, out, n, unmatched);
}

void ClassLookup::classifyRow(const QRgb* in, std::uint16_t* out, qsizetype n,
                              std::uint16_t unmatched) const {
  if (wideEntries_)
    classifyRowAs<std::uint16_t, std::uint32_t>(in, out, n, unmatched);
  else
    classifyRowAs<std::uint16_t, std::uint16_t>(in, out, n, unmatched);
}

bool classMapIs16Bit(int classes, int unmatched) { return classes > 255 || unmatched > 255; }

bool classifyPicture(const QImage& src, const ClassLookup& lookup, int unmatched, QImage& map, int threads) {
  map = QImage();
  if (src.isNull() || src.format() != QImage::Format_RGB32 || !lookup.valid()) return false;
  const bool wide = classMapIs16Bit(lookup.count(), unmatched);
  QImage out(src.size(), wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  if (out.isNull()) return false;
  const uchar* in = src.constBits();
  const qsizetype inStride = src.bytesPerLine();
  uchar* bits = out.bits();
  const qsizetype outStride = out.bytesPerLine();
  const int width = src.width();
  overRows(src.height(), width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(in + y * inStride);
      if (wide)
        lookup.classifyRow(row, reinterpret_cast<std::uint16_t*>(bits + y * outStride), width,
                           std::uint16_t(unmatched));
      else
        lookup.classifyRow(row, bits + y * outStride, width, std::uint8_t(unmatched));
    }
  });
  map = std::move(out);
  return true;
}

std::vector<std::int64_t> countClassValues(const QImage& map, int values, int threads) {
  std::vector<std::int64_t> total(std::size_t(std::max(values, 0)), 0);
  const bool wide = map.format() == QImage::Format_Grayscale16;
  if (map.isNull() || values <= 0 || (!wide && map.format() != QImage::Format_Grayscale8)) return total;
  const std::size_t range = wide ? 65536 : 256;
  const int width = map.width();
  const uchar* bits = map.constBits();
  const qsizetype stride = map.bytesPerLine();
  std::mutex mutex;
  overRows(map.height(), width, threads, [&](int y0, int y1) {
    std::vector<std::uint32_t> counts(4 * range, 0);
    for (int y = y0; y < y1; ++y) {
      const uchar* row = bits + y * stride;
      if (wide)
        countRow(reinterpret_cast<const std::uint16_t*>(row), width, counts.data(), range);
      else
        countRow(row, width, counts.data(), range);
    }
    // A band holds far fewer than 2^32 pixels.
    std::lock_guard lock(mutex);
    for (std::size_t v = 0; v < total.size() && v < range; ++v)
      total[v] += std::int64_t(counts[v]) + counts[range + v] + counts[2 * range + v] + counts[3 * range + v];
  });
  return total;
}

QImage maskOfValue(const QImage& map, int value, int threads) {
  const bool wide = map.format() == QImage::Format_Grayscale16;
  if (map.isNull() || (!wide && map.format() != QImage::Format_Grayscale8)) return {};
  QImage mask(map.size(), QImage::Format_Mono);
  if (mask.isNull()) return {};
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  const uchar* in = map.constBits();
  const qsizetype inStride = map.bytesPerLine();
  uchar* out = mask.bits();
  const qsizetype outStride = mask.bytesPerLine();
  const int width = map.width();
  overRows(map.height(), width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uchar* row = out + y * outStride;
      std::memset(row, 0, std::size_t(outStride));
      if (wide)
        maskRow(reinterpret_cast<const std::uint16_t*>(in + y * inStride), row, width, std::uint16_t(value));
      else
        maskRow(in + y * inStride, row, width, std::uint8_t(value));
      // The bits past the last pixel stay 0, whatever the value compared with.
      if (width % 8) row[width / 8] &= std::uint8_t(0xFF00 >> (width % 8));
    }
  });
  return mask;
}

QImage colourClassMap(const QImage& map, const std::vector<PackedColor>& colours, QRgb others, int threads) {
  const bool wide = map.format() == QImage::Format_Grayscale16;
  if (map.isNull() || (!wide && map.format() != QImage::Format_Grayscale8)) return {};
  QImage out(map.size(), QImage::Format_RGB32);
  if (out.isNull()) return {};
  std::vector<QRgb> table(wide ? 65536 : 256, others | 0xFF000000u);
  for (std::size_t k = 0; k < colours.size() && k + 1 < table.size(); ++k)
    table[k + 1] = rgb32FromPacked(colours[k]);
  const uchar* in = map.constBits();
  const qsizetype inStride = map.bytesPerLine();
  uchar* bits = out.bits();
  const qsizetype outStride = out.bytesPerLine();
  const int width = map.width();
  overRows(map.height(), width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<QRgb*>(bits + y * outStride);
      if (wide) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(in + y * inStride);
        for (int x = 0; x < width; ++x) row[x] = table[p[x]];
      } else {
        const uchar* p = in + y * inStride;
        for (int x = 0; x < width; ++x) row[x] = table[p[x]];
      }
    }
  });
  return out;
}

}  // namespace pelorin
