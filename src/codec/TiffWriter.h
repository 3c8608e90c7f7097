// SPDX-License-Identifier: MIT
#pragma once
// The TIFF encoder of the codec library: lossless, Deflate with the horizontal predictor, one
// directory. A picture of black and white only is written as 1 bit a pixel (0 black), as the PNG
// writer does; any other opaque picture as 8-bit RGB; a picture with alpha (Format_ARGB32, any
// pixel not opaque) as 8-bit RGB with unassociated alpha. Strips are compressed on all cores, and
// the bytes never depend on the thread count.

#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Writes the picture (Format_RGB32 or Format_ARGB32). The file is made in memory and written to the
// device at once, so that the device need not seek. BadSettings for an empty picture; NoMemory;
// the device's failure as WriteFailed and the like.
Outcome writeTiff(const QImage& image, QIODevice& device, int threads = 0);

}  // namespace pelorin::codec
