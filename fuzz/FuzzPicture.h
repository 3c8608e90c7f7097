// SPDX-License-Identifier: MIT
#pragma once
// What the picture fuzzers share: a claimed-size gate that keeps each run short, and the checks
// every successful read must pass.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/CodecLimits.h"
#include "codec/PictureFormat.h"
#include "codec/PictureProbe.h"
#include "codec/PngProbe.h"
#include "codec/RowStream.h"
#include "codec/TiffReader.h"
#include "codec/WebpReader.h"

namespace pelorin::fuzz {

// Pictures within the limit but large decode as small ones do, only slower: they are left out.
inline bool claimsLarge(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return true;
  codec::PictureFormat format = codec::sniffPictureFormat(bytes.left(codec::kSniffBytes), nullptr);
  // giflib opens anything that starts so, whatever the version, and the GIF fuzzer hands it all.
  if (bytes.startsWith("GIF")) format = codec::PictureFormat::Gif;
  qint64 pixels = 0;
  switch (format) {
    case codec::PictureFormat::Png: {
      const codec::PngProbe probe = codec::probePng(buffer);
      pixels = qint64(probe.width) * probe.height;
      break;
    }
    case codec::PictureFormat::Gif: {
      const codec::PictureStructure s = codec::probeGif(buffer);
      pixels = qMax(s.width * s.height, s.frameWidth * s.frameHeight);
      break;
    }
    case codec::PictureFormat::Jpeg: {
      // The first frame header's claim, found by its marker: a filter, not a parser.
      for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        const auto b = [&](qsizetype k) { return uchar(bytes[k]); };
        if (b(i) == 0xFF && b(i + 1) >= 0xC0 && b(i + 1) <= 0xC2) {
          pixels = qint64(b(i + 5) << 8 | b(i + 6)) * qint64(b(i + 7) << 8 | b(i + 8));
          break;
        }
      }
      break;
    }
    case codec::PictureFormat::Bmp: {
      const codec::PictureStructure s = codec::probeBmp(buffer);
      pixels = s.width * s.height;
      break;
    }
    case codec::PictureFormat::Tiff: {
      codec::TiffHeader header;
      if (codec::probeTiff(buffer, &header).ok()) pixels = header.width * header.height;
      break;
    }
    case codec::PictureFormat::Webp: {
      codec::WebpHeader header;
      if (codec::probeWebp(buffer, &header).ok()) pixels = header.width * header.height;
      break;
    }
    default:
      break;
  }
  return pixels > (qint64(1) << 22) && pixels <= codec::kMaxPixels;
}

// A picture that was read: 32-bit RGB, opaque, within the limit.
inline void checkPicture(const QImage& picture) {
  if (picture.isNull() || picture.format() != QImage::Format_RGB32 ||
      qint64(picture.width()) * picture.height() > codec::kMaxPixels)
    std::abort();
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(row[x]) != 255) std::abort();
  }
}

// A reader with a header probe of its own (TIFF, WebP): a read either fails with a status and no
// picture, or gives an opaque picture of the size the probe found.
template <typename Header, typename Read>
int readAgainstProbe(const std::uint8_t* data, std::size_t size, codec::Outcome (*probe)(QIODevice&, Header*),
                     Read read) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (claimsLarge(bytes)) return 0;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  Header header;
  const bool probed = probe(buffer, &header).ok();
  QImage picture;
  const codec::Outcome outcome = read(buffer, &picture);
  if (outcome.ok()) {
    checkPicture(picture);
    if (!probed || picture.width() != header.width || picture.height() != header.height) std::abort();
  } else if (!picture.isNull()) {
    std::abort();
  }
  return 0;
}

// A band reader against the whole reader: every band the same rows of the picture the whole
// reader gave (Ok or Incomplete), started once, no row handed twice.
class SameRows : public codec::RowTarget {
 public:
  explicit SameRows(const QImage& whole) : whole_(whole) {}
  codec::Outcome start(qint64 width, qint64 height) override {
    if (started_ || (!whole_.isNull() && (width != whole_.width() || height != whole_.height())))
      std::abort();
    started_ = true;
    height_ = height;
    return {};
  }
  codec::Outcome take(uchar* rows, qsizetype stride, int count) override {
    if (!started_ || count < 1 || row_ + count > height_) std::abort();
    for (int i = 0; i < count; ++i, ++row_)
      if (!whole_.isNull() && std::memcmp(rows + qsizetype(i) * stride, whole_.constScanLine(int(row_)),
                                          std::size_t(whole_.width()) * 4) != 0)
        std::abort();
    return {};
  }
  qint64 rows() const { return row_; }

 private:
  const QImage& whole_;
  bool started_ = false;
  qint64 height_ = 0;
  qint64 row_ = 0;
};

inline constexpr codec::RowLimits kWholeLimits{codec::kMaxPixels, codec::kMaxPixels, codec::kMaxPixels};

// Reads bytes again through a band reader, in bands of a size the input picks, within the whole
// reader's limit: the same outcome, and where it read a picture, the same rows, all of them.
template <typename ReadRows>
void checkRows(const QByteArray& bytes, const codec::Outcome& whole, const QImage& picture, ReadRows readRows,
               const codec::RowLimits& limits = kWholeLimits) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return;
  SameRows target(picture);
  const int bandRows = bytes.isEmpty() ? 1 : 1 + uchar(bytes.back()) % 19;
  const codec::Outcome rows = readRows(buffer, target, limits, bandRows);
  if (!(rows == whole) || (rows.ok() && target.rows() != picture.height())) std::abort();
}

}  // namespace pelorin::fuzz
