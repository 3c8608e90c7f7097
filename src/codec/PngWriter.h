// SPDX-License-Identifier: MIT
#pragma once
// The PNG encoder of the codec library. Always lossless: the file holds the picture's red, green
// and blue values exactly (alpha is not written), in the smallest exact colour type.

#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Every choice compresses bands of rows on all cores and gives the same bytes whatever the thread count.
enum class PngCompression : std::uint8_t {
  Normal = 0,    // a middle zlib level with adaptive row filters; never larger than Fast
  Fast = 1,      // one zlib way per band, picked on a sample: faster than Normal, at most about a
                 // third larger
  Smallest = 2,  // each band's best filter, zlib's best level and zopfli; never larger than Normal,
                 // very slow (seconds on all cores for a large picture)
};

// The colour type a picture is written in.
struct PngLayout {
  enum class Kind { Grey, Palette, Rgb };
  Kind kind = Kind::Rgb;
  int bitDepth = 8;     // 1, 2, 4 or 8
  QList<QRgb> palette;  // Palette only: every colour of the picture, in order of first appearance
  friend bool operator==(const PngLayout&, const PngLayout&) = default;
};

// The smallest exact layout: grey when every pixel is grey and grey needs no more bits than a
// palette would (a black-and-white picture is 1-bit grey), otherwise a palette of the smallest
// depth when there are at most 256 colours, otherwise 8-bit RGB. One pass over the rows on up to
// `threads` threads (0: every core) that stops as soon as a part of them has a 257th colour.
PngLayout choosePngLayout(const QImage& image, int threads = 1);

// Writes the picture as PNG on up to `threads` threads (0: every core); the bytes never depend on
// the thread count. BadSettings for a choice outside 0..2; on any failure the device may hold part
// of a file.
Outcome writePng(const QImage& image, PngCompression compression, QIODevice& device, int threads = 0);

}  // namespace pelorin::codec
