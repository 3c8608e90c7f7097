// SPDX-License-Identifier: MIT
#include "codec/PictureFile.h"

#include <QImageReader>

#include "codec/BmpReader.h"
#include "codec/BmpWriter.h"
#include "codec/CodecLimits.h"
#include "codec/PictureProbe.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

// QImageReader's own limit, in megabytes, from ours: enough for kMaxPixels at 4 bytes a pixel.
constexpr int kAllocationLimitMb = int(kMaxPixels * 4 / (1024 * 1024));

SizeDetail sizeDetail(qint64 width, qint64 height) { return {width, height}; }

// Checks what the headers claim before a pixel is decoded.
Outcome checkStructure(QIODevice& device) {
  const PictureStructure s = probeBmp(device);
  if (!s.parsed) return {Status::Corrupt, {}};
  if (s.width == 0 || s.height == 0) return {Status::Corrupt, SizeDetail{}};
  if (!withinPixelLimit(s.width, s.height)) return {Status::TooLarge, sizeDetail(s.width, s.height)};
  if (!s.complete) return {Status::Truncated, {}};
  return {};
}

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
  QImageReader reader(&device, "bmp");
  reader.setAutoTransform(false);
  const QSize claimed = reader.size();
  if (claimed.isValid() && !withinPixelLimit(claimed.width(), claimed.height()))
    return {Status::TooLarge, sizeDetail(claimed.width(), claimed.height())};
  QImage image;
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

Outcome SavePicture(const QImage& picture, QIODevice& device) { return writeBmp(picture, device); }

}  // namespace pelorin::codec
