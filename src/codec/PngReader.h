// SPDX-License-Identifier: MIT
#pragma once
// The PNG reader of the codec library, on libpng, with a faster way of its own for the common
// files that gives exactly the same pictures (PngDirect.h). It reads every colour type and bit depth,
// palettes with transparency and interlaced files, and gives the whole picture 1:1 as
// Format_RGB32 the way it looks over white. 16-bit channels are reduced to 8 bits as
// v x 255 / 65535 rounded; no gamma, colour-profile or other transform changes a value.
// A picture over kMaxPixels, or with a row over kMaxPngRowPixels (both in CodecLimits.h), is refused
// after the header, before any pixel memory is taken; ancillary chunks are skipped unread, so no text
// chunk is ever inflated. IHDR must be the first chunk. Reading stops when the last row is whole: the
// rest of the chunk that holds it is only checked against its CRC, and nothing after it is read, so
// neither extra data at the end of the stream nor any later chunk costs time.

#include <QImage>
#include <QString>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

class RowTarget;
struct RowLimits;

// Decodes the whole PNG file at path. On success (Status::Ok) *picture is set; otherwise it is
// untouched and the outcome's detail names a size or limit where there is one: "W x H" for
// TooLarge, the widest row in pixels for RowTooLarge.
Outcome DCReadPNG(const QString& path, QImage* picture);

// The same from a readable device positioned at the signature.
Outcome readPng(QIODevice& device, QImage* picture);

// The same pixels and outcome in bands of rows handed to target, top to bottom, never the whole
// picture at once but for an interlaced one, which is decoded whole first (within kMaxPixels). A
// picture past limits is TooLarge before any memory for rows is taken; a row over
// kMaxPngRowPixels is RowTooLarge as above.
Outcome readPngRows(QIODevice& device, RowTarget& target, const RowLimits& limits);

namespace detail {
// readPng through libpng alone, never the direct way (PngDirect.h): the reference that way is
// held to, for tests and the fuzzer.
Outcome readPngWithLibpng(QIODevice& device, QImage* picture);
// readPngRows in bands of bandRows rows (0: about a megabyte of them).
Outcome readPngRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows);
}  // namespace detail

}  // namespace pelorin::codec
