// SPDX-License-Identifier: MIT
#include "codec/PngProbe.h"

#include <QIODevice>
#include <cstring>

namespace pelorin::codec {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

PngProbe probePng(QIODevice& device) {
  PngProbe probe;
  unsigned char header[24] = {};
  qint64 have = 0;
  while (have < qint64(sizeof header)) {
    const qint64 n = device.read(reinterpret_cast<char*>(header) + have, qint64(sizeof header) - have);
    if (n <= 0) break;
    have += n;
  }
  for (int i = 0; i < 8; ++i)
    if (header[i] != kSignature[i]) return probe;
  probe.isPng = true;
  // The width at offset 16 and the height at offset 20, the first byte the highest.
  auto be32 = [&](int at) {
    return quint32(header[at]) << 24 | quint32(header[at + 1]) << 16 | quint32(header[at + 2]) << 8 |
           quint32(header[at + 3]);
  };
  probe.width = be32(16);
  probe.height = be32(20);
  constexpr quint32 kIhdrLength = 13;
  constexpr quint32 kLargestSide = 0x7FFFFFFF;
  probe.hasHeader = have == qint64(sizeof header) && be32(8) == kIhdrLength &&
                    std::memcmp(header + 12, "IHDR", 4) == 0 && probe.width >= 1 &&
                    probe.width <= kLargestSide && probe.height >= 1 && probe.height <= kLargestSide;
  return probe;
}

}  // namespace pelorin::codec
