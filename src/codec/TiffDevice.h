// SPDX-License-Identifier: MIT
#pragma once
// libtiff over a QIODevice, with the library's messages collected instead of printed. Shared by
// the TIFF reader and writer.
#include <tiffio.h>

#include <QString>
#include <memory>

class QIODevice;

namespace pelorin::codec::tiff {

// What libtiff said about one file. Messages are counted apart before and after `decoding` is set,
// so that a reader can tell a damaged picture from a directory with tags it does not know.
struct Messages {
  int errors = 0;
  int warnings = 0;
  int decodeErrors = 0;    // errors once decoding was set
  int decodeWarnings = 0;  // warnings once decoding was set
  bool decoding = false;
  QString first;  // the first error, for the detail of a refusal
  // Once set, reads find nothing, so that libtiff stops at the next strip or tile it reads.
  bool stopReading = false;
  QIODevice* device = nullptr;  // set by open
};

struct Closer {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using File = std::unique_ptr<TIFF, Closer>;

// Largest block libtiff may allocate at once for one file (a strip, a tile, a decoder's table).
inline constexpr tmsize_t kMaxSingleAllocation = tmsize_t(2) << 30;

// Opens the device, read from or written to from its current contents (mode "r", or "w" and the
// like), through libtiff. Null when libtiff refuses; messages then holds why. The device and
// messages must outlive the file.
File open(QIODevice& device, const char* mode, Messages& messages);

}  // namespace pelorin::codec::tiff
