#pragma once
// The picture loader and saver of the canvases: BMP, JPEG and GIF in, BMP out.

#include <QImage>
#include <QString>

class QIODevice;

namespace pelorin {

struct LoadedPicture {
  QImage picture;      // Format_RGB32; null for the empty path
  QString error;       // why the file could not be read, empty on success
  bool incomplete = false;  // the decoder filled in a truncated file
  bool ok() const { return error.isEmpty(); }
};

// Reads a BMP, JPEG or GIF file, recognised by its content, never its name. Anything else, PNG
// included, is an error. The empty path gives the empty picture.
LoadedPicture LoadPicture(const QString& path);

// Writes the picture as BMP; on failure returns false and sets *error.
bool SavePicture(const QImage& picture, QIODevice& device, QString* error);

}  // namespace pelorin
