// SPDX-License-Identifier: MIT
#include "codec/PngBands.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "codec/LibdeflateStream.h"
#include "codec/ZlibStream.h"
#include "codec/ZopfliStream.h"
#include "core/BigBuffer.h"
#include "core/Parallel.h"

namespace pelorin::codec::detail {

namespace {

constexpr std::size_t kWindow = 32768;

// A band that run-length matching packs below this share of its bytes is no noise.
constexpr double kWellPacked = 0.10;

// Runs work(i) for every i on the pool and rethrows a failed allocation afterwards.
template <typename Work>
void forEach(std::size_t count, int threads, Work work) {
  std::atomic<bool> outOfMemory{false};
  pelorin::parallelFor(count, threads, [&](std::size_t i) {
    if (outOfMemory) return;
    try {
      work(i);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  if (outOfMemory) throw std::bad_alloc();
}

// A band's filtered rows with the window of filtered rows before it: data() + window() is the band.
struct BandBytes {
  std::vector<std::uint8_t> bytes;
  std::size_t window = 0;
};

// Rows [first, last) after the rows whose filtered bytes fill the window before first.
template <typename FilterOf>
void filterBand(const PngRowSource& rows, int first, int last, FilterOf filterOf, BandBytes& out) {
  const std::size_t stride = rows.streamRowBytes();
  const int contextRows = std::min(first, windowRows(stride));
  out.bytes.clear();
  rows.filterRows(first - contextRows, last, filterOf, out.bytes);
  out.window = std::size_t(contextRows) * stride;
}

// data[0..size) as stored blocks of the largest size, the last one ending the stream where last.
std::vector<std::uint8_t> storedPiece(const std::uint8_t* data, std::size_t size, bool last) {
  constexpr std::size_t kMostStored = 65535;
  std::vector<std::uint8_t> out;
  out.reserve(size + 5 * (size / kMostStored + 1));
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kMostStored, size - at);
    const bool final = last && at + length == size;
    out.insert(out.end(), {std::uint8_t(final ? 1 : 0), std::uint8_t(length), std::uint8_t(length >> 8),
                           std::uint8_t(~length), std::uint8_t(~length >> 8)});
    out.insert(out.end(), data + at, data + at + length);
    at += length;
  } while (at < size);
  return out;
}

}  // namespace

PngRowSource::PngRowSource(const QImage& image, const PngLayout& layout)
    : image_(&image),
      width_(image.width()),
      firstRow_(0),
      rows_(image.height()),
      packer_(layout),
      rowBytes_(packedRowBytes(layout, image.width())),
      stride_(filterStride(layout)),
      depth_(layout.bitDepth) {}

PngRowSource::PngRowSource(const std::uint8_t* packed, int width, int firstRow, int rows,
                           const PngLayout& layout)
    : packed_(packed),
      width_(width),
      firstRow_(firstRow),
      rows_(rows),
      packer_(PngLayout{}),
      rowBytes_(packedRowBytes(layout, width)),
      stride_(filterStride(layout)),
      depth_(layout.bitDepth) {}

void PngRowSource::pack(int y, std::uint8_t* out) const {
  if (packed_) {
    std::memcpy(out, packed_ + std::size_t(y - firstRow_) * rowBytes_, rowBytes_);
    return;
  }
  const QImage& image = *image_;
  const uchar* row = image.constScanLine(y);
  switch (image.format()) {
    case QImage::Format_Indexed8:
      if (depth_ < 8) {  // indices of a small palette, packed
        const int perByte = 8 / depth_;
        std::memset(out, 0, rowBytes_);
        for (int x = 0; x < image.width(); ++x)
          out[x / perByte] |= std::uint8_t(row[x] << (8 - depth_ * (x % perByte + 1)));
        return;
      }
      [[fallthrough]];
    case QImage::Format_Mono:
    case QImage::Format_Grayscale8:
      std::memcpy(out, row, rowBytes_);
      // Bits past the last pixel are the picture's own: the file holds 0 there.
      if (image.format() == QImage::Format_Mono && image.width() % 8)
        out[rowBytes_ - 1] &= std::uint8_t(0xFF00 >> (image.width() % 8));
      return;
    case QImage::Format_Grayscale16: {
      const auto* samples = reinterpret_cast<const std::uint16_t*>(row);
      for (int x = 0; x < image.width(); ++x) {
        out[2 * x] = std::uint8_t(samples[x] >> 8);
        out[2 * x + 1] = std::uint8_t(samples[x]);
      }
      return;
    }
    default:
      packer_.pack(reinterpret_cast<const QRgb*>(row), image.width(), out);
  }
}

int rowsPerBand(std::size_t streamRowBytes, std::size_t bandBytes) {
  return int(std::clamp<std::size_t>(bandBytes / std::max<std::size_t>(streamRowBytes, 1), 1, INT_MAX));
}

int windowRows(std::size_t streamRowBytes) {
  return int(std::min<std::size_t>((kWindow + streamRowBytes - 1) / std::max<std::size_t>(streamRowBytes, 1),
                                   INT_MAX));
}

namespace {

// The filter of the normal and fast choices. Whole bytes of smooth samples gain from the adaptive
// choice per row; palette indices repeat along the row, and packed bits mostly repeat the row above.
FilterStrategy everydayFilter(const PngLayout& layout) {
  if (layout.kind != PngLayout::Kind::Palette && layout.bitDepth >= 8) return FilterStrategy::MinSum;
  return layout.bitDepth == 8 ? FilterStrategy::None : FilterStrategy::Up;
}

// The fast choice compresses each band one way, picked on a sample of its rows: run-length
// matching, which wins on fine noise over smooth colour and on runs of equal bytes, zlib's fastest
// level, or a middle level where long repeats (text, drawings) make the rows compress well. The
// normal choice tries run-length and fastest matching on the whole band, levels 6 and 7 where those
// came below 20 % of the band's bytes (skipped on fine noise), and the fast choice's pick on the same
// filtered rows where it has not tried it, so it is never larger.
const std::vector<ZlibSetting> kFastWays = {{1, Z_RLE}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}};
const std::vector<ZlibSetting> kNormalWays = {
    {1, Z_RLE}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}, {7, Z_DEFAULT_STRATEGY}};
constexpr double kNormalSlowerBelow = 0.20;

}  // namespace

BandWay everydayWay(const PngLayout& layout, PngCompression compression) {
  if (compression == PngCompression::Fast) return {.filter = everydayFilter(layout), .pickOneOf = kFastWays};
  return {.filter = everydayFilter(layout),
          .zlib = kNormalWays,
          .stopWhenNoisy = true,
          .slowerWaysBelow = kNormalSlowerBelow,
          .pickOneOf = kFastWays};
}

int everydayRowsPerBand(const PngLayout& layout, int width, std::size_t bandBytes) {
  // Packed pixels (1, 2, 4 bits) put more pixels in a band's bytes; the everyday choices cut such
  // bands at about a million pixels, so that packing them keeps every core busy.
  const int perBand = rowsPerBand(packedRowBytes(layout, width) + 1, bandBytes);
  return std::min(perBand, std::max(1, (1 << 20) / std::max(width, 1)));
}

namespace {

// The filter of row y, as the band that holds it has it.
struct BandFilters {
  const std::vector<BandWay>& ways;
  int rowsPerBand;
  FilterStrategy operator()(int y) const { return ways[std::size_t(y / rowsPerBand)].filter; }
};

}  // namespace

BandPiece zlibBand(const PngRowSource& rows, int first, int last,
                   const std::function<FilterStrategy(int)>& filterOf, const BandWay& way, bool final) {
  BandBytes band;
  filterBand(rows, first, last, filterOf, band);
  const std::uint8_t* data = band.bytes.data() + band.window;
  const std::size_t size = band.bytes.size() - band.window;
  BandPiece out;
  out.adler = adler32Of(data, size);
  out.size = size;
  bool have = false;
  const auto keep = [&](std::vector<std::uint8_t>&& piece) {
    if (!have || piece.size() < out.bytes.size()) out.bytes = std::move(piece);
    have = true;
  };
  std::size_t tried[2] = {};
  std::size_t ran = 0;  // the first ways of zlib, run
  for (std::size_t i = 0; i < way.zlib.size(); ++i) {
    if (i == 2 && way.stopWhenNoisy && double(tried[0]) < 0.92 * double(tried[1])) break;
    if (i == 2 && double(std::min(tried[0], tried[1])) >= way.slowerWaysBelow * double(size)) break;
    std::vector<std::uint8_t> piece = deflatePiece(band.bytes.data(), band.window, data, size,
                                                   way.zlib[i].level, way.zlib[i].strategy, final);
    if (i < 2) tried[i] = piece.size();
    keep(std::move(piece));
    ran = i + 1;
  }
  if (!way.pickOneOf.empty()) {
    const auto triedAlready = [&](const ZlibSetting& z) {
      for (std::size_t i = 0; i < ran; ++i)
        if (way.zlib[i].level == z.level && way.zlib[i].strategy == z.strategy) return true;
      return false;
    };
    if (!std::all_of(way.pickOneOf.begin(), way.pickOneOf.end(), triedAlready)) {
      const ZlibSetting picked = pickedWay(way.pickOneOf, data, size, band.window);
      if (!triedAlready(picked))
        keep(deflatePiece(band.bytes.data(), band.window, data, size, picked.level, picked.strategy, final));
    }
  }
  if (way.stored) keep(storedPiece(data, size, final));
  return out;
}

namespace {

// The first pass: every band's zlib ways and stored blocks, on all threads; each band's shortest piece
// goes to pieces.parts[b + 1], and the band's check value and length to sums and sizes.
void zlibPass(const PngRowSource& rows, int rowsPerBand, const std::vector<BandWay>& ways, int threads,
              ZlibPieces& pieces, std::vector<std::uint32_t>& sums, std::vector<std::size_t>& sizes) {
  const std::size_t bands = ways.size();
  const std::function<FilterStrategy(int)> filterOf = BandFilters{ways, rowsPerBand};
  forEach(bands, threads, [&](std::size_t b) {
    const int first = int(b) * rowsPerBand;
    BandPiece piece = zlibBand(rows, first, std::min(rows.height(), first + rowsPerBand), filterOf, ways[b],
                               b + 1 == bands);
    sums[b] = piece.adler;
    sizes[b] = piece.size;
    pieces.parts[b + 1] = std::move(piece.bytes);
  });
}

// libdeflate's slowest level apart, on fewer threads: its working memory is some 2 to 5 MB a call,
// which every core at once would add to the picture's. The allocator keeps what each thread freed,
// so the slow passes hand it back before they start and after each call: otherwise the peak holds
// every thread's largest buffers at once, whichever threads ran the calls.
void nearOptimalPass(const PngRowSource& rows, int rowsPerBand, const std::vector<BandWay>& ways, int threads,
                     ZlibPieces& pieces) {
  const std::size_t bands = ways.size();
  const BandFilters filterOf{ways, rowsPerBand};
  std::vector<std::size_t> nearOptimal;
  for (std::size_t b = 0; b < bands; ++b)
    if (ways[b].nearOptimal) nearOptimal.push_back(b);
  if (!nearOptimal.empty()) pelorin::giveBackFreedMemory();
  forEach(nearOptimal.size(), std::min(pelorin::threadBudget(threads), kNearOptimalCallsAtOnce),
          [&](std::size_t i) {
            const std::size_t b = nearOptimal[i];
            const int first = int(b) * rowsPerBand;
            BandBytes band;
            filterBand(rows, first, std::min(rows.height(), first + rowsPerBand), filterOf, band);
            const std::uint8_t* data = band.bytes.data() + band.window;
            const std::size_t size = band.bytes.size() - band.window;
            const bool final = b + 1 == bands;
            std::vector<std::uint8_t> piece = libdeflatePiece(data, size, final);
            pelorin::giveBackFreedMemory();
            auto& kept = pieces.parts[b + 1];
            const bool haveKept = !ways[b].zlib.empty() || ways[b].stored;
            // A band with no other way must have a piece: stored blocks where libdeflate's failed.
            if (piece.empty() && !haveKept) piece = storedPiece(data, size, final);
            if (!piece.empty() && (!haveKept || piece.size() < kept.size())) kept = std::move(piece);
          });
}

// zopfli apart, on fewer threads: its working memory is some 7 to 10 times the bytes of the part
// it works on. Neighbouring bands go in one call, which spares a flush each, but only where there
// are more than kZopfliPairsAbove of them. The rule counts bands, not threads, so the bytes are the
// same on any machine.
void zopfliPass(const PngRowSource& rows, int rowsPerBand, const std::vector<BandWay>& ways, int threads,
                ZlibPieces& pieces) {
  const std::size_t bands = ways.size();
  const BandFilters filterOf{ways, rowsPerBand};
  const auto zopfliBands = std::size_t(
      std::count_if(ways.begin(), ways.end(), [](const BandWay& w) { return w.zopfliIterations > 0; }));
  const std::size_t together = zopfliBands > kZopfliPairsAbove ? kZopfliBandsTogether : 1;
  struct Group {
    std::size_t first, last;  // bands [first, last)
  };
  std::vector<Group> groups;
  for (std::size_t b = 0; b < bands; ++b) {
    if (ways[b].zopfliIterations <= 0) continue;
    if (!groups.empty() && groups.back().last == b && b - groups.back().first < together &&
        ways[groups.back().first].zopfliIterations == ways[b].zopfliIterations)
      ++groups.back().last;
    else
      groups.push_back({b, b + 1});
  }
  if (!groups.empty()) pelorin::giveBackFreedMemory();
  const bool cached = groups.size() <= std::size_t(kZopfliCachedCallsAtOnce);
  const ZopfliMemory memory = cached ? ZopfliMemory::Cached : ZopfliMemory::Small;
  const int callsAtOnce = cached ? kZopfliCachedCallsAtOnce : kZopfliCallsAtOnce;
  forEach(groups.size(), std::min(pelorin::threadBudget(threads), callsAtOnce), [&](std::size_t i) {
    const Group g = groups[i];
    const int first = int(g.first) * rowsPerBand;
    const int last = std::min(rows.height(), int(g.last) * rowsPerBand);
    BandBytes band;
    filterBand(rows, first, last, filterOf, band);
    // One band a part: the parts then end where the filters may change.
    std::vector<std::uint8_t> piece =
        zopfliPiece(band.bytes.data(), band.window, band.bytes.size(), ways[g.first].zopfliIterations,
                    g.last == bands, std::size_t(rowsPerBand) * rows.streamRowBytes(), memory);
    pelorin::giveBackFreedMemory();
    bool mustTake = false;
    std::size_t zlibBytes = 0;
    for (std::size_t b = g.first; b < g.last; ++b) {
      mustTake = mustTake || ways[b].zlib.empty();
      zlibBytes += pieces.parts[b + 1].size();
    }
    if (!mustTake && piece.size() >= zlibBytes) return;
    for (std::size_t b = g.first; b < g.last; ++b) pieces.parts[b + 1].clear();
    pieces.parts[g.first + 1] = std::move(piece);
  });
}

}  // namespace

ZlibPieces encodeBands(const PngRowSource& rows, int rowsPerBand, const std::vector<BandWay>& ways,
                       std::uint16_t zlibHeader, int threads) {
  const std::size_t bands = ways.size();
  ZlibPieces pieces;
  pieces.parts.resize(bands + 2);
  std::vector<std::uint32_t> sums(bands);
  std::vector<std::size_t> sizes(bands);
  zlibPass(rows, rowsPerBand, ways, threads, pieces, sums, sizes);
  nearOptimalPass(rows, rowsPerBand, ways, threads, pieces);
  zopfliPass(rows, rowsPerBand, ways, threads, pieces);

  pieces.parts.front() = {std::uint8_t(zlibHeader >> 8), std::uint8_t(zlibHeader)};
  std::uint32_t adler = adler32Of(nullptr, 0);
  for (std::size_t b = 0; b < bands; ++b) adler = adler32Joined(adler, sums[b], sizes[b]);
  for (int shift = 24; shift >= 0; shift -= 8) pieces.parts.back().push_back(std::uint8_t(adler >> shift));
  return pieces;
}

ZlibSetting pickedWay(const std::vector<ZlibSetting>& ways, const std::uint8_t* data, std::size_t size,
                      std::size_t window) {
  // A slice of 16 KB for every 256 KB of the band, at most four, spread over it and each primed with
  // the rows before it: about 6 % of the band tried twice at the fastest level.
  constexpr std::size_t kSlice = 16384;
  constexpr std::size_t kMostSlices = 4;
  const std::size_t slices = std::clamp<std::size_t>(size / (16 * kSlice), 1, kMostSlices);
  const std::size_t length = std::min(size, kSlice);
  std::size_t runs = 0, full = 0, sampled = 0;
  for (std::size_t i = 0; i < slices; ++i) {
    const std::size_t at = (size - length) * (2 * i + 1) / (2 * slices);
    const std::uint8_t* slice = data + at;
    const std::size_t before = window + at;
    runs += deflatePiece(slice - before, before, slice, length, ways[0].level, ways[0].strategy, true).size();
    full += deflatePiece(slice - before, before, slice, length, ways[1].level, ways[1].strategy, true).size();
    sampled += length;
  }
  // Run-length matching is much the quicker, so it stays within 1 % of full matching (fine noise,
  // runs of equal bytes); the middle level pays where long repeats make the rows compress well.
  if (double(runs) <= 1.01 * double(full)) return ways[0];
  if (double(full) < 0.20 * double(sampled)) return ways[2];
  return ways[1];
}

std::size_t ZlibPieces::size() const {
  std::size_t total = 0;
  for (const std::vector<std::uint8_t>& part : parts) total += part.size();
  return total;
}

std::vector<std::uint8_t> ZlibPieces::joined() const {
  std::vector<std::uint8_t> out;
  out.reserve(size());
  for (const std::vector<std::uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<BandChoice> bestFiltersPerBand(const PngRowSource& rows, int rowsPerBand, int threads) {
  const std::size_t bands = std::size_t((rows.height() + rowsPerBand - 1) / rowsPerBand);
  std::vector<BandChoice> choices(bands);
  forEach(bands, threads, [&](std::size_t b) {
    const int first = int(b) * rowsPerBand;
    const int last = std::min(rows.height(), first + rowsPerBand);
    const bool final = b + 1 == bands;
    BandBytes band;
    std::size_t bestSize = SIZE_MAX, bestFull = SIZE_MAX, bestRle = SIZE_MAX;
    FilterStrategy bestFilter = FilterStrategy::MinSum;
    bool packs = false;
    for (FilterStrategy f : kAllFilterStrategies) {
      filterBand(
          rows, first, last, [f](int) { return f; }, band);
      const std::uint8_t* data = band.bytes.data() + band.window;
      const std::size_t size = band.bytes.size() - band.window;
      const std::size_t rle =
          deflatePiece(band.bytes.data(), band.window, data, size, 9, Z_RLE, final).size();
      // Fine noise: zlib's best level would search long for nothing, so its fastest stands in.
      // Not on rows that pack very well, where run-length matching also wins by far but the best
      // level finds much more.
      const std::size_t quick =
          deflatePiece(band.bytes.data(), band.window, data, size, 1, Z_DEFAULT_STRATEGY, final).size();
      const bool wellPacked = double(rle) < kWellPacked * double(size);
      // Where neither packs the rows below their bytes the slower levels find nothing either.
      const bool gains = std::min(rle, quick) < size;
      packs = packs || gains;
      // Level 6 ranks the filters as the best level does at a sixth of its time, except where long
      // matches abound.
      const std::size_t full = !gains || (double(rle) < 0.92 * double(quick) && !wellPacked)
                                   ? quick
                                   : deflatePiece(band.bytes.data(), band.window, data, size,
                                                  wellPacked ? 9 : 6, Z_DEFAULT_STRATEGY, final)
                                         .size();
      bestFull = std::min(bestFull, full);
      bestRle = std::min(bestRle, rle);
      if (std::min(full, rle) < bestSize) {
        bestSize = std::min(full, rle);
        bestFilter = f;
      }
    }
    const std::size_t bytes = band.bytes.size() - band.window;
    choices[b] = {
        .filter = bestFilter,
        .deflated = bestSize,
        .bytes = bytes,
        .noisy = double(bestRle) < 0.92 * double(bestFull) && double(bestSize) >= kWellPacked * double(bytes),
        .incompressible = !packs};
  });
  return choices;
}

}  // namespace pelorin::codec::detail
