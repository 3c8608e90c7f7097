// SPDX-License-Identifier: MIT
#include "codec/PngRowWriter.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>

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
// The packed rows of the bands between the writer and the file at most, unless the threads need more.
constexpr std::size_t kInFlightBytes = std::size_t(32) << 20;

// One band's rows, packed, with the rows before it that its window needs, and its piece once made.
struct Band {
  enum class State { Waiting, Working, Done };
  std::vector<std::uint8_t> rows;  // rows from..last-1 of the picture
  int from = 0;
  int first = 0;
  int last = 0;
  State state = State::Waiting;
  BandPiece piece;
};

// The bands on their way to the file, in order. The pool's threads take waiting bands one at a
// time; the writer takes them too instead of waiting, so that it never waits for a task still
// queued behind busy threads (pelorin-cli runs its files on the pool), only for bands in the works.
struct Flight {
  int width = 0;
  int height = 0;
  PngLayout layout;
  BandWay way;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Band> bands;  // front: the next to write
  std::size_t firstWaiting = 0;
  int tasks = 0;  // on the pool, queued or running
  bool closing = false;
  bool outOfMemory = false;

  // Under the lock.
  Band* claim() {
    if (closing || firstWaiting == bands.size()) return nullptr;
    Band& band = bands[firstWaiting++];
    band.state = Band::State::Working;
    return &band;
  }
  // Without the lock, on a band claimed.
  void compress(Band& band) {
    try {
      const detail::PngRowSource rows(band.rows.data(), width, band.from, band.last - band.from, layout);
      const FilterStrategy filter = way.filter;
      band.piece = detail::zlibBand(
          rows, band.first, band.last, [filter](int) { return filter; }, way, band.last == height);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex);
      outOfMemory = true;
    }
  }
  // Under the lock, which it lets go while it works.
  void compressClaimed(Band& band, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    compress(band);
    lock.lock();
    band.state = Band::State::Done;
    changed.notify_all();
  }
  static void work(const std::shared_ptr<Flight>& flight) {
    std::unique_lock lock(flight->mutex);
    while (Band* band = flight->claim()) flight->compressClaimed(*band, lock);
    --flight->tasks;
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
    if (!flight_) return;
    // Tasks still queued find nothing to do; bands in the works are waited for, so that no work
    // outlives the writer.
    std::unique_lock lock(flight_->mutex);
    flight_->closing = true;
    flight_->changed.wait(lock, [this] {
      return std::none_of(flight_->bands.begin(), flight_->bands.end(),
                          [](const Band& band) { return band.state == Band::State::Working; });
    });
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
      if (!drain(true).ok()) return failed_;
      std::uint8_t check[4];
      putBigEndian(check, adler_);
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
    rowBytes_ = detail::packedRowBytes(layout_, width);
    perBand_ = detail::everydayRowsPerBand(layout_, width, sizes_.bandBytes);
    windowRows_ = detail::windowRows(rowBytes_ + 1);
    chunkBytes_ = std::max<std::size_t>(sizes_.chunkBytes, 1);
    packer_.emplace(layout_);
    flight_ = std::make_shared<Flight>();
    flight_->width = width;
    flight_->height = int(height_);
    flight_->layout = layout_;
    flight_->way = detail::everydayWay(layout_, compression_);
    // Every thread busy and as many bands again ready, in a bounded amount of memory.
    const int budget = threadBudget(threads_);
    helpers_ = budget - 1;
    const std::size_t bandBytes = (std::size_t(perBand_) + std::size_t(windowRows_) + 1) * rowBytes_;
    inFlight_ = helpers_ == 0 ? 1
                              : std::clamp<std::size_t>(kInFlightBytes / std::max<std::size_t>(bandBytes, 1),
                                                        std::size_t(budget) + 1, 2 * std::size_t(budget));
    filling_.rows.reserve(bandBytes);
    filling_.last = int(std::min(height_, qint64(perBand_)));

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

  // One row, packed, into the band that fills; a full band is handed on.
  Outcome take(const uchar* row) {
    // The layout comes from an earlier look at the picture, which may have changed since.
    if (!packer_->holds(reinterpret_cast<const QRgb*>(row), int(width_)))
      return fail(
          {Status::WriteFailed, ReasonDetail{QStringLiteral("a colour outside the layout surveyed")}});
    const std::size_t at = filling_.rows.size();
    filling_.rows.resize(at + rowBytes_);
    packer_->pack(reinterpret_cast<const QRgb*>(row), int(width_), filling_.rows.data() + at);
    ++taken_;
    if (taken_ < filling_.last) return {};
    Band next;
    if (taken_ < height_) {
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
    }
    {
      std::lock_guard lock(flight_->mutex);
      flight_->bands.push_back(std::move(filling_));
      if (flight_->tasks < helpers_) {
        ++flight_->tasks;
        pelorin::runInBackground([flight = flight_] { Flight::work(flight); });
      }
    }
    filling_ = std::move(next);
    return drain(false);
  }

  // The bands done at the front to the file; until fewer than inFlight_ are left (all: none),
  // waiting bands compressed here, or the front waited for.
  Outcome drain(bool all) {
    Flight& f = *flight_;
    std::unique_lock lock(f.mutex);
    for (;;) {
      while (!f.bands.empty() && f.bands.front().state == Band::State::Done) {
        if (f.outOfMemory) return fail({Status::NoMemory, {}});
        Band band = std::move(f.bands.front());
        f.bands.pop_front();
        --f.firstWaiting;
        lock.unlock();
        if (!put(band.piece.bytes.data(), band.piece.bytes.size()).ok()) return failed_;
        adler_ = detail::adler32Joined(adler_, band.piece.adler, band.piece.size);
        spare_.push_back(std::move(band.rows));
        lock.lock();
      }
      if (f.bands.empty() || (!all && f.bands.size() < inFlight_)) return {};
      if (Band* band = f.claim()) {
        f.compressClaimed(*band, lock);
        continue;
      }
      f.changed.wait(lock, [&f] { return f.bands.front().state == Band::State::Done; });
    }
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
  std::size_t rowBytes_ = 0;
  int perBand_ = 1;
  int windowRows_ = 0;
  int helpers_ = 0;
  std::size_t inFlight_ = 1;
  std::size_t chunkBytes_ = detail::kChunkBytes;
  std::optional<detail::RowPacker> packer_;

  qint64 taken_ = 0;
  Band filling_;
  std::shared_ptr<Flight> flight_;
  std::vector<std::vector<std::uint8_t>> spare_;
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
