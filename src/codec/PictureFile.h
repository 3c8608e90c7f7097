// SPDX-License-Identifier: MIT
#pragma once
// BMP after our structure checks (16- and 32-bit BMP decoded here, the rest through Qt's reader); BMP out
// through BmpWriter. JPEG and GIF have readers of their own (JpegReader.h, GifReader.h).
#include <QImage>

#include "codec/PictureFormat.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

class RowTarget;
struct RowLimits;

// Decodes a BMP (format, as sniffed) from the device's start; any other format is NotPicture (GIF
// has a reader of its own). On Ok *picture is set (Format_RGB32, over white), otherwise left alone.
// - Transparency as it looks over white; the file's own colour values.
// - TooLarge: over kMaxPixels, before any pixel is decoded; Corrupt: data the reader rejects;
//   Truncated: a file that is cut short; NoMemory: memory that cannot be had.
Outcome LoadPicture(QIODevice& device, PictureFormat format, QImage* picture);

// The same BMP's rows in bands handed to target top to bottom, the same pixels and outcome, from a
// seekable device: uncompressed files (1, 4, 8, 16, 24, 32 bits a pixel) a band at a time, read
// by seeking (a bottom-up file's bands from its end backwards), within limits; the other kinds
// (run-length coding, OS/2 headers and other odd ones) are read whole, within kMaxPixels too, and
// handed on in bands. Past the limits TooLarge before the target starts.
Outcome readBmpRows(QIODevice& device, RowTarget& target, const RowLimits& limits);

namespace detail {
// readBmpRows in bands of bandRows rows (0: about a megabyte of them).
Outcome readBmpRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows);
}  // namespace detail

// Writes the picture as a BMP file whose bytes depend on the pixels alone.
Outcome SavePicture(const QImage& picture, QIODevice& device);

}  // namespace pelorin::codec
