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

qint64 rowBytes(qint64 width) { return (width * 24 + 31) / 32 * 4; }

// The file's header; TooLarge for a picture whose file would pass 4 GiB.
Outcome writeHeader(QIODevice& device, qint64 width, qint64 height) {
  const qint64 stride = rowBytes(width);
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
  return {};
}

// BGR, no alpha, each row padded to four bytes.
void packRow(const QRgb* pixels, qint64 width, uchar* out) {
  for (qint64 x = 0; x < width; ++x) {
    *out++ = uchar(qBlue(pixels[x]));
    *out++ = uchar(qGreen(pixels[x]));
    *out++ = uchar(qRed(pixels[x]));
  }
}

class BmpRowWriter : public RowWriter {
 public:
  BmpRowWriter(QIODevice& device, qint64 width, qint64 height)
      : device_(device), width_(width), height_(height), stride_(rowBytes(width)) {}
  Outcome write(const uchar* rows, qsizetype stride, int count) override {
    if (next_ == 0) {
      if (Outcome header = writeHeader(device_, width_, height_); !header.ok()) return header;
    }
    if (count <= 0 || next_ + count > height_) return {Status::WriteFailed};
    // The band's rows lie bottom-up in one run of the file, its last row first.
    band_.assign(std::size_t(stride_) * std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
      packRow(reinterpret_cast<const QRgb*>(rows + i * stride), width_,
              band_.data() + std::size_t(stride_) * std::size_t(count - 1 - i));
    const qint64 at = kHeaderBytes + (height_ - next_ - count) * stride_;
    if (!device_.seek(at) || device_.write(reinterpret_cast<const char*>(band_.data()),
                                           qint64(band_.size())) != qint64(band_.size()))
      return {Status::WriteFailed, ReasonDetail{device_.errorString()}};
    next_ += count;
    return {};
  }
  Outcome finish() override { return next_ == height_ ? Outcome{} : Outcome{Status::WriteFailed}; }

 private:
  QIODevice& device_;
  qint64 width_;
  qint64 height_;
  qint64 stride_;
  qint64 next_ = 0;
  std::vector<uchar> band_;
};

}  // namespace

Outcome writeBmp(const QImage& picture, QIODevice& device) {
  if (picture.isNull()) return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  const qint64 width = picture.width();
  const qint64 height = picture.height();
  const qint64 stride = rowBytes(width);
  if (Outcome header = writeHeader(device, width, height); !header.ok()) return header;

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
    packRow(pixels, width, row.data());
    if (device.write(reinterpret_cast<const char*>(row.data()), stride) != stride)
      return {Status::WriteFailed, ReasonDetail{device.errorString()}};
  }
  return {};
}

std::unique_ptr<RowWriter> makeBmpRowWriter(QIODevice& device, qint64 width, qint64 height) {
  return std::make_unique<BmpRowWriter>(device, width, height);
}

}  // namespace pelorin::codec
