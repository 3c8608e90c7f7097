// SPDX-License-Identifier: MIT
#pragma once
// BMP after our structure checks (16- and 32-bit BMP decoded here, the rest through Qt's reader); BMP out
// through BmpWriter. JPEG and GIF have readers of their own (JpegReader.h, GifReader.h).
#include <QImage>

#include "codec/PictureFormat.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Decodes a BMP or GIF (format, as sniffed) from the device's start; any other format is
// NotPicture. On Ok or Incomplete *picture is set (Format_RGB32, over white), otherwise left alone.
// - The first frame of an animated GIF; transparency as it looks over white; the file's own
//   colour values.
// - TooLarge: over kMaxPixels (GIF: the screen or the first frame), before any pixel is decoded;
//   Corrupt: data the reader rejects; Truncated: a BMP that is cut short; NoMemory: memory that
//   cannot be had.
// - Incomplete: a GIF that is cut short; the missing part is black.
Outcome LoadPicture(QIODevice& device, PictureFormat format, QImage* picture);

// Writes the picture as a BMP file whose bytes depend on the pixels alone.
Outcome SavePicture(const QImage& picture, QIODevice& device);

}  // namespace pelorin::codec
