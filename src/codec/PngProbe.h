// SPDX-License-Identifier: MIT
#pragma once
// The PNG probe: the signature tested byte by byte, then the picture's size from the header chunk,
// which must come first and be IHDR.

#include <QtGlobal>

class QIODevice;

namespace pelorin::codec {

struct PngProbe {
  bool isPng = false;  // the first eight bytes are the PNG signature
  quint32 width = 0;   // the header's whole 4-byte width and height, most significant first;
  quint32 height = 0;  // bytes past the end of a short file count as 0
  // The first chunk is a whole 13-byte IHDR whose width and height are both 1..2^31-1, as PNG
  // allows: only then do width and height say what the file holds.
  bool hasHeader = false;
};

// Reads at most the first 24 bytes from the device's current position.
PngProbe probePng(QIODevice& device);

}  // namespace pelorin::codec
