// SPDX-License-Identifier: MIT
#pragma once
// PNG files whose samples are numbers rather than colours, as class maps are: the palette index or
// grey level of every pixel exactly as the file holds it, with no palette looked up, no depth
// scaled and no transparency laid over anything. The same limits as the PNG reader: a picture over
// kMaxPixels is refused after the header, before any pixel memory is taken.

#include <QImage>
#include <QString>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Reads the samples of a palette or grey PNG: Format_Grayscale8 for palettes and grey of up to
// 8 bits (1-, 2- and 4-bit values kept as they are, not widened), Format_Grayscale16 for 16-bit
// grey. Unsupported for a file of colour or grey-and-alpha pixels; NotPicture for no PNG; otherwise
// the statuses of the PNG reader. *samples is set only on success.
Outcome readPngSamples(QIODevice& device, QImage* samples);

// The same from a file, opened as only a regular file is, without blocking.
Outcome readPngSamples(const QString& path, QImage* samples);

}  // namespace pelorin::codec
