// SPDX-License-Identifier: MIT
#pragma once
// The PNG image data made in bands of rows on all cores and joined into one zlib stream. Each band
// is filtered and compressed on its own, primed with the 32 KB of filtered rows before it, so the
// joined stream loses little to one made in a single pass. Band boundaries follow from the picture
// alone, so the bytes never depend on the thread count.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec/PngRows.h"
#include "codec/PngWriter.h"

namespace pelorin::codec::detail {

// Rows of a picture in a layout, packed and filtered on demand, from any thread.
class PngRowSource {
 public:
  PngRowSource(const QImage& image, const PngLayout& layout);
  // Rows packed already, packedRowBytes(layout, width) apart: the picture's rows from firstRow on
  // (a band, with the rows before it that its window needs).
  PngRowSource(const std::uint8_t* packed, int width, int firstRow, int rows, const PngLayout& layout);
  int width() const { return width_; }
  // One past the last row held.
  int height() const { return firstRow_ + rows_; }
  std::size_t rowBytes() const { return rowBytes_; }
  // Bytes of the rows in the stream, each with its filter type byte.
  std::size_t streamRowBytes() const { return rowBytes_ + 1; }
  // Appends the filtered rows first..last-1 to out, row y filtered with filterOf(y).
  template <typename FilterOf>
  void filterRows(int first, int last, FilterOf filterOf, std::vector<std::uint8_t>& out) const;

 private:
  void pack(int y, std::uint8_t* out) const;
  const QImage* image_ = nullptr;
  const std::uint8_t* packed_ = nullptr;
  int width_;
  int firstRow_;
  int rows_;
  RowPacker packer_;
  std::size_t rowBytes_;
  int stride_;
  int depth_;
};

// Bytes of filtered rows that one band holds at most (at least one row): large enough that each
// band's fresh code tables cost little, small enough that a big picture keeps every core busy.
inline constexpr std::size_t kBandBytes = 1 << 20;
int rowsPerBand(std::size_t streamRowBytes, std::size_t bandBytes = kBandBytes);

// The most bytes of the zlib stream one image data chunk holds (but for the smallest file).
inline constexpr std::size_t kChunkBytes = 1 << 20;

// The sizes the image data is cut at; smaller ones only in tests, where a small picture then
// crosses many band and chunk edges.
struct PngBandSizes {
  std::size_t bandBytes = kBandBytes;
  std::size_t chunkBytes = kChunkBytes;
};

// Rows before a band whose filtered bytes fill the 32 KB window that primes it.
int windowRows(std::size_t streamRowBytes);

// zlib header bytes (deflate, 32 KB window) with the level field of each kind of stream.
inline constexpr std::uint16_t kHeaderDefault = 0x789C;
inline constexpr std::uint16_t kHeaderBest = 0x78DA;

// One zlib setting a band may be compressed with.
struct ZlibSetting {
  int level;
  int strategy;
};

// How one band is made: its rows' filter, and the ways tried on it (the shortest is kept).
struct BandWay {
  FilterStrategy filter = FilterStrategy::MinSum;
  std::vector<ZlibSetting> zlib = {};
  int zopfliIterations = 0;  // 0: no zopfli
  // The first way being run-length matching and the second full matching at the same level: stop
  // there when the first is 8 % shorter. That is fine noise (as in photographs), where the slower
  // levels' longer searches cost much and find nothing.
  bool stopWhenNoisy = false;
  // The ways after the first two only where the shorter of those came below this share of the
  // band's bytes: the slower levels' longer searches are cheap and gain most on well compressible
  // rows, and cost much for a few percent on noisy ones.
  double slowerWaysBelow = 1.0;
  // Three ways (run-length, full matching, a middle level) of which a sample of the band picks one
  // (see pickedWay); tried after zlib's unless zlib already holds it, alone when zlib is empty.
  std::vector<ZlibSetting> pickOneOf = {};
  // Stored blocks of the largest size tried too: on incompressible rows zlib's own stored blocks
  // come smaller and its flush adds an empty one.
  bool stored = false;
  // libdeflate's slowest level tried too (see libdeflatePiece).
  bool nearOptimal = false;
};

// The one of ways (run-length, full matching, a middle level) that a few slices of the band's rows
// favour: run-length matching unless full matching at the same level is clearly shorter there, the
// middle level only where that is well compressible. data - window.. data: the rows before the band.
ZlibSetting pickedWay(const std::vector<ZlibSetting>& ways, const std::uint8_t* data, std::size_t size,
                      std::size_t window);

// The normal and fast choices make every band the same way, and cut the bands at the same rows.
BandWay everydayWay(const PngLayout& layout, PngCompression compression);
int everydayRowsPerBand(const PngLayout& layout, int width, std::size_t bandBytes);

// One band's part of the stream, the check value and length of its filtered rows beside it.
struct BandPiece {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 0;
  std::size_t size = 0;
};

// Rows [first, last) of rows filtered (row y with filterOf(y), the window's rows before first too)
// and compressed in the shortest of way's zlib ways and stored blocks; final: the stream's last
// band. Throws std::bad_alloc.
BandPiece zlibBand(const PngRowSource& rows, int first, int last,
                   const std::function<FilterStrategy(int)>& filterOf, const BandWay& way, bool final);

// A zlib stream in pieces, in order: the header, each band, the check value. Each piece ends on a
// byte boundary, so the stream is the pieces one after another.
struct ZlibPieces {
  std::vector<std::vector<std::uint8_t>> parts;
  std::size_t size() const;
  std::vector<std::uint8_t> joined() const;
};

// zopfli takes up to kZopfliBandsTogether neighbouring bands in one call where more than
// kZopfliPairsAbove bands go to zopfli. It runs at most kZopfliCallsAtOnce calls at once, whatever
// the thread count, in some 7 to 10 MB each, or, where there are no more calls than
// kZopfliCachedCallsAtOnce, that many with zopfli's match cache, some 35 MB each (see zopfliPiece):
// the same bytes either way, in about the same memory.
inline constexpr std::size_t kZopfliBandsTogether = 2;
inline constexpr int kZopfliCallsAtOnce = 12;
inline constexpr std::size_t kZopfliPairsAbove = 2 * std::size_t(kZopfliCallsAtOnce);
inline constexpr int kZopfliCachedCallsAtOnce = 3;
// libdeflate's slowest level runs at most this many calls at once (see encodeBands).
inline constexpr int kNearOptimalCallsAtOnce = 12;

// The zlib stream of the whole picture, band b made as ways[b] (ways.size() == number of bands).
// zlibHeader: the stream's two header bytes. Throws std::bad_alloc.
ZlibPieces encodeBands(const PngRowSource& rows, int rowsPerBand, const std::vector<BandWay>& ways,
                       std::uint16_t zlibHeader, int threads);

// The filter for each band that gives the shortest zlib stream at the best level, that stream's
// length beside the band's, whether the band is fine noise (run-length matching already beats
// full matching by far, so the slower levels and zopfli find nothing more), and whether it does not
// compress at all (neither run-length nor fastest matching packs it below its bytes under any
// filter, so no slower way is tried on it and stored blocks are all that is left).
struct BandChoice {
  FilterStrategy filter;
  std::size_t deflated;
  std::size_t bytes;
  bool noisy;
  bool incompressible = false;
};
std::vector<BandChoice> bestFiltersPerBand(const PngRowSource& rows, int rowsPerBand, int threads);

// ---- implementation of the template ----

template <typename FilterOf>
void PngRowSource::filterRows(int first, int last, FilterOf filterOf, std::vector<std::uint8_t>& out) const {
  if (first >= last) return;
  std::vector<std::uint8_t> packed(2 * rowBytes_);
  std::uint8_t* prior = packed.data();
  std::uint8_t* row = packed.data() + rowBytes_;
  if (first > 0) pack(first - 1, prior);
  const std::size_t start = out.size();
  out.resize(start + std::size_t(last - first) * (rowBytes_ + 1));
  std::uint8_t* dest = out.data() + start;
  FilterStrategy current = filterOf(first);
  RowFilter filter(rowBytes_, stride_, current);
  for (int y = first; y < last; ++y) {
    const FilterStrategy wanted = filterOf(y);
    if (wanted != current) {
      current = wanted;
      filter = RowFilter(rowBytes_, stride_, current);
    }
    pack(y, row);
    filter.filter(row, y > 0 ? prior : nullptr, dest);
    dest += rowBytes_ + 1;
    std::swap(row, prior);
  }
}

}  // namespace pelorin::codec::detail
