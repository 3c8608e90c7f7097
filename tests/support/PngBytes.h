// SPDX-License-Identifier: MIT
#pragma once
// Small PNG files made byte by byte, for the cases no suite holds: any header, any rows, cut
// anywhere.

#include <zlib.h>

#include <QByteArray>
#include <QtEndian>
#include <ostream>

#include "codec/Status.h"

namespace pelorin::codec {
// Statuses by number in test messages.
inline void PrintTo(Status status, std::ostream* out) { *out << "Status " << int(status); }
}  // namespace pelorin::codec

namespace pelorin::test {

inline QByteArray be32(quint32 v) {
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}

// length, type, data, CRC of type and data
inline QByteArray pngChunk(const char* type, const QByteArray& data) {
  QByteArray typed = QByteArray(type, 4) + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
  return be32(quint32(data.size())) + typed + be32(quint32(crc));
}

inline QByteArray pngSignature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

inline QByteArray ihdr(quint32 width, quint32 height, int depth, int colorType, int interlace = 0) {
  QByteArray d = be32(width) + be32(height);
  d += char(depth);
  d += char(colorType);
  d += char(0);
  d += char(0);
  d += char(interlace);
  return pngChunk("IHDR", d);
}

inline QByteArray zlibOf(const QByteArray& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            uLong(raw.size()), 6);
  out.resize(qsizetype(size));
  return out;
}

// A deflate stream of data with zlib's settings: windowBits negative for raw deflate, 8..15 for a
// zlib stream with that window.
inline QByteArray deflateWith(const QByteArray& data, int level, int windowBits, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy);
  QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

// A whole non-interlaced PNG; raw holds the filtered rows, each with its filter byte.
inline QByteArray pngFile(quint32 width, quint32 height, int depth, int colorType, const QByteArray& raw,
                          const QByteArray& chunksBeforeData = QByteArray()) {
  return pngSignature() + ihdr(width, height, depth, colorType) + chunksBeforeData +
         pngChunk("IDAT", zlibOf(raw)) + pngChunk("IEND", QByteArray());
}

// Rows of 16-bit samples, most significant byte first, filter 0.
inline QByteArray rows16(int width, int height, int channels, auto sample) {
  QByteArray raw;
  for (int y = 0; y < height; ++y) {
    raw += char(0);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const quint16 v = quint16(sample(x, y, c));
        raw += char(v >> 8);
        raw += char(v & 0xFF);
      }
  }
  return raw;
}

}  // namespace pelorin::test
