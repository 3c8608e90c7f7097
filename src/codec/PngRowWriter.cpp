// SPDX-License-Identifier: MIT
#include "codec/PngRowWriter.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "codec/Crc32.h"
#include "codec/FileAccess.h"
#include "codec/PngBands.h"
#include "codec/ZlibStream.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

using detail::BandPiece;
using detail::BandWay;
using detail::FilterStrategy;
using detail::PngBandSizes;

constexpr qint64 kLargestSide = 0x7FFFFFFF;
// The rows of one batch of bands at most: a few bands on every core, however wide the rows.
constexpr std::size_t kBatchBytes = std::size_t(24) << 20;

// Rows of one band as they came, RGB32, with the rows before it that its window needs.
struct Band {
  std::vector<uchar> rows;  // rows from..last-1 of the picture
  int from = 0;
  int first = 0;
  int last = 0;
  BandPiece piece;
};

// Bands compressed together on the pool. Whoever claims a batch first compresses it: the pool's
// thread, or the writer that wants its pieces, so a task still queued behind busy threads never
// keeps a writer waiting.
struct Batch {
  std::vector<Band> bands;
  int width = 0;
  int height = 0;
  PngLayout layout;
  BandWay way;
  int threads = 0;
  std::atomic<bool> claimed{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::atomic<bool> outOfMemory{false};

  void compress() {
    pelorin::parallelFor(bands.size(), threads, [this](std::size_t i) {
      if (outOfMemory) return;
      Band& band = bands[i];
      try {
        const qsizetype stride = qsizetype(width) * 4;
        const QImage view(band.rows.data(), width, band.last - band.from, stride, QImage::Format_RGB32);
        if (view.isNull()) throw std::bad_alloc();
        const detail::PngRowSource rows(view, layout, band.from);
        const FilterStrategy filter = way.filter;
        band.piece = detail::zlibBand(
            rows, band.first, band.last, [filter](int) { return filter; }, way, band.last == height);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    });
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_all();
  }
  // The pieces are there once this returns.
  void await() {
    if (!claimed.exchange(true)) return compress();
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return done; });
  }
};

class PngBandWriter final : public RowWriter {
 public:
  PngBandWriter(QIODevice& device, qint64 width, qint64 height, const PngLayout& layout,
                PngCompression compression, int threads, const PngBandSizes& sizes)
      : device_(device),
        width_(width),
        height_(height),
        layout_(layout),
        compression_(compression),
        threads_(threads),
        sizes_(sizes) {}
  ~PngBandWriter() override {
    // A batch on the pool reads nothing of the writer's, but is waited for so that its work ends here.
    if (running_ && running_->claimed.exchange(true)) running_->await();
  }
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  Outcome write(const uchar* rows, qsizetype stride, int count) override {
    if (!failed_.ok()) return failed_;
    if (finished_ || count > height_ - taken_)
      return fail({Status::WriteFailed, ReasonDetail{QStringLiteral("more rows than the picture's height")}});
    try {
      if (!started_ && !start().ok()) return failed_;
      for (int i = 0; i < count; ++i)
        if (!take(rows + qsizetype(i) * stride).ok()) return failed_;
    } catch (const std::bad_alloc&) {
      return fail({Status::NoMemory, {}});
    }
    return {};
  }

  Outcome finish() override {
    if (!failed_.ok()) return failed_;
    if (finished_ || taken_ != height_)
      return fail(
          {Status::WriteFailed, ReasonDetail{QStringLiteral("fewer rows than the picture's height")}});
    try {
      if (!started_ && !start().ok()) return failed_;
      if (!handOn(true).ok()) return failed_;
      std::uint8_t check[4];
      for (int i = 0; i < 4; ++i) check[i] = std::uint8_t(adler_ >> (24 - 8 * i));
      if (!put(check, 4).ok()) return failed_;
      if (!chunk_.empty() && !writeChunk("IDAT", chunk_.data(), chunk_.size()).ok()) return failed_;
      if (!writeChunk("IEND", nullptr, 0).ok()) return failed_;
    } catch (const std::bad_alloc&) {
      return fail({Status::NoMemory, {}});
    }
    finished_ = true;
    return {};
  }

 private:
  Outcome fail(Outcome outcome) {
    failed_ = std::move(outcome);
    return failed_;
  }

  // The checks writePng makes of its picture and choice, and what rows of RGB can be written as.
  Outcome checked() const {
    if (width_ < 1 || height_ < 1)
      return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
    if (compression_ != PngCompression::Normal && compression_ != PngCompression::Fast)
      return {Status::BadSettings,
              SettingDetail{.of = SettingDetail::Of::PngChoice, .value = int(compression_)}};
    if (width_ > kLargestSide || height_ > kLargestSide)
      return {
          Status::TooLargeForFormat,
          LimitDetail{
              .of = LimitDetail::Of::RowPixels, .value = kLargestSide, .width = width_, .height = height_}};
    const int depth = layout_.bitDepth;
    const bool packable = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    bool fits = false;
    switch (layout_.kind) {
      case PngLayout::Kind::Grey:
        fits = packable && layout_.palette.isEmpty();
        break;
      case PngLayout::Kind::Palette:
        fits = packable && !layout_.palette.isEmpty() && layout_.palette.size() <= (1 << depth);
        break;
      case PngLayout::Kind::Rgb:
        fits = depth == 8 && layout_.palette.isEmpty();
        break;
      case PngLayout::Kind::Rgba:
        break;
    }
    if (!fits) return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
    return {};
  }

  // The signature and the chunks before the image data, and the zlib stream's header.
  Outcome start() {
    if (Outcome bad = checked(); !bad.ok()) return fail(bad);
    started_ = true;
    const int width = int(width_);
    const std::size_t streamRowBytes = detail::packedRowBytes(layout_, width) + 1;
    perBand_ = detail::everydayRowsPerBand(layout_, width, sizes_.bandBytes);
    windowRows_ = detail::windowRows(streamRowBytes);
    way_ = detail::everydayWay(layout_, compression_);
    chunkBytes_ = std::max<std::size_t>(sizes_.chunkBytes, 1);
    rowBytes_ = std::size_t(width) * 4;
    const std::size_t bandBytes = (std::size_t(perBand_) + std::size_t(windowRows_) + 1) * rowBytes_;
    bandsPerBatch_ =
        int(std::clamp<std::size_t>(kBatchBytes / bandBytes, 1, std::size_t(threadBudget(threads_))));
    filling_.rows.reserve(bandBytes);
    filling_.last = std::min(height_, qint64(perBand_));

    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!writeBytes(kSignature, sizeof kSignature).ok()) return failed_;
    std::uint8_t header[13] = {};
    putBigEndian(header, std::uint32_t(width_));
    putBigEndian(header + 4, std::uint32_t(height_));
    header[8] = std::uint8_t(layout_.bitDepth);
    header[9] = layout_.kind == PngLayout::Kind::Grey ? 0 : layout_.kind == PngLayout::Kind::Palette ? 3 : 2;
    if (!writeChunk("IHDR", header, sizeof header).ok()) return failed_;
    if (layout_.kind == PngLayout::Kind::Palette) {
      std::vector<std::uint8_t> palette;
      for (QRgb c : layout_.palette)
        palette.insert(palette.end(),
                       {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
      if (!writeChunk("PLTE", palette.data(), palette.size()).ok()) return failed_;
    }
    const std::uint8_t zlibHeader[2] = {std::uint8_t(detail::kHeaderDefault >> 8),
                                        std::uint8_t(detail::kHeaderDefault)};
    chunk_.reserve(std::min<std::size_t>(chunkBytes_, detail::kChunkBytes));
    return put(zlibHeader, 2);
  }

  // One row into the band that fills; a full band goes to the batch, a full batch to the pool.
  Outcome take(const uchar* row) {
    filling_.rows.insert(filling_.rows.end(), row, row + rowBytes_);
    ++taken_;
    if (taken_ < filling_.last) return {};
    if (taken_ == height_) {
      batch_.push_back(std::move(filling_));
      return {};
    }
    Band next;
    next.first = filling_.last;
    next.last = int(std::min(height_, qint64(next.first) + perBand_));
    next.from = std::max(0, next.first - windowRows_ - 1);
    if (!spare_.empty()) {
      next.rows = std::move(spare_.back());
      spare_.pop_back();
      next.rows.clear();
    } else {
      next.rows.reserve(filling_.rows.capacity());
    }
    const std::size_t kept = std::size_t(next.first - next.from) * rowBytes_;
    next.rows.insert(next.rows.end(), filling_.rows.end() - std::ptrdiff_t(kept), filling_.rows.end());
    batch_.push_back(std::move(filling_));
    filling_ = std::move(next);
    if (int(batch_.size()) < bandsPerBatch_) return {};
    return handOn(false);
  }

  // The bands gathered so far to the pool, then the pieces of the batch before them to the device;
  // last: every band compressed and written before this returns.
  Outcome handOn(bool last) {
    std::shared_ptr<Batch> next;
    if (!batch_.empty()) {
      next = std::make_shared<Batch>();
      next->bands = std::move(batch_);
      batch_.clear();
      next->width = int(width_);
      next->height = int(height_);
      next->layout = layout_;
      next->way = way_;
      next->threads = threads_;
      if (!last && bandsPerBatch_ > 1)
        pelorin::runInBackground([next] {
          if (!next->claimed.exchange(true)) next->compress();
        });
    }
    std::shared_ptr<Batch> before = std::move(running_);
    running_ = next;
    if (before && !writeBatch(*before).ok()) return failed_;
    if (running_ && (last || bandsPerBatch_ == 1)) {
      before = std::move(running_);
      if (!writeBatch(*before).ok()) return failed_;
    }
    return {};
  }

  // A batch's pieces, in order, into the image data; its rows' buffers kept for later bands.
  Outcome writeBatch(Batch& batch) {
    batch.await();
    if (batch.outOfMemory) return fail({Status::NoMemory, {}});
    for (Band& band : batch.bands) {
      if (!put(band.piece.bytes.data(), band.piece.bytes.size()).ok()) return failed_;
      adler_ = detail::adler32Joined(adler_, band.piece.adler, band.piece.size);
      band.piece = {};
      spare_.push_back(std::move(band.rows));
    }
    return {};
  }

  // Bytes of the zlib stream, in image data chunks of chunkBytes_ as writePng cuts them.
  Outcome put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t part = std::min(size, chunkBytes_ - chunk_.size());
      chunk_.insert(chunk_.end(), data, data + part);
      data += part;
      size -= part;
      if (chunk_.size() < chunkBytes_) break;
      if (!writeChunk("IDAT", chunk_.data(), chunk_.size()).ok()) return failed_;
      chunk_.clear();
    }
    return {};
  }

  Outcome writeChunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    putBigEndian(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = detail::crc32Of(0, head + 4, 4);
    if (size > 0) crc = detail::crc32Of(crc, data, size);
    std::uint8_t tail[4];
    putBigEndian(tail, crc);
    if (!writeBytes(head, 8).ok()) return failed_;
    if (size > 0 && !writeBytes(data, size).ok()) return failed_;
    return writeBytes(tail, 4);
  }

  Outcome writeBytes(const std::uint8_t* data, std::size_t size) {
    errno = 0;  // so that a device that is no file leaves no stale reason behind
    if (device_.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
      return fail({statusFromErrno(errno, Status::WriteFailed), ReasonDetail{device_.errorString()}});
    return {};
  }

  static void putBigEndian(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(v >> (24 - 8 * i));
  }

  QIODevice& device_;
  const qint64 width_;
  const qint64 height_;
  const PngLayout layout_;
  const PngCompression compression_;
  const int threads_;
  const PngBandSizes sizes_;

  Outcome failed_;
  bool started_ = false;
  bool finished_ = false;
  int perBand_ = 1;
  int windowRows_ = 0;
  int bandsPerBatch_ = 1;
  BandWay way_;
  std::size_t chunkBytes_ = detail::kChunkBytes;
  std::size_t rowBytes_ = 0;

  qint64 taken_ = 0;
  Band filling_;
  std::vector<Band> batch_;
  std::shared_ptr<Batch> running_;
  std::vector<std::vector<uchar>> spare_;
  std::vector<std::uint8_t> chunk_;
  std::uint32_t adler_ = 1;  // of nothing
};

}  // namespace

std::unique_ptr<RowWriter> makePngRowWriter(QIODevice& device, qint64 width, qint64 height,
                                            const PngLayout& layout, PngCompression compression,
                                            int threads) {
  return detail::makePngRowWriter(device, width, height, layout, compression, threads, {});
}

namespace detail {

std::unique_ptr<RowWriter> makePngRowWriter(QIODevice& device, qint64 width, qint64 height,
                                            const PngLayout& layout, PngCompression compression, int threads,
                                            const PngBandSizes& sizes) {
  if (compression == PngCompression::Smallest) return nullptr;
  return std::make_unique<PngBandWriter>(device, width, height, layout, compression, threads, sizes);
}

}  // namespace detail

}  // namespace pelorin::codec
