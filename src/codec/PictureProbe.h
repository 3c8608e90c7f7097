// SPDX-License-Identifier: MIT
#pragma once
// Structure checks of BMP and GIF files, run before their pixels are decoded: the size the
// headers claim, the work they ask for, and whether the file holds all the data they promise.
// They read the device from its current position to as far as they need, never decode pixels and
// never allocate by what the file claims.

#include <QtGlobal>

class QIODevice;

namespace pelorin::codec {

struct PictureStructure {
  bool parsed = false;  // the headers up to the pixel data were found
  qint64 width = 0;     // as the headers claim; GIF: the logical screen
  qint64 height = 0;
  qint64 frameWidth = 0;  // GIF: the first frame as its descriptor claims
  qint64 frameHeight = 0;
  bool complete = false;  // the data reaches the end that the format marks
};

// GIF: complete when the first frame's image data ends with its terminator.
PictureStructure probeGif(QIODevice& device);
// BMP: complete when the file holds every row, or, run-length coded, the end-of-bitmap code.
PictureStructure probeBmp(QIODevice& device);

}  // namespace pelorin::codec
