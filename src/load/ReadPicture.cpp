// SPDX-License-Identifier: MIT
#include "load/ReadPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstring>
#include <vector>

#include "codec/FileAccess.h"
#include "codec/GifReader.h"
#include "codec/JpegReader.h"
#include "codec/PictureFile.h"
#include "codec/PictureProbe.h"
#include "codec/PngProbe.h"
#include "codec/PngReader.h"
#include "codec/TiffReader.h"
#include "codec/WebpReader.h"
#include "core/OverWhite.h"

namespace pelorin {

namespace {

using codec::PictureFormat;
using codec::Status;

// Turns a path or an open device into a decoded picture, choosing the decoder by the first bytes
// of the content. The path form of readPicture opens the file and passes it to the device form,
// which sniffs, decodes and, when a PNG's or GIF's alpha is wanted, decodes once more through
// withOwnAlpha. probePicture takes just the size and the decoder's memory need from the headers.
// readPictureStream calls it while bytes are still arriving, to refuse a picture that is too large
// or to set the byte limit and reserve room.
PictureRead refused(codec::Outcome outcome, PictureFormat format = PictureFormat::Unknown) {
  PictureRead read;
  read.outcome = std::move(outcome);
  read.format = format;
  return read;
}

// Our PNG and GIF readers lay alpha over white as they decode. For a picture's own alpha the
// platform's reader decodes the file again once ours has read it whole, and its picture is taken
// only when it looks over white exactly as ours: the colours matched stay the same either way.
QImage withOwnAlpha(QIODevice& device, PictureFormat format, const QImage& flat) {
  // The first decode has moved the device, so it is rewound. Each early return here gives a null
  // image, on which readPicture keeps the flat picture it already has.
  if (!device.seek(0)) return {};
  QImageReader reader(&device, format == PictureFormat::Png ? "png" : "gif");
  reader.setAutoTransform(false);
  QImage own;
  if (!reader.read(&own) || !own.hasAlphaChannel()) return {};
  own.convertTo(QImage::Format_ARGB32);
  // The sizes must agree before the rows are compared, since the loop below walks flat by shown's
  // height and width.
  if (own.format() != QImage::Format_ARGB32 || own.size() != flat.size()) return {};
  // Pixel by pixel: QImage's own comparison also weighs what the file says of its colour space.
  const QImage shown = flattenOverWhite(own);
  if (shown.isNull()) return {};
  // A single step of difference drops the whole picture: black at alpha 128 flattens to 127, at
  // alpha 127 to 128.
  for (int y = 0; y < shown.height(); ++y)
    if (std::memcmp(shown.constScanLine(y), flat.constScanLine(y), std::size_t(shown.width()) * 4) != 0)
      return {};
  // own still has its alpha: flattenOverWhite was given a shared copy, which detached when its
  // rows were written.
  return own;
}

}  // namespace

PictureRead readPicture(QIODevice& device, bool keepAlpha) {
  // The device must be able to seek; QIODevice::seek fails on a sequential one, which ends here as
  // ReadFailed.
  if (!device.seek(0)) return refused({Status::ReadFailed});
  const QByteArray head = device.peek(codec::kSniffBytes);
  // peek gives no bytes both at the end of the data and on an error; atEnd tells the two apart.
  if (head.isEmpty()) return refused({device.atEnd() ? Status::Truncated : Status::ReadFailed});
  QString otherName;
  const PictureFormat format = codec::sniffPictureFormat(head, &otherName);
  if (format == PictureFormat::Unknown) return refused({Status::NotPicture});
  if (format == PictureFormat::Other)
    return refused({Status::Unsupported, codec::FormatDetail{otherName}}, format);

  PictureRead read;
  read.format = format;
  QImage picture;
  // TIFF and WebP readers take keepAlpha themselves. PNG and GIF come out flat here and get their
  // alpha after the switch; the other formats ignore it.
  switch (format) {
    case PictureFormat::Png:
      read.outcome = codec::readPng(device, &picture);
      break;
    case PictureFormat::Jpeg:
      read.outcome = codec::readJpeg(device, &picture);
      break;
    case PictureFormat::Gif:
      read.outcome = codec::readGif(device, &picture, &read.severalFrames);
      break;
    case PictureFormat::Tiff: {
      codec::TiffRead about;
      read.outcome = codec::readTiff(device, &picture, &about, keepAlpha);
      read.severalFrames = about.severalPages;
      break;
    }
    case PictureFormat::Webp: {
      codec::WebpRead about;
      read.outcome = codec::readWebp(device, &picture, &about, keepAlpha);
      read.severalFrames = about.severalFrames;
      break;
    }
    default:
      read.outcome = codec::LoadPicture(device, format, &picture);
      break;
  }
  if (read.outcome.ok()) read.picture = std::move(picture);
  // Status::Ok exactly, not ok(): an Incomplete picture also passes ok() and is kept, but is not
  // decoded a second time for its alpha.
  if (keepAlpha && read.outcome.status == Status::Ok &&
      (format == PictureFormat::Png || format == PictureFormat::Gif)) {
    if (QImage own = withOwnAlpha(device, format, read.picture); !own.isNull()) read.picture = std::move(own);
  }
  return read;
}

PictureNeed probePicture(QIODevice& device) {
  PictureNeed need;
  // The position is put back at the end, so a caller can go on reading where it was. Sniffing
  // starts from this position too, without a rewind.
  const qint64 start = device.pos();
  const QByteArray head = device.peek(codec::kSniffBytes);
  switch (codec::sniffPictureFormat(head, nullptr)) {
    case PictureFormat::Png:
      if (const codec::PngProbe png = codec::probePng(device); png.hasHeader) {
        need.width = png.width;
        need.height = png.height;
      }
      break;
    case PictureFormat::Jpeg:
      if (codec::JpegHeader header; codec::probeJpeg(device, &header).ok()) {
        need.width = header.width;
        need.height = header.height;
        need.decoderBytes = header.decoderBytes;
      }
      break;
    case PictureFormat::Gif:
      if (const codec::PictureStructure s = codec::probeGif(device); s.parsed && s.frameWidth > 0) {
        need.width = s.width;
        need.height = s.height;
        need.decoderBytes = s.frameWidth;
      }
      break;
    case PictureFormat::Bmp:
      if (const codec::PictureStructure s = codec::probeBmp(device); s.parsed) {
        need.width = s.width;
        need.height = s.height;
      }
      break;
    case PictureFormat::Tiff:
      // A width is enough even when the probe fails, so that a size the header names can still be
      // reported as claimed.
      if (codec::TiffHeader header; codec::probeTiff(device, &header).ok() || header.width > 0) {
        need.width = header.width;
        need.height = header.height;
        need.decoderBytes = header.decoderBytes;
      }
      break;
    case PictureFormat::Webp:
      if (codec::WebpHeader header; codec::probeWebp(device, &header).ok()) {
        need.width = header.width;
        need.height = header.height;
        // libwebp's animation decoder keeps two canvases of its own
        if (header.animated) need.decoderBytes = header.width * header.height * 8;
      }
      break;
    default:
      break;
  }
  device.seek(start);
  // claimed means that the headers name a size, known that the size is within the pixel limit.
  // Claimed but not known is therefore a picture too large to read, while neither may just mean
  // that more bytes are needed.
  need.claimed = need.width > 0 && need.height > 0;
  need.known = codec::withinPixelLimit(need.width, need.height);
  return need;
}

// Clamping first keeps the product in range. A picture of 1000 x 1000 pixels may take 16,000,000 +
// 67,108,864 = 83,108,864 bytes.
qint64 largestPictureFile(qint64 pixels) {
  return qBound<qint64>(0, pixels, codec::kMaxPixels) * 16 + (qint64(64) << 20);
}

codec::Outcome readPictureStream(QIODevice& stream, QByteArray* bytes, qint64 maxPixels) {
  constexpr qint64 kPiece = 1 << 16;
  // Until the headers give a size, the limit is that of the largest picture the caller accepts.
  qint64 most = largestPictureFile(maxPixels);
  // The headers are looked at each time the bytes double, so that a long run of segments before
  // them costs linear time.
  qint64 nextLook = kPiece;
  bool sized = false;
  std::vector<char> piece(kPiece);
  for (;;) {
    const qint64 n = stream.read(piece.data(), kPiece);
    if (n < 0) return {Status::ReadFailed, codec::ReasonDetail{stream.errorString()}};
    // A stream that ends before its size was found is still a success here; judging the bytes is
    // left to whoever decodes them.
    if (n == 0) return {};
    if (bytes->size() + n > most)
      return {Status::TooLarge, codec::LimitDetail{.of = codec::LimitDetail::Of::StreamBytes, .value = most}};
    bytes->append(piece.data(), n);
    // Looks come at 64 KB, 128 KB, 256 KB and so on, and stop once the size is known.
    if (sized || bytes->size() < nextLook) continue;
    nextLook *= 2;
    QBuffer buffer(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {Status::NoMemory};
    const PictureFormat format = codec::sniffPictureFormat(bytes->left(codec::kSniffBytes), nullptr);
    // readPicture refuses such content by its first bytes, so the rest of the stream is not
    // collected.
    if (format == PictureFormat::Unknown || format == PictureFormat::Other) return {};
    const PictureNeed need = probePicture(buffer);
    // The product is formed only for a size within the pixel limit, as !need.known is tested
    // first.
    if (need.claimed && (!need.known || need.width * need.height > maxPixels))
      return {Status::TooLarge, codec::SizeDetail{need.width, need.height}};
    if (need.known) {
      sized = true;
      // The limit now follows the picture's real size and can drop below what has already arrived;
      // the next piece is then refused as TooLarge.
      most = largestPictureFile(need.width * need.height);
      // Room for the whole file at once: growing by copies would hold it twice.
      if (bytes->size() <= most) bytes->reserve(most);
    }
  }
}

PictureRead readPicture(const QString& path, bool keepAlpha) {
  QFile file;
  if (codec::Outcome opened = codec::openRegularFile(path, file); !opened.ok())
    return refused(std::move(opened));
  // Caught here so that an empty file is reported as EmptyFile; the device form would call it
  // Truncated.
  if (file.size() == 0) return refused({Status::EmptyFile});
  return readPicture(file, keepAlpha);
}

}  // namespace pelorin
