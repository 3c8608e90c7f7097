// SPDX-License-Identifier: MIT
#include "codec/PngRows.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/PngFormat.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

// Finds the smallest sample layout that holds a picture's colours exactly, then packs its rows
// into that layout and filters them for compression. Colours are gathered in a ColourSet, either
// from a whole image in parallel parts or band by band in PngLayoutSurvey, and layoutOfColours
// turns both into a PngLayout by the same rules. That layout sets up a RowPacker, whose holds
// tells whether a row fits before pack writes it. RowFilter works on packed bytes, so packing
// comes first, and it needs the packed row above as well as the current one.
constexpr std::uint32_t kUsed = 1u << 24;

// Multiplicative hash: the product wraps at 32 bits and its top 10 bits pick the slot. slots must
// be a power of two for the mask to work, and past 1024 the extra slots would never be a starting
// point.
constexpr unsigned slotOf(std::uint32_t rgb, int slots) {
  return (rgb * 2654435761u) >> 22 & unsigned(slots - 1);
}

// The index after the run of pixels equal to row[x], eight at a time where the run is long.
int endOfRun(const QRgb* row, int x, int width) {
  // x must be below width, as this pixel is read unchecked. All 32 bits are compared, so a change
  // in the top byte alone ends a run; callers that mask it off just meet the same colour again.
  const QRgb v = row[x++];
  while (x + 8 <= width) {
    QRgb diff = 0;
    for (int i = 0; i < 8; ++i) diff |= row[x + i] ^ v;
    // The differing pixel is somewhere in these eight; the single-step loop below finds it, and
    // also handles the last pixels of the row.
    if (diff) break;
    x += 8;
  }
  while (x < width && row[x] == v) ++x;
  return x;
}

// The smallest PNG sample size that can number count colours, so 3 colours take 2 bits and 17 take
// 8. Holds for counts up to 256, where ColourSet stops.
int depthForCount(qsizetype count) { return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8; }

// Bits a grey picture needs: its levels must be exact multiples of 255 / (2^bits - 1).
int greyDepth(const QList<QRgb>& colours) {
  // The steps are 255, 85 and 17. Levels 0, 85 and 255 fail at 1 bit, since 85 % 255 is not 0, and
  // pass at 2 bits. Only the low byte is looked at, so the caller must have made sure that the
  // colours are grey.
  for (int depth : {1, 2, 4}) {
    const std::uint32_t step = 255u / ((1u << depth) - 1u);
    bool fits = true;
    for (QRgb c : colours) fits = fits && (c & 0xFFu) % step == 0;
    if (fits) return depth;
  }
  return 8;
}

}  // namespace

// Alpha plays no part in the choice: an ARGB32 image is read as it is and the top byte masked off.
// An image without rows has no parts and ends with the default layout. Throws std::bad_alloc when
// memory runs out in any part.
PngLayout choosePngLayout(const QImage& source, int threads) {
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  PngLayout rgb;
  // Parts of about a million pixels each gather their own colours at once; joined in order, they
  // give the colours in order of first appearance. Any part past 256 colours settles it: RGB.
  const int width = image.width();
  // A width of 4000 gives 262 rows a part, so 1000 rows make 4 parts, the last of them 214 rows.
  // The inner max avoids dividing by zero, the outer one keeps a row wider than 2^20 pixels in a
  // part of its own.
  const int rowsPerPart = std::max(1, (1 << 20) / std::max(width, 1));
  const std::size_t parts = std::size_t((image.height() + rowsPerPart - 1) / rowsPerPart);
  std::vector<detail::ColourSet> sets(parts);
  std::atomic<bool> tooMany{false}, outOfMemory{false};
  pelorin::parallelFor(parts, threads, [&](std::size_t part) {
    const int first = int(part) * rowsPerPart;
    const int last = std::min(image.height(), first + rowsPerPart);
    try {
      // tooMany is looked at before each row, so one part that overflows soon stops the others.
      for (int y = first; y < last && !tooMany; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
          const QRgb run = row[x];
          x = endOfRun(row, x, width);
          if (!sets[part].insert(run & 0xFFFFFFu)) {
            tooMany = true;
            return;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      // Setting tooMany as well makes the other parts stop early.
      outOfMemory = tooMany = true;
    }
  });
  // Must be tested before tooMany, which is set in this case too; otherwise a lack of memory would
  // pass for a picture with too many colours.
  if (outOfMemory) throw std::bad_alloc();
  if (tooMany) return rgb;
  detail::ColourSet set;
  // Each part may be within 256 colours while their union is not, so the joining can still end in
  // RGB. Going through the parts in order keeps the palette independent of the thread count.
  for (const detail::ColourSet& part : sets)
    for (QRgb c : part.colours())
      if (!set.insert(c)) return rgb;
  return detail::layoutOfColours(set.colours());
}

// Made without looking at any picture, so it suits only rows of pure black and white.
// RowPacker::holds tests for that; pack alone would turn a grey of 200 into white.
PngLayout blackAndWhitePngLayout() { return {PngLayout::Kind::Grey, 1, {}}; }

PngLayoutSurvey::PngLayoutSurvey(qint64 width, qint64 height)
    : width_(std::max<qint64>(width, 0)), height_(std::max<qint64>(height, 0)) {}

// The colours carry over from call to call, so bands must come from top to bottom for the palette
// to have the order of first appearance that choosePngLayout gives.
void PngLayoutSurvey::take(const uchar* rows, qsizetype stride, int count) {
  const int width = int(std::min<qint64>(width_, INT_MAX));
  for (int i = 0; i < count && !decided(); ++i, ++seen_) {
    const auto* row = reinterpret_cast<const QRgb*>(rows + qsizetype(i) * stride);
    for (int x = 0; x < width;) {
      const QRgb run = row[x];
      x = endOfRun(row, x, width);
      if (!colours_.insert(run & 0xFFFFFFu)) {
        // Final: no later row can bring the count down again, and layout() answers with the
        // default layout from here on.
        tooMany_ = true;
        return;
      }
    }
  }
}

// Speaks for the rows taken so far; asked too early, it may give a layout that later rows do not
// fit.
PngLayout PngLayoutSurvey::layout() const {
  if (tooMany_) return {};
  return detail::layoutOfColours(colours_.colours());
}

namespace detail {

// Open addressing with linear probing. rgb must have its top byte clear, since bit 24 marks a slot
// as used and so tells black, which is 0, from an empty slot. The search ends only at a match or
// an empty slot, so kSlots must exceed 256.
bool ColourSet::insert(std::uint32_t rgb) {
  unsigned slot = slotOf(rgb, kSlots);
  while (keys_[slot] != 0) {
    if (keys_[slot] == (rgb | kUsed)) return true;
    slot = (slot + 1) & (kSlots - 1);
  }
  // Tested only after the search, so a full set still accepts a colour it already holds and
  // refuses just the 257th different one.
  if (colours_.size() == 256) return false;
  keys_[slot] = rgb | kUsed;
  colours_.push_back(rgb);
  return true;
}

// Grey wins when it needs no more bits than a palette, as it then saves the PLTE chunk. Levels 0,
// 85 and 255 take 2 bits either way and become grey; levels 10 and 200 would need 8 bits as grey
// but 1 as indices, so they become a palette. The order of colours is the order of the indices.
PngLayout layoutOfColours(const QList<QRgb>& colours) {
  bool grey = !colours.isEmpty();
  for (QRgb c : colours) grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
  const int paletteDepth = depthForCount(colours.size());
  if (grey) {
    const int depth = greyDepth(colours);
    if (depth <= paletteDepth) return {PngLayout::Kind::Grey, depth, {}};
  }
  if (colours.isEmpty()) return {};
  return {PngLayout::Kind::Palette, paletteDepth, colours};
}

// Without the filter type byte. Samples under 8 bits are rounded up to whole bytes: 5 pixels of 2
// bits are 10 bits, so 2 bytes.
std::size_t packedRowBytes(const PngLayout& layout, int width) {
  if (layout.kind == PngLayout::Kind::Rgb) return std::size_t(width) * 3;
  if (layout.kind == PngLayout::Kind::Rgba) return std::size_t(width) * 4;
  return (std::size_t(width) * std::size_t(layout.bitDepth) + 7) / 8;
}

// How many bytes back the filters find the matching byte of the pixel to the left. Where several
// pixels share a byte it is 1, the byte before.
int filterStride(const PngLayout& layout) {
  if (layout.kind == PngLayout::Kind::Rgb) return 3;
  if (layout.kind == PngLayout::Kind::Rgba) return 4;
  return layout.bitDepth == 16 ? 2 : 1;
}

RowPacker::RowPacker(const PngLayout& layout) : kind_(layout.kind), depth_(layout.bitDepth) {
  // Indices must fit a byte, so entries past 256 are left out. If a colour occurs twice, its later
  // index replaces the earlier one.
  for (qsizetype i = 0; i < layout.palette.size() && i < 256; ++i) {
    const std::uint32_t rgb = layout.palette.at(i) & 0xFFFFFFu;
    unsigned slot = slotOf(rgb, kSlots);
    while (keys_[slot] != 0 && keys_[slot] != (rgb | kUsed)) slot = (slot + 1) & (kSlots - 1);
    keys_[slot] = rgb | kUsed;
    indices_[slot] = std::uint8_t(i);
  }
}

int RowPacker::foundIndex(std::uint32_t rgb) const {
  unsigned slot = slotOf(rgb, kSlots);
  while (keys_[slot] != 0) {
    if (keys_[slot] == (rgb | kUsed)) return indices_[slot];
    slot = (slot + 1) & (kSlots - 1);
  }
  return -1;
}

int RowPacker::paletteIndex(std::uint32_t rgb) const {
  // Not in the palette: cannot happen for the picture the layout was made from.
  return std::max(foundIndex(rgb), 0);
}

// To be asked before pack, which reports nothing: it would write index 0 for a colour missing from
// the palette and cut an in-between grey to its top bits.
bool RowPacker::holds(const QRgb* row, int width) const {
  if (kind_ == PngLayout::Kind::Rgb || kind_ == PngLayout::Kind::Rgba) return true;
  if (kind_ == PngLayout::Kind::Grey && depth_ == 1) {
    // Black and white, as a mask is: one pass, four pixels at a time.
    int x = 0;
    bool other = false;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0xFFFFFF);
    __m128i fits = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), colour);
      fits = _mm_and_si128(fits,
                           _mm_or_si128(_mm_cmpeq_epi32(v, _mm_setzero_si128()), _mm_cmpeq_epi32(v, colour)));
    }
    // With fewer than 4 pixels fits is still all ones, so this gives false and the loop below
    // decides alone.
    other = _mm_movemask_epi8(fits) != 0xFFFF;
#endif
    for (; x < width; ++x) {
      const QRgb p = row[x] & 0xFFFFFFu;
      other |= p != 0 && p != 0xFFFFFFu;
    }
    return !other;
  }
  if (kind_ == PngLayout::Kind::Grey) {
    // Red, green and blue equal: each byte the one below it.
    std::uint32_t notGrey = 0;
    // In p ^ (p >> 8) the low byte compares blue with green and the next one green with red. For
    // 0x404041 the low 16 bits come to 1, so it is not grey; the upper bits mix in alpha and are
    // masked off.
    int x = 0;
#if defined(__SSE2__)
    __m128i differs = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      differs = _mm_or_si128(differs, _mm_xor_si128(v, _mm_srli_epi32(v, 8)));
    }
    notGrey = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(differs, _mm_set1_epi32(0xFFFF)),
                                                              _mm_setzero_si128()))) != 0xFFFFu;
#endif
    for (; x < width; ++x) notGrey |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
    if (notGrey || depth_ >= 8) return notGrey == 0;
  }
  // Reached by palettes, and by greys of 2 or 4 bits, whose levels must also be multiples of the
  // step. One test per run is enough.
  const unsigned step = 255u / ((1u << depth_) - 1u);
  for (int x = 0; x < width; x = endOfRun(row, x, width)) {
    const std::uint32_t p = row[x] & 0xFFFFFFu;
    if (kind_ == PngLayout::Kind::Grey ? (p & 0xFFu) % step != 0 : foundIndex(p) < 0) return false;
  }
  return true;
}

// out needs packedRowBytes bytes. Pixels go into each byte from the top bit down, the leftmost
// highest, as PNG orders them.
void RowPacker::pack(const QRgb* row, int width, std::uint8_t* out) const {
  if (kind_ == PngLayout::Kind::Rgb) {
    for (int x = 0; x < width; ++x) {
      const QRgb p = row[x];
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out += 3;
    }
    return;
  }
  if (kind_ == PngLayout::Kind::Rgba) {
    for (int x = 0; x < width; ++x) {
      const QRgb p = row[x];
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out[3] = std::uint8_t(p >> 24);
      out += 4;
    }
    return;
  }
  const bool grey = kind_ == PngLayout::Kind::Grey;
  if (depth_ == 8) {
    if (grey) {
      for (int x = 0; x < width; ++x) out[x] = std::uint8_t(row[x]);
      return;
    }
    // No masked pixel can equal this value, so the first one is always looked up; after that only
    // a change of colour costs a search.
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t index = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x] & 0xFFFFFFu;
      if (p != last) {
        last = p;
        index = std::uint8_t(paletteIndex(p));
      }
      out[x] = index;
    }
    return;
  }
  if (grey && depth_ == 1) {
    // Black and white: the top bit of any channel is the sample.
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const QRgb* p = row + x;
      *out++ =
          std::uint8_t((p[0] & 0x80u) | (p[1] & 0x80u) >> 1 | (p[2] & 0x80u) >> 2 | (p[3] & 0x80u) >> 3 |
                       (p[4] & 0x80u) >> 4 | (p[5] & 0x80u) >> 5 | (p[6] & 0x80u) >> 6 | (p[7] & 0x80u) >> 7);
    }
    if (x < width) {
      unsigned b = 0;
      // Pixels past the end count as 0, so the padding bits are fixed: two white pixels left over
      // give 11000000.
      for (int i = 0; i < 8; ++i) b = b << 1 | (x + i < width ? row[x + i] >> 7 & 1u : 0u);
      *out = std::uint8_t(b);
    }
    return;
  }
  const int perByte = 8 / depth_;
  std::uint32_t last = 0xFFFFFFFFu;
  unsigned sample = 0;
  unsigned byte = 0;
  int filled = 0;
  for (int x = 0; x < width;) {
    const std::uint32_t p = row[x] & 0xFFFFFFu;
    if (p != last) {
      last = p;
      // Grey levels are exact multiples of the step, so the top bits are the sample.
      sample = grey ? (p & 0xFFu) >> (8 - depth_) : unsigned(paletteIndex(p));
    }
    // A long run of one colour (drawings, flat ground) fills whole bytes at once.
    if (filled == 0 && x + 2 * perByte <= width && row[x + 2 * perByte - 1] == row[x]) {
      const int end = endOfRun(row, x, width);
      const int bytes = (end - x) / perByte;
      if (bytes > 0) {
        // The factor repeats the sample across the byte: at 2 bits it is 85, so sample 2 gives
        // 170, binary 10101010.
        std::memset(out, int(sample * (0xFFu / ((1u << depth_) - 1u))), std::size_t(bytes));
        out += bytes;
        x += bytes * perByte;
        continue;
      }
    }
    byte = byte << depth_ | sample;
    ++x;
    if (++filled == perByte) {
      *out++ = std::uint8_t(byte);
      byte = 0;
      filled = 0;
    }
  }
  // Moves a partly filled last byte up to the top bits: at 4 bits, a single sample 5 becomes 0x50.
  if (filled) *out = std::uint8_t(byte << (depth_ * (perByte - filled)));
}

RowFilter::RowFilter(std::size_t rowBytes, int stride, FilterStrategy strategy)
    : rowBytes_(rowBytes), stride_(stride), strategy_(strategy), zeros_(rowBytes, 0) {
  if (strategy == FilterStrategy::MinSum || strategy == FilterStrategy::Entropy ||
      strategy == FilterStrategy::Deflated)
    trial_.resize(png::kFilterTypes * (rowBytes + 1));
  if (strategy == FilterStrategy::Deflated) {
    // Level 1, the fastest that still compresses, as every row is compressed once for each filter
    // type.
    compressor_.reset(libdeflate_alloc_compressor(1));
    if (!compressor_) throw std::bad_alloc();
    // Room for the worst case matters: libdeflate returns 0 when the output does not fit, and 0
    // would win as the best score.
    packed_.resize(libdeflate_deflate_compress_bound(compressor_.get(), rowBytes));
  }
}

namespace {

// The filters' bulk from byte `from` on, sixteen or eight bytes at a time; returns where the plain
// loops go on. Encoding has no chain from byte to byte: every input is a row as packed.
std::size_t filterBulk(int type, const std::uint8_t* row, const std::uint8_t* up, std::uint8_t* d,
                       std::size_t from, std::size_t n, std::size_t s) {
  // For the filters that look left, from must be at least s, or row + i - s would point before the
  // row.
  std::size_t i = from;
#if defined(__SSE2__)
  const auto load16 = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto load8 = [](const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  };
  const auto store8 = [](std::uint8_t* p, __m128i words) {
    // The pack instruction saturates, while filters count modulo 256. Masking first keeps 3 - 5 =
    // -2 as 254 instead of 0.
    const __m128i bytes = _mm_and_si128(words, _mm_set1_epi16(0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(bytes, bytes));
  };
  const auto magnitude = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
  switch (type) {
    case png::kFilterSub:
      for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_sub_epi8(load16(row + i), load16(row + i - s)));
      break;
    case png::kFilterUp:
      for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_sub_epi8(load16(row + i), load16(up + i)));
      break;
    case png::kFilterAverage:
      for (; i + 8 <= n; i += 8) {
        // Added as 16-bit words, because two bytes can reach 510 and the mean must round down as
        // the plain loop does.
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(load8(row + i - s), load8(up + i)), 1);
        store8(d + i, _mm_sub_epi16(load8(row + i), mean));
      }
      break;
    case png::kFilterPaeth:
      for (; i + 8 <= n; i += 8) {
        // a is left, b up, c the corner. With a = 10, b = 20 and c = 12 the distances are 8, 2 and
        // 6, so b is predicted. The strict comparisons settle ties in PNG's order, left, then up,
        // then corner, which a decoder relies on.
        const __m128i a = load8(row + i - s), b = load8(up + i), c = load8(up + i - s);
        const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
        const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        const __m128i takeCorner = _mm_cmpgt_epi16(pb, pc);
        const __m128i upOrCorner =
            _mm_or_si128(_mm_and_si128(takeCorner, c), _mm_andnot_si128(takeCorner, b));
        const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i predictor =
            _mm_or_si128(_mm_and_si128(notLeft, upOrCorner), _mm_andnot_si128(notLeft, a));
        store8(d + i, _mm_sub_epi16(load8(row + i), predictor));
      }
      break;
    default:
      break;
  }
#else
  (void)type, (void)row, (void)up, (void)d, (void)n, (void)s;
#endif
  return i;
}

}  // namespace

// Writes rowBytes_ + 1 bytes, the type first. up must not be null; filter passes zeros for the
// first row. In the first s bytes there is no pixel to the left, so it counts as 0.
void RowFilter::filterType(int type, const std::uint8_t* row, const std::uint8_t* up,
                           std::uint8_t* out) const {
  const std::size_t n = rowBytes_;
  const std::size_t s = std::size_t(stride_);
  out[0] = std::uint8_t(type);
  std::uint8_t* d = out + 1;
  switch (type) {
    case png::kFilterNone:
      std::memcpy(d, row, n);
      break;
    case png::kFilterSub:
      for (std::size_t i = 0; i < s && i < n; ++i) d[i] = row[i];
      for (std::size_t i = filterBulk(type, row, up, d, s, n, s); i < n; ++i)
        d[i] = std::uint8_t(row[i] - row[i - s]);
      break;
    case png::kFilterUp:
      for (std::size_t i = filterBulk(type, row, up, d, 0, n, s); i < n; ++i)
        d[i] = std::uint8_t(row[i] - up[i]);
      break;
    case png::kFilterAverage:
      for (std::size_t i = 0; i < s && i < n; ++i) d[i] = std::uint8_t(row[i] - (up[i] >> 1));
      for (std::size_t i = filterBulk(type, row, up, d, s, n, s); i < n; ++i)
        d[i] = std::uint8_t(row[i] - ((unsigned(row[i - s]) + up[i]) >> 1));
      break;
    default:  // png::kFilterPaeth
      // With left and corner 0 the Paeth predictor is always the byte above, so this is plain
      // subtraction.
      for (std::size_t i = 0; i < s && i < n; ++i) d[i] = std::uint8_t(row[i] - up[i]);
      for (std::size_t i = filterBulk(type, row, up, d, s, n, s); i < n; ++i) {
        d[i] = std::uint8_t(row[i] - png::paethPredictor(row[i - s], up[i], up[i - s]));
      }
      break;
  }
}

namespace {

// The sum of the bytes' magnitudes as signed values.
std::uint64_t absoluteSum(const std::uint8_t* bytes, std::size_t n) {
  // A byte of 255 stands for -1 and counts 1, while 128 counts 128. Small residues either side of
  // zero thus score alike.
  std::uint64_t sum = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // |x| of a signed byte is min(x, -x) unsigned; sixteen at a time, summed by SAD.
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
  }
  sum = std::uint64_t(_mm_cvtsi128_si64(sums)) +
        std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return sum;
}

// The bits an ideal order-0 code would need for the whole row: four bytes of one value and four of
// another give 8. Values that do not occur are skipped, as log2(0) would spoil the sum.
double entropy(const std::uint8_t* bytes, std::size_t n) {
  std::array<std::uint32_t, 256> counts{};
  for (std::size_t i = 0; i < n; ++i) ++counts[bytes[i]];
  double bits = 0;
  for (std::uint32_t c : counts)
    if (c) bits -= double(c) * std::log2(double(c) / double(n));
  return bits;
}

}  // namespace

// prior is the row above as packed, not as filtered, or null for the first row; out takes
// rowBytes_ + 1 bytes. The strategies that compare write to trial_, and Deflated to packed_ too,
// so one RowFilter must not serve two threads at once.
void RowFilter::filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) {
  const std::uint8_t* up = prior ? prior : zeros_.data();
  switch (strategy_) {
    case FilterStrategy::None:
      return filterType(png::kFilterNone, row, up, out);
    case FilterStrategy::Sub:
      return filterType(png::kFilterSub, row, up, out);
    case FilterStrategy::Up:
      return filterType(png::kFilterUp, row, up, out);
    case FilterStrategy::Average:
      return filterType(png::kFilterAverage, row, up, out);
    case FilterStrategy::Paeth:
      return filterType(png::kFilterPaeth, row, up, out);
    case FilterStrategy::MinSum:
    case FilterStrategy::Entropy:
    case FilterStrategy::Deflated:
      break;
  }
  const std::size_t span = rowBytes_ + 1;
  int best = 0;
  double bestScore = 0;
  for (int type = 0; type < png::kFilterTypes; ++type) {
    std::uint8_t* trial = trial_.data() + std::size_t(type) * span;
    filterType(type, row, up, trial);
    double score = 0;
    if (strategy_ == FilterStrategy::MinSum)
      score = double(absoluteSum(trial + 1, rowBytes_));
    else if (strategy_ == FilterStrategy::Entropy)
      score = entropy(trial + 1, rowBytes_);
    else
      score = double(libdeflate_deflate_compress(compressor_.get(), trial + 1, rowBytes_, packed_.data(),
                                                 packed_.size()));
    // Strictly less, so on a tie the lower type number stays and the result is the same on every
    // run. The scores leave out the type byte.
    if (type == 0 || score < bestScore) {
      best = type;
      bestScore = score;
    }
  }
  std::memcpy(out, trial_.data() + std::size_t(best) * span, span);
}

}  // namespace detail

}  // namespace pelorin::codec
