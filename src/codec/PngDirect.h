#pragma once
// The PNG reader's direct way through the files most pictures are: not interlaced, 8 bits a
// sample (grey, RGB, palette, grey with alpha, RGBA), or grey or palette at 1, 2 or 4 bits. It
// reads the chunks itself, checks every CRC, inflates the image data in one call and gives the
// very picture libpng's way gives. Large pictures whose data is packed densely (under 8 to 1, as
// photographs are) gain nothing this way and are left to libpng too. Any other file, and any file with the
// least thing odd about it (a checksum, a chunk out of place, data of another length), it leaves to libpng,
// which reads or refuses it as it always has; so statuses and messages stay libpng's.

#include <QImage>

class QIODevice;

namespace pelorin::codec::detail {

// Reads the picture from a seekable device positioned just after the signature. True with
// *picture set as Format_RGB32 over white; false when the file is not one for this way, with
// *picture untouched and the device anywhere.
bool readPngDirect(QIODevice& device, QImage* picture);

}  // namespace pelorin::codec::detail
