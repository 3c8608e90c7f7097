// SPDX-License-Identifier: MIT
#pragma once
// BMP out: 24-bit, uncompressed, bottom-up rows, 3780 dots per metre, streamed row by row from the
// picture without a copy of it.
#include <QImage>

#include <memory>

#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Writes the picture as a BMP whose bytes depend on the pixels alone: the same bytes Qt's BMP
// writer gives for the picture as Format_RGB32 at 3780 dots per metre. WriteFailed when the device
// refuses a write; TooLarge for a picture whose file would pass the format's 4 GiB.
Outcome writeBmp(const QImage& picture, QIODevice& device);

// The same file from the picture's rows as they come, top to bottom: each band goes to its place
// near the end of the file, which the device must be able to seek to (a file). TooLarge for a
// picture whose file would pass 4 GiB, from the first write(); the device's failure as
// WriteFailed.
std::unique_ptr<RowWriter> makeBmpRowWriter(QIODevice& device, qint64 width, qint64 height);

}  // namespace pelorin::codec
