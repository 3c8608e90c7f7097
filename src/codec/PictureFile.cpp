// SPDX-License-Identifier: MIT
#include "codec/PictureFile.h"

#include <QImageReader>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

#include "codec/BmpFormat.h"
#include "codec/BmpReader.h"
#include "codec/BmpWriter.h"
#include "codec/CodecLimits.h"
#include "codec/PictureProbe.h"
#include "codec/RowStream.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

// QImageReader's own limit, in megabytes, from ours: enough for kMaxPixels at 4 bytes a pixel.
constexpr int kAllocationLimitMb = int(kMaxPixels * 4 / (1024 * 1024));

SizeDetail sizeDetail(qint64 width, qint64 height) { return {width, height}; }

// Checks what the headers claim before a pixel is decoded; wholeLimit: against kMaxPixels too.
Outcome checkStructure(QIODevice& device, const RowLimits& limits, bool wholeLimit) {
  const PictureStructure s = probeBmp(device);
  if (!s.parsed) return {Status::Corrupt, {}};
  if (s.width == 0 || s.height == 0) return {Status::Corrupt, SizeDetail{}};
  if ((wholeLimit && !withinPixelLimit(s.width, s.height)) || s.width > limits.maxWidth ||
      s.height > limits.maxHeight || s.width * s.height > limits.maxPixels)
    return {Status::TooLarge, sizeDetail(s.width, s.height)};
  if (!s.complete) return {Status::Truncated, {}};
  return {};
}

Outcome checkStructure(QIODevice& device) {
  return checkStructure(device, {kMaxPixels, kMaxPixels, kMaxPixels}, true);
}

// Qt's reader leaves the pixels it does not reach as its memory held them: those a run-length
// coded file skips (a delta, a line or the bitmap ended early), and the rows it finds no data for
// (a palette read on into the rows). Handed a picture of the size and format it decodes into, it
// decodes into that one: such pixels are then colour 0, the same on every read.
struct Canvas {
  QImage picture;
  bool runLength = false;
};

Canvas qtCanvas(QIODevice& device) {
  const QByteArray head = device.peek(bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes);
  if (head.size() < bmp::kFileHeaderBytes + bmp::kCoreHeaderBytes) return {};
  const uchar* d = reinterpret_cast<const uchar*>(head.constData());
  const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
  qint64 width = 0;
  qint64 height = 0;
  int bitCount = 0;
  quint32 compression = bmp::kRgb;
  // The header sizes Qt's reader reads as Windows ones; any other as OS/2 1.x.
  if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
    if (head.size() < bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes) return {};
    width = qint32(qFromLittleEndian<quint32>(d + 18));
    height = std::llabs(qint32(qFromLittleEndian<quint32>(d + 22)));
    bitCount = qFromLittleEndian<quint16>(d + 28);
    compression = qFromLittleEndian<quint32>(d + 30);
  } else {
    width = qint16(qFromLittleEndian<quint16>(d + 18));
    height = std::llabs(qint16(qFromLittleEndian<quint16>(d + 20)));
    bitCount = qFromLittleEndian<quint16>(d + 24);
  }
  if (!withinPixelLimit(width, height)) return {};
  const QImage::Format format = bitCount == 1                    ? QImage::Format_Mono
                                : bitCount == 4 || bitCount == 8 ? QImage::Format_Indexed8
                                                                 : QImage::Format_RGB32;
  Canvas canvas;
  canvas.picture = QImage(int(width), int(height), format);
  if (canvas.picture.isNull()) return {};
  canvas.picture.fill(0);
  canvas.runLength =
      (compression == bmp::kRle8 && bitCount == 8) || (compression == bmp::kRle4 && bitCount == 4);
  return canvas;
}

// A device's bytes, then zero bytes: where Qt's reader runs past the end of a run-length stream
// that its codes do not end as they claim, it would take bytes it never read; zeros read as
// ends of lines, so the picture ends there.
class ZeroTail : public QIODevice {
 public:
  ZeroTail(QIODevice& device, qint64 zeros) : device_(device), end_(device.size()), size_(end_ + zeros) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 pos) override {
    if (!QIODevice::seek(pos) || !device_.seek(qMin(pos, end_))) return false;
    at_ = pos;
    return true;
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    qint64 n = 0;
    if (at_ < end_) {
      n = device_.read(data, qMin(most, end_ - at_));
      if (n < 0) return -1;
    }
    if (at_ + n >= end_) {
      const qint64 zeros = qBound<qint64>(0, qMin(most - n, size_ - (at_ + n)), most);
      std::memset(data + n, 0, std::size_t(zeros));
      n += zeros;
    }
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& device_;
  qint64 end_;
  qint64 size_;
  qint64 at_ = 0;
};

}  // namespace

Outcome LoadPicture(QIODevice& device, PictureFormat format, QImage* picture) {
  if (format != PictureFormat::Bmp) return {Status::NotPicture, {}};
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  if (Outcome checked = checkStructure(device); !checked.ok()) return checked;
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  if (isBmpDirectColour(device)) return readBmpDirectColour(device, picture);

  // Set once, so that loads on several threads do not race on Qt's global.
  static const bool limitSet = (QImageReader::setAllocationLimit(kAllocationLimitMb), true);
  Q_UNUSED(limitSet);
  Canvas canvas = qtCanvas(device);
  QImage image = std::move(canvas.picture);
  // Two zeros end a row, and an absolute run takes at most 255 bytes.
  ZeroTail padded(device, canvas.runLength ? 2 * qint64(image.height()) + 512 : 0);
  QImageReader reader(canvas.runLength ? static_cast<QIODevice*>(&padded) : &device, "bmp");
  reader.setAutoTransform(false);
  const QSize claimed = reader.size();
  if (claimed.isValid() && !withinPixelLimit(claimed.width(), claimed.height()))
    return {Status::TooLarge, sizeDetail(claimed.width(), claimed.height())};
  if (!reader.read(&image))
    return {reader.error() == QImageReader::InvalidDataError ? Status::Corrupt : Status::ReadFailed, {}};
  if (!withinPixelLimit(image.width(), image.height()))
    return {Status::TooLarge, sizeDetail(image.width(), image.height())};
  if (image.format() == QImage::Format_RGB32) {
    // Qt's BMP reader can leave other bits than 0xFF in RGB32's unused top byte (bit fields with an
    // alpha mask), which every pass and writer here relies on. The picture is ours alone: no copy.
    const qsizetype width = image.width();
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (qsizetype x = 0; x < width; ++x) row[x] |= 0xFF000000u;
    }
  }
  QImage flat = flattenOverWhite(std::move(image));
  if (flat.isNull()) return {Status::NoMemory, {}};
  *picture = std::move(flat);
  return {};
}

Outcome readBmpRows(QIODevice& device, RowTarget& target, const RowLimits& limits) {
  return detail::readBmpRows(device, target, limits, 0);
}

namespace detail {

Outcome readBmpRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows) {
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  // The other kinds are read whole, within the whole picture's limit.
  const bool inBands = isBmpReadInBands(device);
  if (Outcome checked = checkStructure(device, limits, !inBands); !checked.ok()) return checked;
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  if (inBands) return readBmpBands(device, target, limits, bandRows);
  QImage picture;
  if (Outcome read = LoadPicture(device, PictureFormat::Bmp, &picture); !read.ok()) return read;
  if (Outcome started = target.start(picture.width(), picture.height()); started.status != Status::Ok)
    return started;
  const int height = picture.height();
  if (bandRows <= 0)
    bandRows = int(qBound<qint64>(1, (qint64(1) << 20) / picture.bytesPerLine(), qint64(height)));
  for (int y = 0; y < height; y += bandRows) {
    Outcome taken = target.take(picture.scanLine(y), picture.bytesPerLine(), qMin(bandRows, height - y));
    if (taken.status != Status::Ok) return taken;
  }
  return {};
}

}  // namespace detail

Outcome SavePicture(const QImage& picture, QIODevice& device) { return writeBmp(picture, device); }

}  // namespace pelorin::codec
