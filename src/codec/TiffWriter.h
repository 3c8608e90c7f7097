// SPDX-License-Identifier: MIT
#pragma once
// The TIFF encoder of the codec library: lossless, Deflate with the horizontal predictor, one
// directory. A picture of black and white only is written as 1 bit a pixel (0 black), as the PNG
// writer does; any other opaque picture as 8-bit RGB; a picture with alpha (Format_ARGB32, any
// pixel not opaque) as 8-bit RGB with unassociated alpha. Strips are compressed on all cores, and
// the bytes never depend on the thread count.

#include <QImage>
#include <memory>

#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Writes the picture (Format_RGB32 or Format_ARGB32). Classic TIFF, or BigTIFF where the strips
// could pass classic TIFF's 4 GB however badly they compress (never within kMaxPixels). The file is made in
// memory and written to the device at once, so that the device need not seek. BadSettings for an empty
// picture; NoMemory; the device's failure as WriteFailed and the like.
Outcome writeTiff(const QImage& image, QIODevice& device, int threads = 0);

// The file writeTiff gives, byte for byte, for an opaque picture whose rows come in bands: 1 bit a
// pixel when the caller knows the picture to be black and white only, else 8-bit RGB. Strips are
// compressed on the pool as their rows arrive, a few for each thread at a time, and written to the
// device, which must be empty and seek (libtiff goes back to fill in the header). A
// picture with no rows, or rows more or fewer than height, is BadSettings; NoMemory; the device's
// failure as WriteFailed and the like.
std::unique_ptr<RowWriter> makeTiffRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             bool blackAndWhite, int threads);

namespace detail {
// Whether a picture of this size and kind is written as BigTIFF.
bool tiffNeedsBigTiff(qint64 width, qint64 height, bool blackAndWhite, bool alpha);
// The band writer making BigTIFF whatever the picture's size, as it does past 4 GB.
std::unique_ptr<RowWriter> makeBigTiffRowWriter(QIODevice& device, qint64 width, qint64 height,
                                                bool blackAndWhite);
}  // namespace detail

}  // namespace pelorin::codec
