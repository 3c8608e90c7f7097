// SPDX-License-Identifier: MIT
#include "codec/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <QIODevice>
#include <cstring>
#include <memory>

#include "codec/CodecLimits.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

// Decodes WebP data from a device through libwebp. probeWebp looks at a short head only, while
// readWebp loads the file as its RIFF header sizes it, checks it with features and hands the bytes
// to decodeFirstFrame or decodeStill. The cut flag set while loading travels with the bytes and
// helps choose between Ok, Incomplete and Truncated. Both decoders fill a local image and move it
// into *picture only when it is finished, so a failure leaves the caller's picture alone.
SizeDetail sizeDetail(qint64 width, qint64 height) { return {width, height}; }

// RIFF header, chunk header and the first bytes of any chunk: enough for WebPGetFeatures.
constexpr qint64 kHeadBytes = 64;

// The whole RIFF file as its header sizes it, or less where the device ends first.
Outcome readFile(QIODevice& device, QByteArray* data, bool* cut) {
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  // peek leaves the position at 0, so the read below still starts with the RIFF header and pos()
  // takes nothing off the available size.
  const QByteArray head = device.peek(12);
  if (head.size() < 12) return {Status::Truncated, {}};
  if (!head.startsWith("RIFF") || head.mid(8, 4) != "WEBP") return {Status::Corrupt, {}};
  // Little-endian. Each char goes through quint8 first, since a signed char of 0x80 or more would
  // spread its sign over the higher bytes.
  const quint32 riff = quint32(quint8(head[4])) | quint32(quint8(head[5])) << 8 |
                       quint32(quint8(head[6])) << 16 | quint32(quint8(head[7])) << 24;
  // The RIFF size leaves out its own first eight bytes: a field of 292 means a file of 300. With
  // 200 bytes on the device, 200 are read and *cut is set; with 400, the last 100 are ignored. The
  // sum is 64-bit so that a field near 4 GiB cannot wrap.
  const qint64 wanted = qint64(riff) + 8;
  const qint64 available = device.size() - device.pos();
  try {
    *data = device.read(qMin(wanted, available));
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  // Fewer bytes than the device said it had is a read error, not a cut file.
  if (data->size() < qMin(wanted, available)) return {Status::ReadFailed, {}};
  *cut = data->size() < wanted;
  return {};
}

// Fills *f and turns away bad or oversized dimensions, so callers run it before they allocate
// pixels.
Outcome features(const QByteArray& data, WebPBitstreamFeatures* f) {
  const VP8StatusCode code =
      WebPGetFeatures(reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size()), f);
  if (code == VP8_STATUS_NOT_ENOUGH_DATA) return {Status::Truncated, {}};
  if (code != VP8_STATUS_OK) return {Status::Corrupt, {}};
  if (f->width <= 0 || f->height <= 0) return {Status::Corrupt, sizeDetail(f->width, f->height)};
  if (!withinPixelLimit(f->width, f->height)) return {Status::TooLarge, sizeDetail(f->width, f->height)};
  return {};
}

// For failures only: VP8_STATUS_OK would fall into the default and come out as Corrupt.
Status statusOf(VP8StatusCode code) {
  switch (code) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return Status::NoMemory;
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Status::Truncated;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Status::Unsupported;
    default:
      return Status::Corrupt;
  }
}

// A null image stands for lack of memory, so callers test isNull() and need no handler of their
// own.
QImage newPicture(int width, int height) {
  try {
    return makeBigImage(width, height, QImage::Format_ARGB32);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Every picture is flattened: a lossless stream decodes its alpha even where its header says
// that none is used.
void finish(QImage& image, bool keepAlpha) {
  if (keepAlpha) return;
  const qsizetype width = image.width();
  for (int y = 0; y < image.height(); ++y)
    flattenRowOverWhite(reinterpret_cast<QRgb*>(image.scanLine(y)), width);
  // Changes the format in place without converting pixels, so it has to follow the flattening,
  // which still needs the alpha.
  image.reinterpretAsFormat(QImage::Format_RGB32);
}

// A still picture, straight into the picture's rows. A file cut short is decoded again
// incrementally, for the rows before the cut.
Outcome decodeStill(const QByteArray& data, bool cut, QImage* picture, bool keepAlpha) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return {Status::Corrupt, {}};
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const std::size_t size = std::size_t(data.size());
  // Also fills config.input, which gives the image its size.
  if (Outcome f = features(data, &config.input); !f.ok()) return f;
  QImage image = newPicture(config.input.width, config.input.height);
  if (image.isNull()) return {Status::NoMemory, {}};
  config.output.colorspace = MODE_BGRA;  // QRgb's byte order in memory
  // libwebp writes into the QImage's own buffer, so image must not be reallocated or detached
  // while config or a decoder made from it is in use.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bits();
  config.output.u.RGBA.stride = int(image.bytesPerLine());
  config.output.u.RGBA.size = std::size_t(image.sizeInBytes());
  config.options.use_threads = 1;
  // A file known to be cut skips the full decode and goes straight to the incremental one. An
  // uncut file whose inner data runs short gets there too.
  const VP8StatusCode code = cut ? VP8_STATUS_NOT_ENOUGH_DATA : WebPDecode(bytes, size, &config);
  if (code == VP8_STATUS_OK) {
    finish(image, keepAlpha);
    *picture = std::move(image);
    return {};
  }
  if (code != VP8_STATUS_NOT_ENOUGH_DATA) return {statusOf(code), {}};

  // Rows that the decoder never reaches keep this opaque black, which flattening over white does
  // not change.
  image.fill(0xFF000000u);
  config.options.use_threads = 0;
  std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> incremental(WebPIDecode(nullptr, 0, &config),
                                                                     WebPIDelete);
  if (!incremental) return {Status::NoMemory, {}};
  // WebPIUpdate takes the whole data from its first byte, not just a new portion. SUSPENDED means
  // that it used what there was and wants more.
  const VP8StatusCode partial = WebPIUpdate(incremental.get(), bytes, size);
  if (partial != VP8_STATUS_OK && partial != VP8_STATUS_SUSPENDED) return {statusOf(partial), {}};
  int rows = 0;
  // rows receives the number of rows decoded so far; with none there is no picture worth
  // returning.
  if (!WebPIDecGetRGB(incremental.get(), &rows, nullptr, nullptr, nullptr) || rows <= 0)
    return {Status::Truncated, {}};
  finish(image, keepAlpha);
  *picture = std::move(image);
  // A cut file can still be Ok, when the cut lies behind the image data.
  return {partial == VP8_STATUS_OK ? Status::Ok : Status::Incomplete, {}};
}

struct AnimDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation on its canvas, as libwebp's animation decoder composes it.
Outcome decodeFirstFrame(const QByteArray& data, bool cut, QImage* picture, WebpRead* about, bool keepAlpha) {
  WebPBitstreamFeatures f;
  // Comes before WebPAnimDecoderNew, which allocates canvas buffers of its own.
  if (Outcome checked = features(data, &f); !checked.ok()) return checked;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return {Status::Corrupt, {}};
  options.color_mode = MODE_BGRA;
  options.use_threads = 1;
  const WebPData input{reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size())};
  std::unique_ptr<WebPAnimDecoder, AnimDelete> decoder(WebPAnimDecoderNew(&input, &options));
  if (!decoder) return {cut ? Status::Truncated : Status::Corrupt, {}};
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return {Status::Corrupt, {}};
  if (!withinPixelLimit(info.canvas_width, info.canvas_height))
    return {Status::TooLarge, sizeDetail(info.canvas_width, info.canvas_height)};
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
    return {cut ? Status::Truncated : Status::Corrupt, {}};
  QImage image = newPicture(int(info.canvas_width), int(info.canvas_height));
  if (image.isNull()) return {Status::NoMemory, {}};
  const std::size_t rowBytes = std::size_t(info.canvas_width) * 4;
  // frame belongs to the decoder and goes away with it, so the pixels are copied out. Its rows are
  // packed at four bytes a pixel, while scanLine follows the image's own stride.
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), frame + rowBytes * std::size_t(y), rowBytes);
  finish(image, keepAlpha);
  if (about) about->severalFrames = info.frame_count > 1;
  *picture = std::move(image);
  return {cut ? Status::Incomplete : Status::Ok, {}};
}

}  // namespace

Outcome probeWebp(QIODevice& device, WebpHeader* header) {
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  const QByteArray head = device.read(kHeadBytes);
  WebPBitstreamFeatures f;
  // *header is written only once this check has passed.
  if (Outcome checked = features(head, &f); !checked.ok()) return checked;
  *header = {f.width, f.height, f.has_animation != 0};
  return {};
}

Outcome readWebp(QIODevice& device, QImage* picture, WebpRead* about, bool keepAlpha) {
  QByteArray data;
  bool cut = false;
  if (Outcome read = readFile(device, &data, &cut); !read.ok()) return read;
  WebPBitstreamFeatures f;
  // Needed here for has_animation, which picks the decoder.
  if (Outcome checked = features(data, &f); !checked.ok()) return checked;
  if (f.has_animation) return decodeFirstFrame(data, cut, picture, about, keepAlpha);
  return decodeStill(data, cut, picture, keepAlpha);
}

}  // namespace pelorin::codec
