// SPDX-License-Identifier: MIT
#pragma once
// The PNG encoder of the codec library. Always lossless: the file holds the picture's red, green
// and blue values exactly (alpha only through writePngWithAlpha), in the smallest exact colour type.

#include <QImage>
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

// Writes the picture as PNG on up to `threads` threads (0: every core); the bytes never depend on
// the thread count. BadSettings for a choice outside 0..2; on any failure the device may hold part
// of a file.
Outcome writePng(const QImage& image, PngCompression compression, QIODevice& device, int threads = 0);

// writePng for a Format_ARGB32 picture whose alpha is kept: with any pixel not opaque, a palette
// with tRNS where its colours (alpha included) are 256 or fewer, in the fewest bits that hold the
// indices, else 8-bit RGBA; a wholly opaque picture as writePng writes it.
Outcome writePngWithAlpha(const QImage& image, PngCompression compression, QIODevice& device,
                          int threads = 0);

// Writes a picture whose samples are already those of a PNG colour type, sample for sample, the
// same way as writePng: Format_Mono with the colour table black, white as 1-bit grey (0 black),
// Format_Indexed8 as an 8-bit palette of its colour table (at most 256 colours, and every index
// with one), Format_Grayscale8 and Format_Grayscale16 as 8- and 16-bit grey. BadSettings for any
// other picture, and for an index past the colour table.
Outcome writePngSamples(const QImage& image, PngCompression compression, QIODevice& device, int threads = 0);

namespace detail {
struct PngBandSizes;
// writePng with the image data cut at other sizes (PngBands.h), for tests.
Outcome writePng(const QImage& image, PngCompression compression, QIODevice& device, int threads,
                 const PngBandSizes& sizes);
}  // namespace detail

}  // namespace pelorin::codec
