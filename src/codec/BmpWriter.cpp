// SPDX-License-Identifier: MIT
#include "codec/BmpWriter.h"

#include <QIODevice>
#include <QtEndian>
#include <vector>

namespace pelorin::codec {

namespace {

// 96 dots per inch: the picture's own density differs with where it came from.
constexpr quint32 kDotsPerMetre = 3780;
constexpr quint32 kHeaderBytes = 14 + 40;
// Rows converted at a time from a picture not already in 32-bit RGB.
constexpr int kBandRows = 64;

void put16(uchar*& at, quint16 v) {
  qToLittleEndian(v, at);
  at += 2;
}
void put32(uchar*& at, quint32 v) {
  qToLittleEndian(v, at);
  at += 4;
}

}  // namespace

Outcome writeBmp(const QImage& picture, QIODevice& device) {
  if (picture.isNull()) return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  const qint64 width = picture.width();
  const qint64 height = picture.height();
  const qint64 stride = (width * 24 + 31) / 32 * 4;
  const qint64 imageBytes = stride * height;
  if (kHeaderBytes + imageBytes > 0xFFFFFFFFLL) return {Status::TooLarge, SizeDetail{width, height}};

  uchar header[kHeaderBytes];
  uchar* at = header;
  *at++ = 'B';
  *at++ = 'M';
  put32(at, quint32(kHeaderBytes + imageBytes));
  put32(at, 0);  // reserved
  put32(at, kHeaderBytes);
  put32(at, 40);
  put32(at, quint32(width));
  put32(at, quint32(height));
  put16(at, 1);   // planes
  put16(at, 24);  // bits a pixel
  put32(at, 0);   // BI_RGB
  put32(at, quint32(imageBytes));
  put32(at, kDotsPerMetre);
  put32(at, kDotsPerMetre);
  put32(at, 0);  // colours used
  put32(at, 0);  // colours important
  if (device.write(reinterpret_cast<const char*>(header), kHeaderBytes) != kHeaderBytes)
    return {Status::WriteFailed, ReasonDetail{device.errorString()}};

  const bool direct = picture.format() == QImage::Format_RGB32;
  std::vector<uchar> row(std::size_t(stride), 0);
  QImage band;
  int bandTop = -1;
  for (int y = int(height) - 1; y >= 0; --y) {
    const QRgb* pixels;
    if (direct) {
      pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    } else {
      // Qt's own conversion, a band at a time, so that other formats give what they gave before.
      if (bandTop < 0 || y < bandTop) {
        bandTop = qMax(0, y - kBandRows + 1);
        band = picture.copy(0, bandTop, int(width), y - bandTop + 1).convertToFormat(QImage::Format_RGB32);
        if (band.isNull()) return {Status::NoMemory, {}};
      }
      pixels = reinterpret_cast<const QRgb*>(band.constScanLine(y - bandTop));
    }
    uchar* out = row.data();
    for (qint64 x = 0; x < width; ++x) {
      *out++ = uchar(qBlue(pixels[x]));
      *out++ = uchar(qGreen(pixels[x]));
      *out++ = uchar(qRed(pixels[x]));
    }
    if (device.write(reinterpret_cast<const char*>(row.data()), stride) != stride)
      return {Status::WriteFailed, ReasonDetail{device.errorString()}};
  }
  return {};
}

}  // namespace pelorin::codec
