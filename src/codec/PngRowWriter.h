// SPDX-License-Identifier: MIT
#pragma once
// The PNG encoder for pictures that come in bands of rows and are never held whole.

#include <QtGlobal>
#include <memory>

#include "codec/PngRows.h"
#include "codec/PngWriter.h"
#include "codec/RowStream.h"

class QIODevice;

namespace pelorin::codec {

// A band writer of a width x height picture in `layout` (choosePngLayout of the whole picture, see
// PngLayoutSurvey) on up to `threads` threads (0: every core): the file is byte for byte what
// writePng gives for the same picture and choice. Bands are compressed on the pool as they fill, a
// few at a time, so its memory does not grow with the height. Null for PngCompression::Smallest,
// which chooses between streams of the whole picture: that stays writePng's. Every other failure
// comes from write() or finish(): BadSettings as writePng gives it, and for a layout that RGB rows
// cannot be written in; TooLargeForFormat past PNG's 2^31 - 1 a side; NoMemory; the device's failure
// as writePng reports it; WriteFailed for more or fewer rows than the height, and for a row with a
// colour that the layout has no sample for (the picture changed since its survey).
std::unique_ptr<RowWriter> makePngRowWriter(QIODevice& device, qint64 width, qint64 height,
                                            const PngLayout& layout, PngCompression compression, int threads);

namespace detail {
struct PngBandSizes;
// makePngRowWriter with the image data cut at other sizes, for tests (writePng's detail overload
// gives the same file for the same sizes).
std::unique_ptr<RowWriter> makePngRowWriter(QIODevice& device, qint64 width, qint64 height,
                                            const PngLayout& layout, PngCompression compression, int threads,
                                            const PngBandSizes& sizes);
}  // namespace detail

}  // namespace pelorin::codec
