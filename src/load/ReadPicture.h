// SPDX-License-Identifier: MIT
#pragma once
// The one way a picture file is read, for the window's open and drop and for the batch command alike.
#include <QImage>
#include <QString>

#include "codec/CodecLimits.h"
#include "codec/PictureFormat.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin {

struct PictureRead {
  QImage picture;  // Format_RGB32, opaque, over white (keepAlpha: see readPicture); null unless outcome.ok()
  codec::Outcome outcome;
  codec::PictureFormat format = codec::PictureFormat::Unknown;  // as sniffed
  bool severalFrames = false;  // a TIFF's pages, an animated GIF's or WebP's frames: only the first was read
};

// Reads a BMP, JPEG, GIF, PNG, TIFF or WebP file, recognised by its content, never its name. Only
// a regular file is opened, and never in a way that could wait. Refused (picture null): the empty
// path, a file that cannot be opened, is empty, is no picture of these formats, is corrupt, is over
// codec::kMaxPixels pixels or needs memory that cannot be had, and a PNG or BMP that is cut short.
// A JPEG, GIF, TIFF or WebP that is cut short or damaged loads as Incomplete.
// keepAlpha: a TIFF, WebP, PNG or GIF with alpha comes as Format_ARGB32 (not premultiplied) with
// its own alpha and colours (a PNG or GIF only when it was read whole); others as without it.
PictureRead readPicture(const QString& path, bool keepAlpha = false);

// The same from an open, seekable device positioned at its start.
PictureRead readPicture(QIODevice& device, bool keepAlpha = false);

// What reading a picture will take, told by the same readers from the headers alone.
struct PictureNeed {
  bool claimed = false;  // the headers were read: width and height are what they claim
  bool known = false;    // claimed, and the picture lies within codec::kMaxPixels
  qint64 width = 0;      // GIF: the logical screen; an animated WebP: its canvas; others: the picture
  qint64 height = 0;
  qint64 decoderBytes = 0;  // held beside the picture: a progressive JPEG's coefficients, a GIF frame's row,
                            // a TIFF's strip or tile
};

// Reads no pixels, allocates nothing by what the file claims, and leaves the device where it was.
PictureNeed probePicture(QIODevice& device);

// The most bytes a file of a picture of this many pixels can take in any format read here (16 bytes
// a pixel, TIFF's widest samples, and room for headers and metadata).
qint64 largestPictureFile(qint64 pixels);

// Reads a picture file from a stream that cannot seek (standard input) into *bytes, in pieces. It
// stops as soon as the headers show what reading the bytes would refuse at once: no picture of these
// formats (Ok: the reader then says so), a picture over maxPixels (TooLarge, SizeDetail); and when
// the bytes pass largestPictureFile() of the picture the headers claim, or of maxPixels before they
// are known (TooLarge, LimitDetail::Of::StreamBytes). ReadFailed with the device's reason.
codec::Outcome readPictureStream(QIODevice& stream, QByteArray* bytes, qint64 maxPixels = codec::kMaxPixels);

}  // namespace pelorin
