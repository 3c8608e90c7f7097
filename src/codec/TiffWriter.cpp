// SPDX-License-Identifier: MIT
#include "codec/TiffWriter.h"

#include <libdeflate.h>

#include <QBuffer>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "codec/FileAccess.h"
#include "codec/LibdeflateStream.h"
#include "codec/TiffDevice.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

enum class Kind { Bilevel, Rgb, Rgba };

Kind kindOf(const QImage& image) {
  const bool alpha = image.format() == QImage::Format_ARGB32;
  bool bilevel = true;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = alpha ? row[x] : row[x] | 0xFF000000u;
      if (alpha && qAlpha(p) != 255) return Kind::Rgba;
      bilevel = bilevel && (p == 0xFF000000u || p == 0xFFFFFFFFu);
    }
  }
  return bilevel ? Kind::Bilevel : Kind::Rgb;
}

int samplesOf(Kind kind) { return kind == Kind::Rgba ? 4 : kind == Kind::Rgb ? 3 : 1; }

std::size_t rowBytesOf(Kind kind, int width) {
  return kind == Kind::Bilevel ? (std::size_t(width) + 7) / 8
                               : std::size_t(width) * std::size_t(samplesOf(kind));
}

// One row as the file holds it, with the horizontal predictor applied to 8-bit samples.
void packRow(const QImage& image, int y, Kind kind, std::uint8_t* out) {
  const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  const int width = image.width();
  if (kind == Kind::Bilevel) {
    std::fill(out, out + rowBytesOf(kind, width), std::uint8_t(0));
    for (int x = 0; x < width; ++x)
      if (row[x] & 0xFFFFFFu) out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return;
  }
  const int spp = samplesOf(kind);
  for (int x = 0; x < width; ++x) {
    std::uint8_t* s = out + std::size_t(x) * spp;
    s[0] = std::uint8_t(qRed(row[x]));
    s[1] = std::uint8_t(qGreen(row[x]));
    s[2] = std::uint8_t(qBlue(row[x]));
    if (spp == 4) s[3] = std::uint8_t(qAlpha(row[x]));
  }
  for (std::size_t i = std::size_t(width) * spp; i-- > std::size_t(spp);)
    out[i] = std::uint8_t(out[i] - out[i - spp]);
}

// Rows a strip holds: about 256 KB of samples, so that a large picture keeps every core busy.
int rowsPerStrip(std::size_t rowBytes, int height) {
  return int(std::clamp<std::size_t>((std::size_t(256) << 10) / std::max<std::size_t>(rowBytes, 1), 1,
                                     std::size_t(height)));
}

constexpr int kDeflateLevel = 6;

}  // namespace

Outcome writeTiff(const QImage& source, QIODevice& device, int threads) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  try {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    const Kind kind = kindOf(image);
    const std::size_t rowBytes = rowBytesOf(kind, image.width());
    const int perStrip = rowsPerStrip(rowBytes, image.height());
    const int strips = (image.height() + perStrip - 1) / perStrip;

    std::vector<std::vector<std::uint8_t>> packed(static_cast<std::size_t>(strips));
    std::vector<char> failed(std::size_t(strips), 0);
    parallelFor(std::size_t(strips), threads, [&](std::size_t s) {
      const int first = int(s) * perStrip;
      const int rows = std::min(perStrip, image.height() - first);
      try {
        std::vector<std::uint8_t> raw(rowBytes * std::size_t(rows));
        for (int r = 0; r < rows; ++r)
          packRow(image, first + r, kind, raw.data() + rowBytes * std::size_t(r));
        const detail::LibdeflateCompressor compressor(libdeflate_alloc_compressor(kDeflateLevel));
        if (!compressor) throw std::bad_alloc();
        std::vector<std::uint8_t>& out = packed[s];
        out.resize(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
        out.resize(
            libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size()));
        if (out.empty()) throw std::bad_alloc();
      } catch (const std::bad_alloc&) {
        failed[s] = 1;
      }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return {Status::NoMemory, {}};

    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadWrite);
    tiff::Messages messages;
    {
      const tiff::File tif = tiff::open(buffer, "w", messages);
      if (!tif) return {Status::NoMemory, {}};
      const int spp = samplesOf(kind);
      TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
      TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
      TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, kind == Kind::Bilevel ? 1 : 8);
      TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, spp);
      TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
                   kind == Kind::Bilevel ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
      TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(perStrip));
      if (kind != Kind::Bilevel) TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      if (kind == Kind::Rgba) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
      }
      for (int s = 0; s < strips; ++s) {
        std::vector<std::uint8_t>& strip = packed[std::size_t(s)];
        if (TIFFWriteRawStrip(tif.get(), uint32_t(s), strip.data(), tmsize_t(strip.size())) < 0)
          return {Status::WriteFailed, ReasonDetail{messages.first}};
        strip = {};
      }
      if (!TIFFWriteDirectory(tif.get())) return {Status::WriteFailed, ReasonDetail{messages.first}};
    }
    if (messages.errors > 0) return {Status::WriteFailed, ReasonDetail{messages.first}};
    errno = 0;
    if (device.write(file) != file.size())
      return {statusFromErrno(errno, Status::WriteFailed), ReasonDetail{device.errorString()}};
    return {};
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

}  // namespace pelorin::codec
