// SPDX-License-Identifier: MIT
#include "codec/GifReader.h"

#include <gif_lib.h>

#include <QIODevice>
#include <memory>
#include <vector>

#include "codec/CodecLimits.h"
#include "core/BigImage.h"

namespace pelorin::codec {

namespace {

int readFromDevice(GifFileType* gif, GifByteType* buffer, int length) {
  auto* device = static_cast<QIODevice*>(gif->UserData);
  const qint64 n = device->read(reinterpret_cast<char*>(buffer), length);
  return n < 0 ? 0 : int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

ReasonDetail gifError(int code) {
  const char* text = GifErrorString(code);
  return {text ? QString::fromLatin1(text) : QString()};
}

// A transparent pixel over white.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

QRgb opaque(const GifColorType& c) { return qRgb(c.Red, c.Green, c.Blue); }

// Row y of the frame for the n-th row in the file, with interlaced rows in their four passes.
int interlacedRow(int n, int height) {
  static constexpr int start[4] = {0, 4, 2, 1};
  static constexpr int step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
    if (n < rows) return start[pass] + n * step[pass];
    n -= rows;
  }
  return height;  // not reached for n < height
}

// After a whole frame: whether another one follows, past any extensions; a damaged rest says no.
bool anotherFrameFollows(GifFileType* gif) {
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    if (record == IMAGE_DESC_RECORD_TYPE) return true;
    if (record != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
}

// Reads up to the first frame's descriptor; transparent is the index its graphic control block
// makes transparent, or -1.
Outcome readToFirstFrame(GifFileType* gif, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return {Status::Corrupt, gifError(gif->Error)};
    if (record == TERMINATE_RECORD_TYPE) return {Status::Corrupt, {}};
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return {Status::Corrupt, gifError(gif->Error)};
      // The graphic control block: flags, delay, transparent index. The last one before the frame counts.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 1) ? block[4] : -1;
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return {Status::Corrupt, gifError(gif->Error)};
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    return {Status::Corrupt, {}};
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    return {gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM ? Status::NoMemory : Status::Corrupt,
            gifError(gif->Error)};
  return {};
}

// Colours as Qt's reader gives them over white: an index past the map, or the transparent one,
// is white; without any map every index is black, or white in a picture with transparency.
void framePalette(const GifFileType* gif, int transparent, QRgb (&palette)[256]) {
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  for (int i = 0; i < 256; ++i) {
    if (!map)
      palette[i] = transparent >= 0 ? kWhite : kBlack;
    else
      palette[i] = i < map->ColorCount ? opaque(map->Colors[i]) : kWhite;
  }
  if (transparent >= 0) palette[transparent] = kWhite;
}

// The screen before the frame: transparent, or the background colour around a smaller frame.
QRgb screenColour(const GifFileType* gif, int transparent) {
  const GifImageDesc& frame = gif->Image;
  const bool fullSize =
      frame.Left == 0 && frame.Top == 0 && frame.Width >= gif->SWidth && frame.Height >= gif->SHeight;
  if (transparent >= 0) return kWhite;
  if (fullSize || !gif->SColorMap) return kBlack;
  const int background = gif->SBackGroundColor;
  return background < gif->SColorMap->ColorCount ? opaque(gif->SColorMap->Colors[background]) : kWhite;
}

}  // namespace

Outcome readGif(QIODevice& device, QImage* picture, bool* severalFrames) {
  int error = 0;
  GifFile gif(DGifOpen(&device, readFromDevice, &error));
  if (!gif) return {error == D_GIF_ERR_NOT_ENOUGH_MEM ? Status::NoMemory : Status::Corrupt, gifError(error)};
  const qint64 width = gif->SWidth;
  const qint64 height = gif->SHeight;
  if (width <= 0 || height <= 0) return {Status::Corrupt, SizeDetail{width, height}};
  if (!withinPixelLimit(width, height)) return {Status::TooLarge, SizeDetail{width, height}};

  int transparent = -1;
  if (const Outcome first = readToFirstFrame(gif.get(), transparent); !first.ok()) return first;
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return {Status::Corrupt, SizeDetail{frame.Width, frame.Height}};
  if (qint64(frame.Width) * frame.Height > kMaxPixels)
    return {Status::TooLarge, SizeDetail{frame.Width, frame.Height}};

  QRgb palette[256];
  framePalette(gif.get(), transparent, palette);
  const QRgb screen = screenColour(gif.get(), transparent);
  std::vector<GifPixelType> line;
  try {
    line.resize(std::size_t(frame.Width));
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  // The first row before the screen's memory: a frame without a single row is no picture.
  if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
    return {Status::NoPictureData, gifError(gif->Error)};
  QImage image;
  try {
    image = makeBigImage(int(width), int(height), QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  if (image.isNull()) return {Status::NoMemory, {}};
  image.fill(screen);

  // The part of the frame on the screen; the rest is decoded and dropped.
  const int left = frame.Left;
  const int visible = left < width ? int(qMin<qint64>(frame.Width, width - left)) : 0;
  Status status = Status::Ok;
  Detail detail;
  for (int n = 0; n < frame.Height; ++n) {
    if (n > 0 && DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
      status = Status::Incomplete;
      detail = gifError(gif->Error);
      break;
    }
    const qint64 y = qint64(frame.Top) + (frame.Interlace ? interlacedRow(n, frame.Height) : n);
    if (y >= height || visible == 0) continue;
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(int(y))) + left;
    for (int x = 0; x < visible; ++x) row[x] = palette[line[std::size_t(x)]];
  }
  if (severalFrames) *severalFrames = status == Status::Ok && anotherFrameFollows(gif.get());
  *picture = std::move(image);
  return {status, detail};
}

}  // namespace pelorin::codec
