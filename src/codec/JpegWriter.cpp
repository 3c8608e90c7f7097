// SPDX-License-Identifier: MIT
#include "codec/JpegWriter.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "codec/FileAccess.h"
#include "codec/JpegErrors.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 16;

// Everything libjpeg needs, in plain members: the function that calls setjmp must hold nothing
// with a destructor, and longjmp must skip none.
struct JpegJob {
  jpeg_compress_struct cinfo{};
  detail::JpegErrors errors;
  jpeg_destination_mgr destination{};
  bool created = false;

  QIODevice* device = nullptr;
  // Tells a failed device write from an error of libjpeg's own, since both leave encode by the
  // same jump.
  bool deviceFailed = false;
  int deviceErrno = 0;
  // Borrowed from writeJpeg, whose vector outlives the jump.
  JOCTET* buffer = nullptr;
  std::size_t bufferSize = 0;

  int quality = 88;
  bool progressive = false;
  bool grey = false;
  std::size_t memory = 0;  // libjpeg's own, 0: as much as it asks for
};

bool rowIsGrey(const QRgb* row, int width) {
  // Blue and green equal, green and red equal; no early exit inside the row, so the loop vectorises.
  std::uint32_t differs = 0;
  for (int x = 0; x < width; ++x) differs |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
  return differs == 0;
}

// Whether red, green and blue are equal in every pixel of an RGB32 picture, in parts on the pool;
// it stops at the first part with a colour.
bool everyPixelGrey(const QImage& image) {
  constexpr int kRowsAPart = 256;
  const int height = image.height();
  const auto parts = std::size_t((height + kRowsAPart - 1) / kRowsAPart);
  std::atomic<bool> colour{false};
  pelorin::parallelFor(parts, 0, [&](std::size_t part) {
    const int last = std::min(height, int(part + 1) * kRowsAPart);
    for (int y = int(part) * kRowsAPart; y < last && !colour.load(std::memory_order_relaxed); ++y)
      if (!rowIsGrey(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width()))
        colour.store(true, std::memory_order_relaxed);
  });
  return !colour.load();
}

JpegJob* jobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

void startDestination(j_compress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->dest->next_output_byte = job->buffer;
  cinfo->dest->free_in_buffer = job->bufferSize;
}

// A short write counts as a failure too. ERREXIT ends in onError and so does not return, which is
// why the device's state is recorded before it.
void writeOut(j_compress_ptr cinfo, std::size_t bytes) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  errno = 0;  // so that a device that is no file leaves no stale reason behind
  if (job->device->write(reinterpret_cast<const char*>(job->buffer), qint64(bytes)) != qint64(bytes)) {
    job->deviceFailed = true;
    job->deviceErrno = errno;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// Called when the buffer is full. The whole bufferSize is written whatever free_in_buffer says, as
// libjpeg's contract for this callback demands. TRUE means the space is free again; FALSE would
// suspend the compressor.
boolean emptyDestination(j_compress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  writeOut(cinfo, job->bufferSize);
  cinfo->dest->next_output_byte = job->buffer;
  cinfo->dest->free_in_buffer = job->bufferSize;
  return TRUE;
}

// Writes the last, partly filled buffer: with 65,000 of 65,536 bytes free, 536 go out.
void termDestination(j_compress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  writeOut(cinfo, job->bufferSize - cinfo->dest->free_in_buffer);
}

// The settings, the compressor and the file's headers, for a width x height picture.
bool startJob(JpegJob* job, JDIMENSION width, JDIMENSION height) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  cinfo->err = detail::useJpegErrors(job->errors);
  // Kept by jpeg_create_compress, and needed by the destination's calls.
  cinfo->client_data = job;
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_compress(cinfo);
  job->created = true;
  if (job->memory) cinfo->mem->max_memory_to_use = long(job->memory);
  job->destination.init_destination = startDestination;
  job->destination.empty_output_buffer = emptyDestination;
  job->destination.term_destination = termDestination;
  cinfo->dest = &job->destination;

  cinfo->image_width = width;
  cinfo->image_height = height;
  // RGB32 lies in memory as B, G, R, X on little-endian machines and X, R, G, B on big-endian ones.
  cinfo->input_components = 4;
  cinfo->in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_set_defaults(cinfo);
  // One grey component where the picture has no colour: libjpeg's grey of R = G = B is that value,
  // and the file is a third of the samples to code.
  if (job->grey) jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  cinfo->optimize_coding = TRUE;
  if (job->progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  return true;
}

// The next `count` RGB32 rows, `stride` bytes apart.
bool writeRows(JpegJob* job, const uchar* first, qsizetype stride, JDIMENSION count) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->errors.jump)) return false;
  JSAMPROW rows[16];
  for (JDIMENSION done = 0; done < count;) {
    const JDIMENSION n = std::min<JDIMENSION>(16, count - done);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(first + qsizetype(done + i) * stride);
    done += jpeg_write_scanlines(cinfo, rows, n);
  }
  return true;
}

bool finishJob(JpegJob* job) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_finish_compress(&job->cinfo);
  return true;
}

Outcome checkSettings(qint64 width, qint64 height, const JpegOptions& options) {
  if (width < 1 || height < 1) return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  if (options.quality < 1 || options.quality > 100)
    return {Status::BadSettings,
            SettingDetail{.of = SettingDetail::Of::JpegQuality, .value = options.quality}};
  if (width > kMaxJpegSide || height > kMaxJpegSide)
    return {Status::TooLargeForFormat,
            LimitDetail{
                .of = LimitDetail::Of::JpegSide, .value = kMaxJpegSide, .width = width, .height = height}};
  return {};
}

// The outcome of a job that failed in the library or on the device.
Outcome failure(const JpegJob& job) {
  if (job.deviceFailed)
    return {statusFromErrno(job.deviceErrno, Status::WriteFailed), ReasonDetail{job.device->errorString()}};
  return {Status::WriteFailed, ReasonDetail{QString::fromLatin1(job.errors.message)}};
}

class JpegRowWriter final : public RowWriter {
 public:
  JpegRowWriter(QIODevice& device, qint64 width, qint64 height, const JpegOptions& options, bool grey,
                std::size_t memory)
      : width_(width), height_(height), options_(options) {
    job_.memory = memory;
    job_.device = &device;
    job_.quality = options.quality;
    job_.progressive = options.progressive;
    job_.grey = grey;
  }
  ~JpegRowWriter() override {
    if (job_.created) jpeg_destroy_compress(&job_.cinfo);
  }
  JpegRowWriter(const JpegRowWriter&) = delete;
  JpegRowWriter& operator=(const JpegRowWriter&) = delete;

  Outcome write(const uchar* rows, qsizetype stride, int count) override {
    if (Outcome begun = begin(); !begun.ok()) return begun;
    if (count < 0 || qint64(count) > height_ - qint64(job_.cinfo.next_scanline))
      return fail({Status::WriteFailed, ReasonDetail{QStringLiteral("more rows than the picture has")}});
    if (!writeRows(&job_, rows, stride, JDIMENSION(count))) return fail(failure(job_));
    return {};
  }

  Outcome finish() override {
    if (Outcome begun = begin(); !begun.ok()) return begun;
    if (!finishJob(&job_)) return fail(failure(job_));
    finished_ = true;
    return {};
  }

 private:
  // The settings checked and the headers begun, once; after a failure, that failure again.
  Outcome begin() {
    if (!outcome_.ok()) return outcome_;
    if (finished_) return fail({Status::WriteFailed, ReasonDetail{QStringLiteral("rows after the end")}});
    if (job_.created) return {};
    if (Outcome settings = checkSettings(width_, height_, options_); !settings.ok()) return fail(settings);
    try {
      buffer_.resize(kBufferBytes);
    } catch (const std::bad_alloc&) {
      return fail({Status::NoMemory});
    }
    job_.buffer = buffer_.data();
    job_.bufferSize = buffer_.size();
    if (!startJob(&job_, JDIMENSION(width_), JDIMENSION(height_))) return fail(failure(job_));
    return {};
  }
  Outcome fail(Outcome outcome) {
    outcome_ = outcome;
    return outcome;
  }

  qint64 width_;
  qint64 height_;
  JpegOptions options_;
  JpegJob job_;
  std::vector<JOCTET> buffer_;
  Outcome outcome_;
  bool finished_ = false;
};

}  // namespace

Outcome writeJpeg(const QImage& source, const JpegOptions& options, QIODevice& device) {
  if (source.isNull()) return checkSettings(0, 0, options);
  if (Outcome settings = checkSettings(source.width(), source.height(), options); !settings.ok())
    return settings;
  try {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    std::vector<JOCTET> buffer(kBufferBytes);
    JpegJob job;
    job.device = &device;
    job.buffer = buffer.data();
    job.bufferSize = buffer.size();
    job.quality = options.quality;
    job.progressive = options.progressive;
    job.grey = everyPixelGrey(image);
    const bool ok = startJob(&job, JDIMENSION(image.width()), JDIMENSION(image.height())) &&
                    writeRows(&job, image.constBits(), image.bytesPerLine(), JDIMENSION(image.height())) &&
                    finishJob(&job);
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    if (ok) return {};
    return failure(job);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

std::unique_ptr<RowWriter> makeJpegRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             const JpegOptions& options, bool grey) {
  return detail::makeJpegRowWriter(device, width, height, options, grey, 0);
}

qint64 jpegCoefficientBytes(qint64 width, qint64 height, bool grey) {
  constexpr qint64 kBlockBytes = 64 * sizeof(JCOEF);
  const auto up = [](qint64 n, qint64 by) { return (std::max<qint64>(n, 0) + by - 1) / by; };
  // One 8 x 8 block of grey; in colour, four blocks of luma and one of each chroma to 16 x 16.
  if (grey) return up(width, 8) * up(height, 8) * kBlockBytes;
  return up(width, 16) * up(height, 16) * 6 * kBlockBytes;
}

namespace detail {

std::unique_ptr<RowWriter> makeJpegRowWriter(QIODevice& device, qint64 width, qint64 height,
                                             const JpegOptions& options, bool grey, std::size_t memory) {
  return std::make_unique<JpegRowWriter>(device, width, height, options, grey, memory);
}

}  // namespace detail

}  // namespace pelorin::codec
