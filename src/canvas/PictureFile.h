#pragma once
// The picture loader and saver of the canvases: BMP, JPEG and GIF in, BMP out.

#include <QImage>
#include <QString>

#include "codec/CodecLimits.h"

class QFile;
class QIODevice;

namespace pelorin {

struct LoadedPicture {
  QImage picture;           // Format_RGB32; null for the empty path
  QString error;            // why the file could not be read (Japanese), empty on success
  bool incomplete = false;  // the file was cut short and the decoder filled in the rest
  bool ok() const { return error.isEmpty(); }
};

// Reads a BMP, JPEG or GIF file, recognised by its content, never its name. Anything else, PNG
// included, is an error. The empty path gives the empty picture.
// - The first frame of an animated GIF; transparency as it looks over white; the file's own
//   colour values (no orientation or colour-profile transform); CMYK JPEG in its true colours.
// - Refused with an error: over codec::kMaxPixels pixels (GIF: the screen or the first frame),
//   a JPEG of more than codec::kMaxJpegScans scans, memory that cannot be had, a corrupt file,
//   and a BMP that is cut short.
// - A JPEG or GIF that is cut short loads with incomplete set: the missing part is grey (JPEG) or
//   black (GIF).
LoadedPicture LoadPicture(const QString& path);

// Opens a picture file for reading; returns why it cannot be read (Japanese), empty on success.
QString openPictureFile(QFile& file);

// Writes the picture as BMP; on failure returns false and sets *error.
bool SavePicture(const QImage& picture, QIODevice& device, QString* error);

}  // namespace pelorin
