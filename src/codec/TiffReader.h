// SPDX-License-Identifier: MIT
#pragma once
// TIFF on libtiff: the first page, as it looks over white, in the file's own colour values.
// Strips and tiles; no compression, LZW, Deflate, PackBits, JPEG and the other schemes libtiff is
// built with; 1, 2, 4, 8 and 16 bits a sample; grey, RGB, palette, YCbCr, CMYK, with or without
// alpha; BigTIFF; either byte order.
// - 16-bit samples become 8 bits by rounding (v x 255 / 65535), as PNG's do.
// - Alpha, associated or not, is flattened over white by the one rule (OverWhite.h).
// - CMYK becomes RGB by the JPEG reader's rule for plain CMYK: R = (255 - C) x (255 - K) / 255,
//   rounded.
// - The orientation tag, as EXIF orientation elsewhere, is ignored: rows come as stored.
// - Private tags (GeoTIFF and the like) are ignored; libtiff's own messages are never printed.
#include <QImage>
#include <QtGlobal>

#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// What the first directory claims, before any pixel memory is taken.
struct TiffHeader {
  qint64 width = 0;
  qint64 height = 0;
  bool severalPages = false;  // a further page follows (reduced-size copies do not count)
  // Held beside the rows while decoding: libtiff's one strip or tile, as stored and decoded, and a
  // band reader's row of tiles.
  qint64 decoderBytes = 0;
};

// Reads the header and first directory from the device's start. Ok with *header set; Corrupt or
// Truncated when there is no readable directory; TooLarge past kMaxPixels, with *header set too.
Outcome probeTiff(QIODevice& device, TiffHeader* header);

struct TiffRead {
  bool severalPages = false;  // the file has pages after the one read
};

// Decodes the first page of a TIFF from the device's start. On Ok or Incomplete *picture is set
// (Format_RGB32, or with keepAlpha Format_ARGB32 with the file's own alpha), otherwise left alone.
// - TooLarge past kMaxPixels, before any pixel memory is taken; NoMemory.
// - Unsupported: a kind libtiff cannot turn into colours (32-bit or floating-point samples, 16-bit
//   CMYK, an unknown compression), with "TIFF" as the detail.
// - Incomplete: a strip or tile that could not be read or decoded (a cut or damaged file, a
//   decoder's warning); what follows it stays black. Truncated: the first one already.
// - Corrupt: no directory, or one without the fields a picture needs.
Outcome readTiff(QIODevice& device, QImage* picture, TiffRead* about = nullptr, bool keepAlpha = false);

// Rows a band reader hands on at once: about this many bytes of them, or one row of tiles (or of
// a strip of subsampled YCbCr) when that is more.
inline constexpr qint64 kTiffBandBytes = qint64(1) << 20;

// The first page in bands of rows, top to bottom: the pixels and outcome readTiff gives (keepAlpha
// false), in the memory of a band beside libtiff's own buffer of one strip or tile (its samples as
// stored, decoded): a page stored as one strip holds all of them there. Strips are decoded in
// order and tiles a row of them at a time. TooLarge past limits, before any memory for rows is
// taken (libtiff's sides go up to 2^32 - 1). *severalPages, when given, is set on Ok and
// Incomplete. An outcome other than Ok from the target is returned as it is.
Outcome readTiffRows(QIODevice& device, RowTarget& target, const RowLimits& limits,
                     bool* severalPages = nullptr);

namespace detail {
// With bands of bandRows rows (0: kTiffBandBytes), for tests of every band edge.
Outcome readTiffRows(QIODevice& device, RowTarget& target, const RowLimits& limits, bool* severalPages,
                     int bandRows);
}  // namespace detail

}  // namespace pelorin::codec
