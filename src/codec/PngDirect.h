// SPDX-License-Identifier: MIT
#pragma once
// The PNG reader's direct way through the files most pictures are: not interlaced, 8 bits a
// sample (grey, RGB, palette, grey with alpha, RGBA), or grey or palette at 1, 2 or 4 bits. It
// reads the chunks itself, checks every CRC, inflates the image data under zlib's rules as it
// reads it and unfilters and converts the rows band by band, so beside the picture it holds a
// band of rows, never all of them. Large pictures whose data is packed densely (under 8 to 1, as
// photographs are) gain nothing this way and are left to libpng. Any other file, and any file
// with the least thing odd about it (a checksum, a chunk out of place, data of another length,
// more after the last row), it leaves to libpng, which reads or refuses it; so statuses stay
// libpng's.

#include <QImage>
#include <cstdint>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {
class RowTarget;
struct RowLimits;
}  // namespace pelorin::codec

namespace pelorin::codec::detail {

// Most image data (IDAT bytes) read before a picture whose filtered rows take filteredBytes in
// rows rows must be whole: deflate's worst case (stored blocks, or fixed codes at 9 bits a byte)
// plus room for an encoder that ends every row with a flush, and a little for tiny pictures.
// More than that is refused.
constexpr std::uint64_t maxImageDataBytes(std::uint64_t filteredBytes, std::uint64_t rows) {
  return filteredBytes + filteredBytes / 8 + 16 * rows + 65536;
}

// Reads the picture from a seekable device positioned just after the signature. True with
// *picture set as Format_RGB32 over white; false when the file is not one for this way, with
// *picture untouched and the device anywhere.
bool readPngDirect(QIODevice& device, QImage* picture);

struct DirectRows {
  bool read = false;  // every row was handed on
  Outcome outcome;    // not Ok: what the target answered when it stopped the reading
};

// The same in bands of bandRows rows (0: about a megabyte of them), each handed to target once converted,
// for a picture within limits. Not read and Ok: the file is not one for this way, and rows may
// have been handed on before that was found (they are the rows libpng's way gives).
DirectRows readPngDirectRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows);

}  // namespace pelorin::codec::detail
