#pragma once
// BMP, JPEG and GIF after our structure checks (16-bit BMP decoded here, the rest through Qt's
// readers; readPicture reads GIF with GifReader instead); BMP out through BmpWriter.
#include <QImage>

#include "codec/PictureFormat.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Decodes a BMP, JPEG or GIF (format, as sniffed) from the device's start. On Ok or Incomplete
// *picture is set (Format_RGB32, over white), otherwise left alone.
// - The first frame of an animated GIF; transparency as it looks over white; the file's own
//   colour values (no orientation or colour-profile transform); CMYK JPEG in its true colours.
// - TooLarge: over kMaxPixels (GIF: the screen or the first frame), before any pixel is decoded;
//   Corrupt: a JPEG of more than kMaxJpegScans scans, or data the reader rejects; Truncated: a BMP
//   that is cut short; NoMemory: memory that cannot be had.
// - Incomplete: a JPEG or GIF that is cut short; the missing part is grey (JPEG) or black (GIF).
Outcome LoadPicture(QIODevice& device, PictureFormat format, QImage* picture);

// Writes the picture as a BMP file whose bytes depend on the pixels alone.
Outcome SavePicture(const QImage& picture, QIODevice& device);

}  // namespace pelorin::codec
