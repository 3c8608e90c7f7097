// SPDX-License-Identifier: MIT
#pragma once
// The classifying pass of label pictures: every pixel of a picture drawn in class colours becomes
// its class number, in one pass over the rows for any number of classes. Pure: no widgets.
//
// Class k (from 1) is the k-th colour given. A pixel belongs to a class when each of its red, green
// and blue differs from the class colour by at most the tolerance (0: exactly); where it is within
// the tolerance of several, the nearest wins, nearest by the largest of the three differences, and
// of equally near ones the earlier. A pixel of no class is given the number for no class (0 unless
// asked otherwise). The RGB32 top byte is not looked at.

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PackedColor.h"

namespace pelorin {

inline constexpr int kMaxClasses = 65535;

// The rule above for one pixel, plainly, by a loop over the classes: the reference for the pass.
int nearestClass(const std::vector<PackedColor>& colours, int tolerance, QRgb pixel);

// The classes as the pass looks them up: a table indexed by the pixel's colour bits, so that a pixel
// costs one look-up whatever the number of classes. With a tolerance a colour's class is worked out
// the first time the colour is met and kept. One lookup may serve several passes at once.
class ClassLookup {
 public:
  // colours: at most kMaxClasses packed colours (any more are ignored); tolerance 0..255 (clamped).
  // The table takes 32 MB of address space (64 MB past 32767 classes with a tolerance), of which
  // only the pages of colours met are used.
  ClassLookup(const std::vector<PackedColor>& colours, int tolerance);
  ~ClassLookup();
  ClassLookup(const ClassLookup&) = delete;
  ClassLookup& operator=(const ClassLookup&) = delete;

  bool valid() const { return table_ != nullptr; }  // false: the table's memory could not be had
  int count() const { return int(colours_.size()); }
  int tolerance() const { return tolerance_; }
  const std::vector<PackedColor>& colours() const { return colours_; }

  // The class number of one RGB32 pixel, 0 for none.
  int classOf(QRgb pixel) const;

  // Rows of n pixels into class numbers; pixels of no class get `unmatched`.
  void classifyRow(const QRgb* in, std::uint8_t* out, qsizetype n, std::uint8_t unmatched) const;
  void classifyRow(const QRgb* in, std::uint16_t* out, qsizetype n, std::uint16_t unmatched) const;

 private:
  std::uint32_t settle(std::uint32_t colourBits) const;
  std::size_t tableBytes() const { return (std::size_t(1) << 24) * (wideEntries_ ? 4 : 2); }
  template <typename E>
  E* entries() const {
    return static_cast<E*>(table_);
  }
  template <typename T, typename E>
  void classifyRowAs(const QRgb* in, T* out, qsizetype n, T unmatched) const;
  template <typename T, typename E>
  void lookUpRow(const QRgb* in, T* out, qsizetype n, T unmatched) const;
  void findReaches();

  std::vector<PackedColor> colours_;
  std::vector<std::uint32_t> rgb_;  // the class colours as RGB32 colour bits
  int tolerance_ = 0;
  // Per colour bits: the class, with a tolerance or'ed with known_ once worked out (0: not yet).
  // Two bytes an entry where the class and the mark fit in them, four otherwise.
  void* table_ = nullptr;
  bool wideEntries_ = false;
  std::uint32_t known_ = 0;
  std::uint32_t valueMask_ = 0xFFFF;
  // With a tolerance: the classes whose range reaches into each cell of the colour cube, and those
  // that reach into so many cells that they are looked at for every colour.
  std::vector<std::vector<std::uint16_t>> cells_;
  std::vector<std::uint16_t> wide_;
  // With a tolerance, per class: how far from its colour every pixel is sure to be of that class and
  // no other (nearer than any other class can be), -1 where not even its own colour is (another
  // class of that colour, or not worked out). Runs of pixels near one class colour take its class
  // from a compare with that colour, without a look-up.
  std::vector<std::int16_t> reach_;
  // And how far it is sure to be of that class or of its nearest other one, rival_, whichever is
  // nearer: where a class close by leaves the reach above small, runs are compared with both.
  std::vector<std::int16_t> rivalReach_;
  std::vector<std::uint16_t> rival_;
  // With a tolerance, per cell of the colour cube 8 levels a side: a class (from 1) whose reach
  // touches it, 0 for none; a run's first four pixels tried against it before they are looked up.
  std::vector<std::uint16_t> hint_;
};

// The class map of a picture: one sample a pixel holding its class number (or `unmatched`), 8 bits
// where every number fits (Format_Grayscale8), 16 bits otherwise (Format_Grayscale16).
bool classMapIs16Bit(int classes, int unmatched);

// Classifies a Format_RGB32 picture into map, made anew of its size in the format that
// classMapIs16Bit asks for, rows split over up to `threads` cores (0: all). False, with map null,
// when src is not Format_RGB32, is empty, or memory is short.
bool classifyPicture(const QImage& src, const ClassLookup& lookup, int unmatched, QImage& map,
                     int threads = 0);

// How many pixels of the map hold each value 0..values-1 (larger values are not counted).
std::vector<std::int64_t> countClassValues(const QImage& map, int values, int threads = 0);

// The mask of one value of a class map: a Format_Mono picture of the map's size with the colour
// table black, white, black (0) where the map holds `value` and white elsewhere; the bits after
// the last pixel of each row are 0. Null for a map of another format or when memory is short.
QImage maskOfValue(const QImage& map, int value, int threads = 0);

// The other way: a Format_RGB32 picture of a class map's size where every value v with a colour
// (v in 1..colours.size()) has the colour of class v, and every other value `others`.
QImage colourClassMap(const QImage& map, const std::vector<PackedColor>& colours, QRgb others,
                      int threads = 0);

}  // namespace pelorin
