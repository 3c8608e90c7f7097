#pragma once
// The PNG reader of the codec library, on libpng, with a faster way of its own for the common
// files that gives exactly the same pictures (PngDirect.h). It reads every colour type and bit depth,
// palettes with transparency and interlaced files, and gives the whole picture 1:1 as
// Format_RGB32 the way it looks over white. 16-bit channels are reduced to 8 bits as
// v x 255 / 65535 rounded; no gamma, colour-profile or other transform changes a value.
// A picture over kMaxPixels is refused after the header, before any pixel memory is taken;
// ancillary chunks are skipped unread, so no text chunk is ever inflated.

#include <QImage>
#include <QString>

class QIODevice;

namespace pelorin::codec {

enum PngStatus : int {
  kPngOk = 0,
  kPngCannotOpen,  // missing, a folder, not readable
  kPngReadFailed,  // the device failed while reading
  kPngNotPng,      // the signature differs
  kPngTooLarge,    // over kMaxPixels
  kPngNoMemory,    // memory for the picture or the decoder cannot be had
  kPngTruncated,   // the file ends before the picture and its end chunk do
  kPngCorrupt,     // anything else the decoder rejects: bad chunk, checksum, data, header
};

// The reason for a status in Japanese, for a message that names the file.
QString pngStatusText(int status);

// Decodes the whole PNG file at path. Returns kPngOk (0) with *picture set, or another
// PngStatus with *picture untouched and *error (if given) holding the reason.
int DCReadPNG(const QString& path, QImage* picture, QString* error = nullptr);

// The same from a readable device positioned at the signature.
int readPng(QIODevice& device, QImage* picture, QString* error = nullptr);

namespace detail {
// readPng through libpng alone, never the direct way (PngDirect.h): the reference that way is
// held to, for tests and the fuzzer.
int readPngWithLibpng(QIODevice& device, QImage* picture, QString* error = nullptr);
}  // namespace detail

}  // namespace pelorin::codec
