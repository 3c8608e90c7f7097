// SPDX-License-Identifier: MIT
#include "codec/WebpWriter.h"

#include <webp/encode.h>

#include <QIODevice>
#include <cerrno>
#include <memory>

#include "codec/FileAccess.h"

namespace pelorin::codec {

namespace {

// Encodes a QImage to WebP in memory and then writes the result to the device in one call, so a
// failed encode leaves the device untouched. writeWebp checks picture, quality and size first,
// lets libwebp import the pixels, and encodes from that copy. The two deleters release what
// libwebp allocated inside structs that themselves live on the stack.
struct PictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

struct MemoryWriterClear {
  void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

}  // namespace

Outcome writeWebp(const QImage& source, int quality, QIODevice& device) {
  if (source.isNull() || source.width() < 1 || source.height() < 1)
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  // kWebpLossless is -1, outside the range, so it is let through by name; -2 and 101 are refused.
  if (quality != kWebpLossless && (quality < 0 || quality > 100))
    return {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::WebpQuality, .value = quality}};
  if (source.width() > kMaxWebpSide || source.height() > kMaxWebpSide)
    return {Status::TooLargeForFormat, LimitDetail{.of = LimitDetail::Of::WebpSide,
                                                   .value = kMaxWebpSide,
                                                   .width = source.width(),
                                                   .height = source.height()}};
  // Only Format_ARGB32 keeps its alpha. Any other format, premultiplied ones included, goes
  // through RGB32 and comes out opaque.
  const bool alpha = source.format() == QImage::Format_ARGB32;
  QImage image = alpha ? source : source.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return {Status::NoMemory, {}};
  WebPConfig config;
  if (!WebPConfigInit(&config)) return {Status::NoMemory, {}};
  config.lossless = quality == kWebpLossless ? 1 : 0;
  // In lossless mode this sets the compression effort, not a loss of detail.
  config.quality = quality == kWebpLossless ? 75.0f : float(quality);
  config.exact = 1;  // the colour under a transparent pixel stays as it is
  config.thread_level = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return {Status::NoMemory, {}};
  // Keeps the import in ARGB; YUV would already lose colour before a lossless encode.
  picture.use_argb = 1;
  picture.width = image.width();
  picture.height = image.height();
  const std::unique_ptr<WebPPicture, PictureFree> owned(&picture);
  if (!alpha) {
    // RGB32's unused top byte must not be taken for alpha.
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
  }
  // QRgb in memory is B, G, R, A.
  if (!WebPPictureImportBGRA(&picture, image.constBits(), int(image.bytesPerLine())))
    return {Status::NoMemory, {}};
  // The import made its own copy, so this reference is dropped before the encoder takes its
  // memory.
  image = {};
  WebPMemoryWriter memory;
  WebPMemoryWriterInit(&memory);
  const std::unique_ptr<WebPMemoryWriter, MemoryWriterClear> written(&memory);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &memory;
  if (!WebPEncode(&config, &picture))
    return {picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? Status::NoMemory : Status::WriteFailed, {}};
  // Cleared so that a failed write is not blamed on an error left from an earlier call.
  errno = 0;
  if (device.write(reinterpret_cast<const char*>(memory.mem), qint64(memory.size)) != qint64(memory.size))
    return {statusFromErrno(errno, Status::WriteFailed), ReasonDetail{device.errorString()}};
  return {};
}

}  // namespace pelorin::codec
