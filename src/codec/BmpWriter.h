// SPDX-License-Identifier: MIT
#pragma once
// BMP out: 24-bit, uncompressed, bottom-up rows, 3780 dots per metre, streamed row by row from the
// picture without a copy of it.
#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Writes the picture as a BMP whose bytes depend on the pixels alone: the same bytes Qt's BMP
// writer gives for the picture as Format_RGB32 at 3780 dots per metre. WriteFailed when the device
// refuses a write; TooLarge for a picture whose file would pass the format's 4 GiB.
Outcome writeBmp(const QImage& picture, QIODevice& device);

}  // namespace pelorin::codec
