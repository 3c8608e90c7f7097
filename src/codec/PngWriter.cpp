#include "codec/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <QIODevice>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "codec/Parallel.h"
#include "codec/PngRows.h"
#include "codec/ZlibStream.h"
#include "codec/ZopfliStream.h"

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
  char message[256] = {};

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  png_color palette[256] = {};
  int paletteSize = 0;

  // Rows compressed by libpng.
  const QImage* image = nullptr;
  const detail::RowPacker* packer = nullptr;
  png_bytep row = nullptr;
  int level = Z_DEFAULT_COMPRESSION;
  int filters = PNG_ALL_FILTERS;
  int strategy = Z_FILTERED;

  // Or a zlib stream made beforehand, written as the image data.
  const std::uint8_t* idat = nullptr;
  std::size_t idatSize = 0;
};

void onError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, message ? message : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
    job->deviceFailed = true;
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
  if (!job->idat) {
    png_set_compression_level(job->png, job->level);
    png_set_compression_mem_level(job->png, 9);
    png_set_compression_strategy(job->png, job->strategy);
    png_set_filter(job->png, PNG_FILTER_TYPE_BASE, job->filters);
    // Fewer, larger image data chunks.
    png_set_compression_buffer_size(job->png, 1 << 20);
  }
  png_write_info(job->png, job->info);
  if (job->idat) {
    constexpr std::size_t kMaxChunk = 1u << 30;
    for (std::size_t done = 0; done < job->idatSize; done += kMaxChunk)
      png_write_chunk(job->png, reinterpret_cast<png_const_bytep>("IDAT"), job->idat + done,
                      std::min(kMaxChunk, job->idatSize - done));
    png_write_chunk(job->png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  } else {
    for (png_uint_32 y = 0; y < job->height; ++y) {
      job->packer->pack(reinterpret_cast<const QRgb*>(job->image->constScanLine(int(y))), int(job->width),
                        job->row);
      png_write_row(job->png, job->row);
    }
    png_write_end(job->png, job->info);
  }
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
  if (bytes <= 48'000'000) return 2;
  return 1;
}

// How many filter strategies, best first by zlib's estimate, go on to zopfli.
constexpr std::size_t kZopfliCandidates = 3;

// Rows of a layout, packed once and filtered on demand.
class PackedRows {
 public:
  PackedRows(const QImage& image, const PngLayout& layout)
      : height_(image.height()),
        rowBytes_(detail::packedRowBytes(layout, image.width())),
        stride_(detail::filterStride(layout)),
        packed_(rowBytes_ * std::size_t(height_)) {
    const detail::RowPacker packer(layout);
    constexpr int kBand = 64;
    detail::parallelFor(std::size_t((height_ + kBand - 1) / kBand), [&](std::size_t band) {
      const int end = std::min(height_, int(band + 1) * kBand);
      for (int y = int(band) * kBand; y < end; ++y)
        packer.pack(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(), row(y));
    });
  }
  std::size_t streamBytes() const { return (rowBytes_ + 1) * std::size_t(height_); }

  // Calls sink(bytes, size) with each filtered row in turn.
  template <typename Sink>
  void filter(FilterStrategy strategy, Sink sink) const {
    detail::RowFilter filter(rowBytes_, stride_, strategy);
    std::vector<std::uint8_t> out(rowBytes_ + 1);
    for (int y = 0; y < height_; ++y) {
      filter.filter(row(y), y > 0 ? row(y - 1) : nullptr, out.data());
      sink(out.data(), out.size());
    }
  }

 private:
  std::uint8_t* row(int y) { return packed_.data() + rowBytes_ * std::size_t(y); }
  const std::uint8_t* row(int y) const { return packed_.data() + rowBytes_ * std::size_t(y); }
  int height_;
  std::size_t rowBytes_;
  int stride_;
  std::vector<std::uint8_t> packed_;
};

// One way of making the image data with zlib: a filter strategy and a zlib strategy.
struct ZlibWay {
  FilterStrategy filter;
  int strategy;
};

std::size_t zlibSize(const PackedRows& rows, ZlibWay way) {
  detail::ZlibCompressor zlib(9, way.strategy, false);
  rows.filter(way.filter, [&](const std::uint8_t* data, std::size_t size) { zlib.add(data, size); });
  zlib.finish();
  return zlib.ok() ? zlib.size() : SIZE_MAX;
}

// The image data for the smallest choice. Every filter strategy is measured with zlib at its best
// level, both with full matching and with run-length matching only; the best few by full matching
// go on to zopfli, and the smallest stream of all is kept. Where run-length matching alone already
// beats full matching by far (fine noise, as in photographs), zopfli cannot catch up and is skipped.
std::vector<std::uint8_t> smallestImageData(const QImage& image, const PngLayout& layout) {
  const PackedRows rows(image, layout);
  const auto& filters = detail::kAllFilterStrategies;
  std::vector<ZlibWay> ways;
  for (FilterStrategy f : filters) ways.push_back({f, Z_DEFAULT_STRATEGY});
  for (FilterStrategy f : filters) ways.push_back({f, Z_RLE});
  ways.push_back({FilterStrategy::MinSum, Z_FILTERED});
  std::vector<std::size_t> sizes(ways.size(), SIZE_MAX);
  std::atomic<bool> outOfMemory{false};
  detail::parallelFor(ways.size(), [&](std::size_t i) {
    try {
      sizes[i] = zlibSize(rows, ways[i]);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  if (outOfMemory) throw std::bad_alloc();

  std::vector<std::size_t> byFullMatching(filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) byFullMatching[i] = i;
  std::stable_sort(byFullMatching.begin(), byFullMatching.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] < sizes[b]; });
  const std::size_t bestZlib = std::size_t(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());

  detail::ZlibCompressor zlib(9, ways[bestZlib].strategy, true);
  rows.filter(ways[bestZlib].filter,
              [&](const std::uint8_t* data, std::size_t size) { zlib.add(data, size); });
  if (!zlib.finish()) throw std::bad_alloc();  // zlib fails only for want of memory here
  std::vector<std::uint8_t> best = zlib.takeOutput();

  const bool noisy = double(sizes[bestZlib]) < 0.92 * double(sizes[byFullMatching.front()]);
  if (noisy) return best;
  const std::size_t streamBytes = rows.streamBytes();
  std::vector<std::vector<std::uint8_t>> filtered(kZopfliCandidates);
  std::vector<detail::ByteSpan> inputs;
  for (std::size_t k = 0; k < kZopfliCandidates; ++k) {
    filtered[k].reserve(streamBytes);
    rows.filter(filters[byFullMatching[k]], [&](const std::uint8_t* data, std::size_t size) {
      filtered[k].insert(filtered[k].end(), data, data + size);
    });
    inputs.push_back({filtered[k].data(), streamBytes});
  }
  for (std::vector<std::uint8_t>& stream : detail::zopfliZlib(inputs, zopfliIterations(streamBytes)))
    if (stream.size() < best.size()) best = std::move(stream);
  return best;
}

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool writePng(const QImage& source, PngCompression compression, QIODevice& device, QString* error) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return fail(error, QStringLiteral("保存する画像がありません"));
  if (compression != PngCompression::Normal && compression != PngCompression::Fast &&
      compression != PngCompression::Smallest)
    return fail(error, QStringLiteral("PNG の圧縮の選択 %1 はありません").arg(int(compression)));
  try {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return fail(error, QStringLiteral("メモリが足りません"));
    const PngLayout layout = choosePngLayout(image);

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
    }
    job.paletteSize = int(layout.palette.size());
    for (int i = 0; i < job.paletteSize; ++i) {
      const QRgb c = layout.palette.at(i);
      job.palette[i] = {png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
    }
    // Whole bytes of smooth samples gain from the adaptive choice per row; palette indices and
    // packed bits mostly repeat the row above.
    const bool smooth = layout.kind != PngLayout::Kind::Palette && layout.bitDepth == 8;
    const detail::RowPacker packer(layout);
    std::vector<png_byte> row(detail::packedRowBytes(layout, image.width()));
    std::vector<std::uint8_t> idat;
    job.image = &image;
    job.packer = &packer;
    job.row = row.data();
    switch (compression) {
      case PngCompression::Normal:
        // libpng's own defaults: zlib's default level, every filter tried per row, and the
        // strategy zlib recommends for filtered data.
        job.level = Z_DEFAULT_COMPRESSION;
        job.filters = PNG_ALL_FILTERS;
        job.strategy = Z_FILTERED;
        break;
      case PngCompression::Fast:
        // Run-length matching only: several times faster than the normal choice, and on
        // filtered rows it loses little, since a repeated row filters to a run of zeros.
        job.level = 1;
        job.filters = smooth ? PNG_ALL_FILTERS : PNG_FILTER_UP;
        job.strategy = Z_RLE;
        break;
      case PngCompression::Smallest:
        idat = smallestImageData(image, layout);
        job.idat = idat.data();
        job.idatSize = idat.size();
        break;
    }

    PngWriteStruct handle(job);
    if (!handle.ok())
      return fail(error, QStringLiteral("PNG の書き出しを始められません（メモリが足りません）"));
    if (encode(&job)) return true;
    if (job.deviceFailed)
      return fail(error, QStringLiteral("書き込みに失敗しました（%1）").arg(device.errorString()));
    return fail(error,
                QStringLiteral("PNG の書き出しに失敗しました（%1）").arg(QString::fromLatin1(job.message)));
  } catch (const std::bad_alloc&) {
    return fail(error, QStringLiteral("メモリが足りません"));
  }
}

}  // namespace pelorin::codec
