// SPDX-License-Identifier: MIT
#include "codec/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "codec/FileAccess.h"
#include "codec/PngBands.h"
#include "codec/PngRows.h"
#include "core/BigImage.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

using detail::FilterStrategy;

// Everything the libpng calls need, in plain members: the function that calls setjmp must hold
// nothing with a destructor, and longjmp must skip none.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  QIODevice* device = nullptr;
  bool deviceFailed = false;
  int deviceErrno = 0;
  char message[256] = {};

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  png_color palette[256] = {};
  int paletteSize = 0;
  png_byte alphas[256] = {};  // tRNS: the palette's first transparentCount entries' alpha
  int transparentCount = 0;

  // The zlib stream of the image data, made beforehand, and the most bytes of it an image data chunk
  // holds: 1 MB, as libpng writes them with a buffer of that size, or as many as a chunk may hold
  // for the smallest file.
  const detail::ZlibPieces* idat = nullptr;
  std::size_t chunkBytes = detail::kChunkBytes;
};

void onError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, message ? message : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  errno = 0;  // so that a device that is no file leaves no stale reason behind
  if (job->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
    job->deviceFailed = true;
    job->deviceErrno = errno;
    png_error(png, "write failed");
  }
}

void onFlush(png_structp) {}

bool encode(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_write_fn(job->png, job, onWrite, onFlush);
  png_set_IHDR(job->png, job->info, job->width, job->height, job->bitDepth, job->colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->paletteSize > 0) png_set_PLTE(job->png, job->info, job->palette, job->paletteSize);
  if (job->transparentCount > 0)
    png_set_tRNS(job->png, job->info, job->alphas, job->transparentCount, nullptr);
  png_write_info(job->png, job->info);
  // Image data chunks of job->chunkBytes, taken from the stream's pieces as they come.
  const std::size_t kChunk = job->chunkBytes;
  const auto& parts = job->idat->parts;
  std::size_t part = 0, offset = 0;
  for (std::size_t left = job->idat->size(); left > 0;) {
    const std::size_t chunk = std::min(kChunk, left);
    png_write_chunk_start(job->png, reinterpret_cast<png_const_bytep>("IDAT"), png_uint_32(chunk));
    for (std::size_t filled = 0; filled < chunk;) {
      const std::size_t take = std::min(chunk - filled, parts[part].size() - offset);
      png_write_chunk_data(job->png, parts[part].data() + offset, take);
      filled += take;
      offset += take;
      if (offset == parts[part].size()) {
        ++part;
        offset = 0;
      }
    }
    png_write_chunk_end(job->png);
    left -= chunk;
  }
  png_write_chunk(job->png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

class PngWriteStruct {
 public:
  explicit PngWriteStruct(PngJob& job) : job_(job) {
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    // libpng's default write limit is a million pixels a side; PNG itself allows 2^31 - 1.
    if (job.png) png_set_user_limits(job.png, 0x7FFFFFFF, 0x7FFFFFFF);
  }
  ~PngWriteStruct() {
    if (job_.png) png_destroy_write_struct(&job_.png, job_.info ? &job_.info : nullptr);
  }
  PngWriteStruct(const PngWriteStruct&) = delete;
  PngWriteStruct& operator=(const PngWriteStruct&) = delete;
  bool ok() const { return job_.png && job_.info; }

 private:
  PngJob& job_;
};

// zopfli's passes over the data: 15 for small images and 5 for large ones, as zopflipng does,
// and fewer past 16 MB of rows, where the time grows with the size for little gain.
int zopfliIterations(std::size_t bytes) {
  if (bytes < 200'000) return 15;
  if (bytes <= 16'000'000) return 5;
  return 2;
}

// zopfli only on bands that zlib packs below this share of their bytes. It gains some 7 % on
// photographs too, but there it takes some 9 s a megabyte on one core, a hundred times zlib's time;
// on drawn pictures, where it gains most, it is quicker.
constexpr double kZopfliBelow = 0.10;

// libdeflate's slowest level on the other bands that zlib packs below this share: it gains some 8 %
// on photographs at about half a second a megabyte on one core, and finds nothing in noise.
constexpr double kNearOptimalBelow = 0.90;

detail::ZlibPieces imageData(const detail::PngRowSource& rows, const PngLayout& layout,
                             PngCompression compression, int threads, std::size_t bandBytes) {
  using detail::kHeaderBest;
  using detail::kHeaderDefault;
  const int everydayPerBand = detail::everydayRowsPerBand(layout, rows.width(), bandBytes);
  const std::size_t bands = std::size_t((rows.height() + everydayPerBand - 1) / everydayPerBand);
  const auto everydayStream = [&](PngCompression choice) {
    return detail::encodeBands(rows, everydayPerBand,
                               std::vector<detail::BandWay>(bands, detail::everydayWay(layout, choice)),
                               kHeaderDefault, threads);
  };
  if (compression == PngCompression::Fast) return everydayStream(PngCompression::Fast);
  const auto normalStream = [&] { return everydayStream(PngCompression::Normal); };
  detail::ZlibPieces normal = normalStream();
  if (compression == PngCompression::Normal) return normal;
  // Only the normal stream's length matters from here on unless it turns out the shorter, when it is
  // made again: held beside the other it would cost a picture's size on noise.
  const std::size_t normalBytes = normal.size();
  normal = {};

  // The smallest: each band's best of the eight filters by zlib's best level (or level 6 where
  // matches are short), then zlib's best level and stored blocks on it; every zlib strategy and
  // zopfli where zlib already packs the band well, run-length matching alone on fine noise, stored
  // blocks alone on rows that do not compress. The normal choice's stream where that is still shorter.
  const int perBand = detail::rowsPerBand(rows.streamRowBytes(), bandBytes);
  const std::vector<detail::BandChoice> choices = detail::bestFiltersPerBand(rows, perBand, threads);
  const int iterations = zopfliIterations(rows.streamRowBytes() * std::size_t(rows.height()));
  std::vector<detail::BandWay> ways;
  for (const detail::BandChoice& c : choices) {
    if (c.incompressible)
      ways.push_back({.filter = c.filter, .stored = true});
    else if (c.noisy)
      ways.push_back({.filter = c.filter, .zlib = {{1, Z_RLE}, {9, Z_RLE}}, .stored = true});
    else if (double(c.deflated) < kZopfliBelow * double(c.bytes))
      ways.push_back({.filter = c.filter,
                      .zlib = {{9, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED}, {9, Z_RLE}},
                      .zopfliIterations = iterations,
                      .stored = true});
    else  // zlib's filtered strategy gains a third of a percent on photographs for half as much time again
      ways.push_back({.filter = c.filter,
                      .zlib = {{9, Z_DEFAULT_STRATEGY}, {9, Z_RLE}},
                      .stored = true,
                      .nearOptimal = double(c.deflated) < kNearOptimalBelow * double(c.bytes)});
  }
  detail::ZlibPieces smallest = detail::encodeBands(rows, perBand, ways, kHeaderBest, threads);
  if (smallest.size() < normalBytes) return smallest;
  smallest = {};
  return normalStream();
}

Outcome writeWithLayout(const QImage& image, const PngLayout& layout, PngCompression compression,
                        QIODevice& device, int threads, const detail::PngBandSizes& sizes = {}) {
  PngJob job;
  job.device = &device;
  job.width = png_uint_32(image.width());
  job.height = png_uint_32(image.height());
  job.bitDepth = layout.bitDepth;
  switch (layout.kind) {
    case PngLayout::Kind::Grey:
      job.colourType = PNG_COLOR_TYPE_GRAY;
      break;
    case PngLayout::Kind::Palette:
      job.colourType = PNG_COLOR_TYPE_PALETTE;
      break;
    case PngLayout::Kind::Rgb:
      job.colourType = PNG_COLOR_TYPE_RGB;
      break;
    case PngLayout::Kind::Rgba:
      job.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
  }
  job.paletteSize = int(layout.palette.size());
  for (int i = 0; i < job.paletteSize; ++i) {
    const QRgb c = layout.palette.at(i);
    job.palette[i] = {png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
    job.alphas[i] = png_byte(qAlpha(c));
    // An RGB32 palette's top byte is 0xFF: tRNS only for colours that are not opaque.
    if (image.format() == QImage::Format_Indexed8 && qAlpha(c) != 255) job.transparentCount = i + 1;
  }
  const detail::PngRowSource rows(image, layout);
  const detail::ZlibPieces idat = imageData(rows, layout, compression, threads, sizes.bandBytes);
  job.idat = &idat;
  job.chunkBytes = compression == PngCompression::Smallest ? PNG_UINT_31_MAX : sizes.chunkBytes;

  PngWriteStruct handle(job);
  if (!handle.ok()) return {Status::NoMemory, {}};
  if (encode(&job)) return {};
  if (job.deviceFailed)
    return {statusFromErrno(job.deviceErrno, Status::WriteFailed), ReasonDetail{device.errorString()}};
  return {Status::WriteFailed, ReasonDetail{QString::fromLatin1(job.message)}};
}

Outcome checkedSettings(const QImage& source, PngCompression compression) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  if (compression != PngCompression::Normal && compression != PngCompression::Fast &&
      compression != PngCompression::Smallest)
    return {Status::BadSettings,
            SettingDetail{.of = SettingDetail::Of::PngChoice, .value = int(compression)}};
  return {};
}

// The layout that a picture's own samples are in, or nothing for a picture that is not in one.
std::optional<PngLayout> samplesLayout(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
      if (image.colorTable() != QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}) return std::nullopt;
      return PngLayout{PngLayout::Kind::Grey, 1, {}};
    case QImage::Format_Grayscale8:
      return PngLayout{PngLayout::Kind::Grey, 8, {}};
    case QImage::Format_Grayscale16:
      return PngLayout{PngLayout::Kind::Grey, 16, {}};
    case QImage::Format_Indexed8: {
      const QList<QRgb> table = image.colorTable();
      if (table.isEmpty() || table.size() > 256) return std::nullopt;
      if (table.size() < 256) {
        // Rows in bands on every core: a class map is large and this is a plain look at each byte.
        std::atomic<bool> past{false};
        const uchar* bits = image.constBits();
        const qsizetype stride = image.bytesPerLine();
        const int width = image.width(), height = image.height();
        const int rowsPerBand = std::max(1, (1 << 20) / std::max(width, 1));
        const auto limit = uchar(table.size());
        pelorin::parallelFor(std::size_t((height + rowsPerBand - 1) / rowsPerBand), 0, [&](std::size_t band) {
          const int last = std::min(height, int(band + 1) * rowsPerBand);
          bool found = false;
          for (int y = int(band) * rowsPerBand; y < last; ++y) {
            const uchar* row = bits + y * stride;
            for (int x = 0; x < width; ++x) found |= row[x] >= limit;
          }
          if (found) past = true;
        });
        if (past) return std::nullopt;
      }
      return PngLayout{PngLayout::Kind::Palette, 8, table};
    }
    default:
      return std::nullopt;
  }
}

// A picture of its own alpha: a palette with tRNS where its colours, alpha and all, are 256 or
// fewer (the transparent ones first, so that tRNS is short), of the fewest bits that hold the
// indices; 8-bit RGBA otherwise.
Outcome writeWithAlpha(const QImage& image, PngCompression compression, QIODevice& device, int threads) {
  QList<QRgb> colours;
  QHash<QRgb, int> seen;
  seen.reserve(512);
  const int width = image.width(), height = image.height();
  QRgb last = 0;
  bool any = false;
  for (int y = 0; y < height && colours.size() <= 256; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (any && row[x] == last) continue;
      last = row[x];
      any = true;
      if (seen.contains(last)) continue;
      seen.insert(last, 0);
      colours.push_back(last);
      if (colours.size() > 256) break;
    }
  }
  if (colours.size() > 256)
    return writeWithLayout(image, {PngLayout::Kind::Rgba, 8, {}}, compression, device, threads);
  std::stable_partition(colours.begin(), colours.end(), [](QRgb c) { return qAlpha(c) != 255; });
  for (int i = 0; i < colours.size(); ++i) seen[colours.at(i)] = i;
  QImage indexed = makeBigImage(width, height, QImage::Format_Indexed8);
  if (indexed.isNull()) return {Status::NoMemory, {}};
  indexed.setColorTable(colours);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    QRgb prev = row[0];
    uchar index = uchar(seen.value(prev));
    for (int x = 0; x < width; ++x) {
      if (row[x] != prev) {
        prev = row[x];
        index = uchar(seen.value(prev));
      }
      out[x] = index;
    }
  }
  const qsizetype n = colours.size();
  const int depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
  return writeWithLayout(indexed, {PngLayout::Kind::Palette, depth, colours}, compression, device, threads);
}

bool anyTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return true;
  }
  return false;
}

}  // namespace

Outcome writePng(const QImage& source, PngCompression compression, QIODevice& device, int threads) {
  return detail::writePng(source, compression, device, threads, {});
}

namespace detail {

Outcome writePng(const QImage& source, PngCompression compression, QIODevice& device, int threads,
                 const PngBandSizes& sizes) {
  if (Outcome bad = checkedSettings(source, compression); !bad.ok()) return bad;
  try {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    return writeWithLayout(image, choosePngLayout(image, threads), compression, device, threads, sizes);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

}  // namespace detail

Outcome writePngWithAlpha(const QImage& source, PngCompression compression, QIODevice& device, int threads) {
  if (source.format() != QImage::Format_ARGB32) return writePng(source, compression, device, threads);
  if (Outcome bad = checkedSettings(source, compression); !bad.ok()) return bad;
  try {
    if (!anyTransparent(source)) return writePng(source, compression, device, threads);
    return writeWithAlpha(source, compression, device, threads);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

Outcome writePngSamples(const QImage& image, PngCompression compression, QIODevice& device, int threads) {
  if (Outcome bad = checkedSettings(image, compression); !bad.ok()) return bad;
  const std::optional<PngLayout> layout = samplesLayout(image);
  if (!layout)
    return {Status::BadSettings,
            SettingDetail{.of = SettingDetail::Of::SampleFormat, .value = int(image.format())}};
  try {
    return writeWithLayout(image, *layout, compression, device, threads);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

}  // namespace pelorin::codec
