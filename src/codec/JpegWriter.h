// SPDX-License-Identifier: MIT
#pragma once
// The JPEG encoder of the codec library: 8-bit YCbCr, or one grey component where every pixel is
// grey, with optimised Huffman tables.

#include <QImage>
#include <QString>
#include <cstddef>
#include <memory>

#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

struct JpegOptions {
  int quality = 88;          // 1..100, libjpeg's quality scale
  bool progressive = false;  // progressive frame (SOF2) instead of baseline (SOF0)
};

// Largest width or height a JPEG file can hold.
inline constexpr int kMaxJpegSide = 65500;

// Writes the picture as JPEG (alpha is not written), grey where red, green and blue are equal in
// every pixel. BadSettings for a quality outside 1..100, TooLargeForFormat for a side over
// kMaxJpegSide; on any failure the device may hold part of a file.
Outcome writeJpeg(const QImage& image, const JpegOptions& options, QIODevice& device);

// The same file written from rows as they come (RGB32), byte for byte what writeJpeg gives for
// the picture, with `grey` what writeJpeg finds in it (true only where every pixel is grey). The
// optimised Huffman tables, and a progressive file's scans, need every block of the picture before
// the first coded byte: libjpeg holds the whole picture's coefficients (jpegCoefficientBytes),
// never the picture itself. writeJpeg's refusals and failures come from write() or finish(); so
// do more rows than `height`, and finish() before the last.
std::unique_ptr<RowWriter> makeJpegRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             const JpegOptions& options, bool grey);

// The bytes of coefficients libjpeg holds while it writes a width x height picture, whole or in
// bands: two a sample, about three a pixel in colour (chroma at half size each way), two in grey.
// Beside them it takes a few rows and its tables, some tens of bytes a column.
qint64 jpegCoefficientBytes(qint64 width, qint64 height, bool grey);

namespace detail {
// makeJpegRowWriter with libjpeg's memory held to `memory` bytes (0: no limit): for tests.
std::unique_ptr<RowWriter> makeJpegRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             const JpegOptions& options, bool grey, std::size_t memory);
}  // namespace detail

}  // namespace pelorin::codec
