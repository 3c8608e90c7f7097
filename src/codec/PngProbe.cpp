// SPDX-License-Identifier: MIT
#include "codec/PngProbe.h"

#include <QIODevice>
#include <cstring>

#include "codec/PngFormat.h"

namespace pelorin::codec {

// Fills a zeroed 24-byte header, then takes signature and size from fixed offsets; after a good
// signature the size is set even when hasHeader stays false.
PngProbe probePng(QIODevice& device) {
  PngProbe probe;
  unsigned char header[24] = {};
  qint64 have = 0;
  while (have < qint64(sizeof header)) {
    const qint64 n = device.read(reinterpret_cast<char*>(header) + have, qint64(sizeof header) - have);
    // A short read just loops again; end of data and a read error both stop here.
    if (n <= 0) break;
    have += n;
  }
  if (!png::isSignature(header)) return probe;
  probe.isPng = true;
  // The width at offset 16 and the height at offset 20, the first byte the highest.
  const auto be32 = [&](int at) { return png::bigEndian32(header + at); };
  probe.width = be32(16);
  probe.height = be32(20);
  constexpr quint32 kIhdrLength = 13;
  constexpr quint32 kLargestSide = 0x7FFFFFFF;
  // The byte count matters: a file cut after 23 bytes, its height bytes 0, 0, 1, would otherwise
  // pass as 256 high.
  probe.hasHeader = have == qint64(sizeof header) && be32(8) == kIhdrLength &&
                    std::memcmp(header + 12, "IHDR", 4) == 0 && probe.width >= 1 &&
                    probe.width <= kLargestSide && probe.height >= 1 && probe.height <= kLargestSide;
  return probe;
}

}  // namespace pelorin::codec
