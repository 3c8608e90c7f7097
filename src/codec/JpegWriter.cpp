// SPDX-License-Identifier: MIT
#include "codec/JpegWriter.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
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

// Everything libjpeg needs, in plain members: the function that calls setjmp must hold nothing
// with a destructor, and longjmp must skip none.
struct JpegJob {
  jpeg_compress_struct cinfo{};
  detail::JpegErrors errors;
  jpeg_destination_mgr destination{};
  bool created = false;

  QIODevice* device = nullptr;
  bool deviceFailed = false;
  int deviceErrno = 0;
  JOCTET* buffer = nullptr;
  std::size_t bufferSize = 0;

  const QImage* image = nullptr;
  int quality = 88;
  bool progressive = false;
  bool grey = false;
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

void writeOut(j_compress_ptr cinfo, std::size_t bytes) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  errno = 0;  // so that a device that is no file leaves no stale reason behind
  if (job->device->write(reinterpret_cast<const char*>(job->buffer), qint64(bytes)) != qint64(bytes)) {
    job->deviceFailed = true;
    job->deviceErrno = errno;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

boolean emptyDestination(j_compress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  writeOut(cinfo, job->bufferSize);
  cinfo->dest->next_output_byte = job->buffer;
  cinfo->dest->free_in_buffer = job->bufferSize;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  writeOut(cinfo, job->bufferSize - cinfo->dest->free_in_buffer);
}

bool encode(JpegJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  cinfo->err = detail::useJpegErrors(job->errors);
  // Kept by jpeg_create_compress, and needed by the destination's calls.
  cinfo->client_data = job;
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_compress(cinfo);
  job->created = true;
  job->destination.init_destination = startDestination;
  job->destination.empty_output_buffer = emptyDestination;
  job->destination.term_destination = termDestination;
  cinfo->dest = &job->destination;

  cinfo->image_width = JDIMENSION(job->image->width());
  cinfo->image_height = JDIMENSION(job->image->height());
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
  JSAMPROW rows[16];
  while (cinfo->next_scanline < cinfo->image_height) {
    JDIMENSION count = 0;
    for (; count < 16 && cinfo->next_scanline + count < cinfo->image_height; ++count)
      rows[count] = const_cast<JSAMPROW>(job->image->constScanLine(int(cinfo->next_scanline + count)));
    jpeg_write_scanlines(cinfo, rows, count);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

Outcome writeJpeg(const QImage& source, const JpegOptions& options, QIODevice& device) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  if (options.quality < 1 || options.quality > 100)
    return {Status::BadSettings,
            SettingDetail{.of = SettingDetail::Of::JpegQuality, .value = options.quality}};
  if (source.width() > kMaxJpegSide || source.height() > kMaxJpegSide)
    return {Status::TooLargeForFormat, LimitDetail{.of = LimitDetail::Of::JpegSide,
                                                   .value = kMaxJpegSide,
                                                   .width = source.width(),
                                                   .height = source.height()}};
  try {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    std::vector<JOCTET> buffer(1 << 16);
    JpegJob job;
    job.device = &device;
    job.buffer = buffer.data();
    job.bufferSize = buffer.size();
    job.image = &image;
    job.quality = options.quality;
    job.progressive = options.progressive;
    job.grey = everyPixelGrey(image);
    const bool ok = encode(&job);
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    if (ok) return {};
    if (job.deviceFailed)
      return {statusFromErrno(job.deviceErrno, Status::WriteFailed), ReasonDetail{device.errorString()}};
    return {Status::WriteFailed, ReasonDetail{QString::fromLatin1(job.errors.message)}};
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
}

}  // namespace pelorin::codec
