// SPDX-License-Identifier: MIT
#pragma once
// Rows of a PNG image before compression: the layout a picture is written in, packing pixels into
// it and the PNG row filters. Pure byte work, shared by the PNG writer's paths.

#include <QImage>
#include <QList>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

#include "codec/LibdeflateStream.h"

namespace pelorin::codec {

// The colour type a picture is written in.
struct PngLayout {
  enum class Kind { Grey, Palette, Rgb, Rgba };
  Kind kind = Kind::Rgb;
  int bitDepth = 8;     // 1, 2, 4 or 8; 16 for grey samples written as they are (writePngSamples)
  QList<QRgb> palette;  // Palette only: every colour of the picture, in order of first appearance;
                        // with alpha (tRNS) for a picture of its own alpha
  friend bool operator==(const PngLayout&, const PngLayout&) = default;
};

// The smallest exact layout: grey when every pixel is grey and grey needs no more bits than a
// palette would (a black-and-white picture is 1-bit grey), otherwise a palette of the smallest
// depth when there are at most 256 colours, otherwise 8-bit RGB. One pass over the rows on up to
// `threads` threads (0: every core) that stops as soon as a part of them has a 257th colour.
PngLayout choosePngLayout(const QImage& image, int threads = 1);

// What choosePngLayout gives every picture of black and white pixels only, all black or all white
// too: 1-bit grey. For a mask, which holds nothing else, without a look at its pixels.
PngLayout blackAndWhitePngLayout();

namespace detail {

// Up to 256 distinct colours in order of first appearance; refuses the 257th.
class ColourSet {
 public:
  // False, and nothing added, for a 257th colour.
  bool insert(std::uint32_t rgb);
  const QList<QRgb>& colours() const { return colours_; }

 private:
  static constexpr int kSlots = 1024;
  std::array<std::uint32_t, kSlots> keys_{};
  QList<QRgb> colours_;
};

// The layout of a picture of exactly these colours, in order of first appearance.
PngLayout layoutOfColours(const QList<QRgb>& colours);

}  // namespace detail

// choosePngLayout of a picture whose rows come in order, a band at a time, without holding them:
// decided() once no row still to come can change the answer (a 257th colour, or the last row seen),
// and layout() then equals choosePngLayout of the whole picture.
class PngLayoutSurvey {
 public:
  PngLayoutSurvey(qint64 width, qint64 height);
  // The next `count` rows of RGB32 (alpha ignored), `stride` bytes apart; rows past the picture's
  // height, and any row once decided, are not looked at.
  void take(const uchar* rows, qsizetype stride, int count);
  bool decided() const { return tooMany_ || seen_ >= height_; }
  // The layout of the rows so far: choosePngLayout of the whole picture once decided.
  PngLayout layout() const;
  qint64 rowsSeen() const { return seen_; }

 private:
  qint64 width_;
  qint64 height_;
  qint64 seen_ = 0;
  bool tooMany_ = false;
  detail::ColourSet colours_;
};

namespace detail {

// Bytes of one packed row, without the filter byte.
std::size_t packedRowBytes(const PngLayout& layout, int width);
// The distance in bytes to the pixel on the left, as the filters use it (at least 1).
int filterStride(const PngLayout& layout);

// Packs rows of an RGB32 picture into the layout's samples, most significant bits first.
class RowPacker {
 public:
  explicit RowPacker(const PngLayout& layout);
  void pack(const QRgb* row, int width, std::uint8_t* out) const;
  // Whether every pixel of the row has its own sample in the layout: a colour of the palette, or a
  // grey of the depth's levels. pack writes any other as some sample of the layout.
  bool holds(const QRgb* row, int width) const;

 private:
  static constexpr int kSlots = 1024;
  int paletteIndex(std::uint32_t rgb) const;
  int foundIndex(std::uint32_t rgb) const;  // -1 for a colour not in the palette
  PngLayout::Kind kind_;
  int depth_;
  std::array<std::uint32_t, kSlots> keys_{};  // rgb | 1 << 24 when used
  std::array<std::uint8_t, kSlots> indices_{};
};

enum class FilterStrategy {
  None,      // every row type 0
  Sub,       // every row type 1
  Up,        // every row type 2
  Average,   // every row type 3
  Paeth,     // every row type 4
  MinSum,    // per row, the type with the smallest sum of absolute signed bytes
  Entropy,   // per row, the type whose bytes have the lowest entropy
  Deflated,  // per row, the type whose bytes libdeflate's fastest level packs shortest, the row alone
};
inline constexpr std::array<FilterStrategy, 8> kAllFilterStrategies = {
    FilterStrategy::None,  FilterStrategy::Sub,    FilterStrategy::Up,      FilterStrategy::Average,
    FilterStrategy::Paeth, FilterStrategy::MinSum, FilterStrategy::Entropy, FilterStrategy::Deflated};

// Turns packed rows into the PNG stream of rows, each a filter type byte and the filtered bytes.
class RowFilter {
 public:
  RowFilter(std::size_t rowBytes, int stride, FilterStrategy strategy);
  // prior is the previous packed row, or null for the first row; out takes 1 + rowBytes bytes.
  void filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out);

 private:
  void filterType(int type, const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out) const;
  std::size_t rowBytes_;
  int stride_;
  FilterStrategy strategy_;
  std::vector<std::uint8_t> zeros_;
  std::vector<std::uint8_t> trial_;
  LibdeflateCompressor compressor_;  // Deflated only
  std::vector<std::uint8_t> packed_;
};

}  // namespace detail

}  // namespace pelorin::codec
