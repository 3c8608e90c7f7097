// SPDX-License-Identifier: MIT
#include "codec/TiffWriter.h"

#include <libdeflate.h>

#include <QBuffer>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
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

std::size_t rowBytesOf(Kind kind, qint64 width) {
  return kind == Kind::Bilevel ? (std::size_t(width) + 7) / 8
                               : std::size_t(width) * std::size_t(samplesOf(kind));
}

// One row as the file holds it, with the horizontal predictor applied to 8-bit samples.
void packRow(const QRgb* row, qint64 width, Kind kind, std::uint8_t* out) {
  if (kind == Kind::Bilevel) {
    std::fill(out, out + rowBytesOf(kind, width), std::uint8_t(0));
    for (qint64 x = 0; x < width; ++x)
      if (row[x] & 0xFFFFFFu) out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return;
  }
  const int spp = samplesOf(kind);
  for (qint64 x = 0; x < width; ++x) {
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
qint64 rowsPerStrip(std::size_t rowBytes, qint64 height) {
  return qint64(std::clamp<std::size_t>((std::size_t(256) << 10) / std::max<std::size_t>(rowBytes, 1), 1,
                                        std::size_t(height)));
}

constexpr int kDeflateLevel = 6;

// A strip's samples as the file holds them. Throws std::bad_alloc.
void compressStrip(const std::vector<std::uint8_t>& raw, std::size_t size, std::vector<std::uint8_t>& out) {
  const detail::LibdeflateCompressor compressor(libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) throw std::bad_alloc();
  out.resize(libdeflate_zlib_compress_bound(compressor.get(), size));
  out.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), size, out.data(), out.size()));
  if (out.empty()) throw std::bad_alloc();
}

// Classic TIFF's offsets are 32 bits: BigTIFF where the strips could pass 4 GB however badly they
// compress, decided before the first byte.
bool needsBigTiff(std::size_t rowBytes, qint64 height, qint64 perStrip) {
  const qint64 strips = (height + perStrip - 1) / perStrip;
  const qint64 worst = qint64(rowBytes) * height + strips * (qint64(rowBytes) / 64 + 1024) + 4096;
  return worst > qint64(0xFFFFFFFF);
}

// The file, strip by strip as rows arrive: a batch of strips packed and compressed on the pool at
// once, then written in order. The same rows give the same bytes, whatever the bands, the batch or
// the thread count.
class StripWriter final : public RowWriter {
 public:
  // batch: the most strips held at once, at least 1.
  // bigTiff: BigTIFF whatever the size, for tests.
  StripWriter(QIODevice& device, qint64 width, qint64 height, Kind kind, int threads, qint64 batch,
              bool bigTiff = false)
      : device_(device),
        width_(width),
        height_(height),
        kind_(kind),
        threads_(threads),
        batch_(batch),
        bigTiff_(bigTiff) {}

  Outcome write(const uchar* rows, qsizetype stride, int count) override {
    if (failed_.status != Status::Ok) return failed_;
    if (!tif_) {
      if (Outcome opened = open(); !opened.ok()) return fail(std::move(opened));
    }
    if (count < 0 || count > height_ - rowsDone_) return fail(badPicture());
    try {
      for (int r = 0; r < count;) {
        const qint64 stripRows = std::min(perStrip_, height_ - (rowsDone_ - rowsInStrip_));
        Strip& strip = strips_[std::size_t(filled_)];
        if (rowsInStrip_ == 0 && count - r >= stripRows) {
          // A whole strip among the caller's rows: packed on the pool, as it is compressed.
          strip.rows = rows + stride * r;
          strip.stride = stride;
          r += int(stripRows);
          rowsDone_ += stripRows;
        } else {
          strip.raw.resize(rowBytes_ * std::size_t(perStrip_));
          packRow(reinterpret_cast<const QRgb*>(rows + stride * r), width_, kind_,
                  strip.raw.data() + rowBytes_ * std::size_t(rowsInStrip_));
          ++r;
          ++rowsDone_;
          if (++rowsInStrip_ < stripRows) continue;
          rowsInStrip_ = 0;
          strip.rows = nullptr;
        }
        strip.count = stripRows;
        if (++filled_ == qint64(strips_.size())) {
          if (Outcome flushed = flush(); !flushed.ok()) return fail(std::move(flushed));
        }
      }
      // The caller's rows are read during the call only.
      if (Outcome packed = packWaiting(); !packed.ok()) return fail(std::move(packed));
    } catch (const std::bad_alloc&) {
      return fail({Status::NoMemory, {}});
    }
    return {};
  }

  Outcome finish() override {
    if (failed_.status != Status::Ok) return failed_;
    if (!tif_) {
      if (Outcome opened = open(); !opened.ok()) return fail(std::move(opened));
    }
    if (rowsDone_ != height_) return fail(badPicture());
    if (Outcome flushed = flush(); !flushed.ok()) return fail(std::move(flushed));
    errno = 0;
    if (!TIFFWriteDirectory(tif_.get())) return fail(writeFailure());
    tif_.reset();
    const Outcome written = messages_.errors > 0 ? writeFailure() : Outcome{};
    fail(written.ok() ? badPicture() : written);  // nothing more after the last row
    return written;
  }

 private:
  struct Strip {
    const uchar* rows = nullptr;  // the caller's rows, not yet packed; else raw holds them
    qsizetype stride = 0;
    qint64 count = 0;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> packed;
  };

  static Outcome badPicture() {
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  }

  Outcome fail(Outcome outcome) {
    failed_ = outcome;
    return outcome;
  }

  Outcome open() {
    if (width_ < 1 || height_ < 1 || width_ > 0xFFFFFFFF || height_ > 0xFFFFFFFF) return badPicture();
    rowBytes_ = rowBytesOf(kind_, width_);
    perStrip_ = rowsPerStrip(rowBytes_, height_);
    try {
      strips_.resize(std::size_t(std::clamp<qint64>(batch_, 1, (height_ + perStrip_ - 1) / perStrip_)));
    } catch (const std::bad_alloc&) {
      return {Status::NoMemory, {}};
    }
    errno = 0;
    tif_ =
        tiff::open(device_, bigTiff_ || needsBigTiff(rowBytes_, height_, perStrip_) ? "w8" : "w", messages_);
    if (!tif_) return writeFailure();
    TIFF* tif = tif_.get();
    const int spp = samplesOf(kind_);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width_));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height_));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kind_ == Kind::Bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind_ == Kind::Bilevel ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(perStrip_));
    if (kind_ != Kind::Bilevel) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (kind_ == Kind::Rgba) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    return {};
  }

  void pack(const Strip& strip, std::vector<std::uint8_t>& raw) const {
    raw.resize(rowBytes_ * std::size_t(strip.count));
    for (qint64 r = 0; r < strip.count; ++r)
      packRow(reinterpret_cast<const QRgb*>(strip.rows + strip.stride * r), width_, kind_,
              raw.data() + rowBytes_ * std::size_t(r));
  }

  // Whole strips of the batch still in the caller's rows, packed on the pool.
  Outcome packWaiting() {
    std::vector<std::size_t> waiting;
    for (qint64 s = 0; s < filled_; ++s)
      if (strips_[std::size_t(s)].rows) waiting.push_back(std::size_t(s));
    std::vector<char> failed(waiting.size(), 0);
    parallelFor(waiting.size(), threads_, [&](std::size_t i) {
      Strip& strip = strips_[waiting[i]];
      try {
        pack(strip, strip.raw);
        strip.rows = nullptr;
      } catch (const std::bad_alloc&) {
        failed[i] = 1;
      }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return {Status::NoMemory, {}};
    return {};
  }

  // The batch's strips, compressed on the pool and written in order.
  Outcome flush() {
    const std::size_t count = std::size_t(filled_);
    std::vector<char> failed(count, 0);
    parallelFor(count, threads_, [&](std::size_t s) {
      Strip& strip = strips_[s];
      try {
        if (strip.rows) {
          std::vector<std::uint8_t> raw;
          pack(strip, raw);
          compressStrip(raw, raw.size(), strip.packed);
        } else {
          compressStrip(strip.raw, rowBytes_ * std::size_t(strip.count), strip.packed);
        }
      } catch (const std::bad_alloc&) {
        failed[s] = 1;
      }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return {Status::NoMemory, {}};
    // Held for the next batch, unless this one was the whole picture.
    const bool last = rowsDone_ == height_;
    for (std::size_t s = 0; s < count; ++s) {
      Strip& strip = strips_[s];
      errno = 0;
      if (TIFFWriteRawStrip(tif_.get(), nextStrip_++, strip.packed.data(), tmsize_t(strip.packed.size())) < 0)
        return writeFailure();
      strip.rows = nullptr;
      if (last) strip = {};
    }
    filled_ = 0;
    return {};
  }

  // The device's own failure where it has one, else libtiff's reason.
  Outcome writeFailure() const {
    if (errno != 0) return {statusFromErrno(errno, Status::WriteFailed), ReasonDetail{device_.errorString()}};
    return {Status::WriteFailed, ReasonDetail{messages_.first}};
  }

  QIODevice& device_;
  const qint64 width_;
  const qint64 height_;
  const Kind kind_;
  const int threads_;
  const qint64 batch_;
  const bool bigTiff_;
  std::size_t rowBytes_ = 0;
  qint64 perStrip_ = 1;
  tiff::Messages messages_;
  tiff::File tif_;
  std::vector<Strip> strips_;  // the batch
  qint64 filled_ = 0;          // its strips that are whole
  qint64 rowsInStrip_ = 0;     // rows packed into the one being filled
  qint64 rowsDone_ = 0;
  uint32_t nextStrip_ = 0;
  Outcome failed_;
};

}  // namespace

Outcome writeTiff(const QImage& source, QIODevice& device, int threads) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  try {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadWrite);
    {
      // Every strip at once: the picture is there whole.
      StripWriter writer(buffer, image.width(), image.height(), kindOf(image), threads,
                         std::numeric_limits<qint64>::max());
      if (Outcome written = writer.write(image.constBits(), image.bytesPerLine(), image.height());
          !written.ok())
        return written;
      if (Outcome finished = writer.finish(); !finished.ok()) return finished;
    }
    errno = 0;
    if (device.write(file) != file.size())
      return {statusFromErrno(errno, Status::WriteFailed), ReasonDetail{device.errorString()}};
    return {};
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

std::unique_ptr<RowWriter> makeTiffRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             bool blackAndWhite, int threads) {
  // Two strips a thread: the pool stays busy while a batch is written.
  return std::make_unique<StripWriter>(device, width, height, blackAndWhite ? Kind::Bilevel : Kind::Rgb,
                                       threads, 2 * qint64(threadBudget(threads)));
}

namespace detail {

std::unique_ptr<RowWriter> makeBigTiffRowWriter(QIODevice& device, qint64 width, qint64 height,
                                                bool blackAndWhite) {
  return std::make_unique<StripWriter>(device, width, height, blackAndWhite ? Kind::Bilevel : Kind::Rgb, 0,
                                       2 * qint64(threadBudget(0)), true);
}

bool tiffNeedsBigTiff(qint64 width, qint64 height, bool blackAndWhite, bool alpha) {
  const Kind kind = alpha ? Kind::Rgba : blackAndWhite ? Kind::Bilevel : Kind::Rgb;
  const std::size_t rowBytes = rowBytesOf(kind, width);
  return needsBigTiff(rowBytes, height, rowsPerStrip(rowBytes, height));
}

}  // namespace detail

}  // namespace pelorin::codec
