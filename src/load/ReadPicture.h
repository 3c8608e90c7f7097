// SPDX-License-Identifier: MIT
#pragma once
// The one way a picture file is read, for the window's open and drop and for the batch command alike.
#include <QImage>
#include <QString>

#include "codec/PictureFormat.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin {

struct PictureRead {
  QImage picture;  // Format_RGB32, opaque, over white; null unless outcome.ok()
  codec::Outcome outcome;
  codec::PictureFormat format = codec::PictureFormat::Unknown;  // as sniffed
};

// Reads a BMP, JPEG, GIF or PNG file, recognised by its content, never its name. Only a regular
// file is opened, and never in a way that could wait. Refused (picture null): the empty path, a
// file that cannot be opened, is empty, is no picture of these formats, is corrupt, is over
// codec::kMaxPixels pixels or needs memory that cannot be had, and a PNG or BMP that is cut short.
// A JPEG or GIF that is cut short or damaged loads as Incomplete.
PictureRead readPicture(const QString& path);

// The same from an open, seekable device positioned at its start.
PictureRead readPicture(QIODevice& device);

// What reading a picture will take, told by the same readers from the headers alone.
struct PictureNeed {
  bool known = false;  // the headers were read and the picture lies within codec::kMaxPixels
  qint64 width = 0;    // BMP, PNG, JPEG: the picture; GIF: the logical screen
  qint64 height = 0;
  qint64 decoderBytes = 0;  // held beside the picture: a progressive JPEG's coefficients, a GIF frame's row
};

// Reads no pixels, allocates nothing by what the file claims, and leaves the device where it was.
PictureNeed probePicture(QIODevice& device);

}  // namespace pelorin
