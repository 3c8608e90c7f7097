// SPDX-License-Identifier: MIT
#include "core/BigImage.h"

#include <algorithm>
#include <new>

#include "core/BigBuffer.h"
#include "core/Parallel.h"

namespace pelorin {

namespace {

struct Block {
  void* data;
  std::size_t bytes;
};

void freeBlock(void* info) {
  auto* block = static_cast<Block*>(info);
  freeBig(block->data, block->bytes);
  delete block;
}

}  // namespace

QImage makeBigImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0 || format == QImage::Format_Invalid || format >= QImage::NImageFormats)
    return QImage(width, height, format);
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  // QImage's own row length: whole 32-bit words.
  const qint64 bytesPerLine = (qint64(width) * depth + 31) / 32 * 4;
  const qint64 bytes = bytesPerLine * height;
  // Palette formats need a colour table, which QImage(width, height, format) makes; they stay plain.
  if (depth < 8 || format == QImage::Format_Indexed8 || bytes < qint64(kHugePageBytes))
    return QImage(width, height, format);
  auto* block = new (std::nothrow) Block{allocateBig(std::size_t(bytes)), std::size_t(bytes)};
  if (!block) return QImage();
  if (!block->data) {
    delete block;
    return QImage();
  }
  QImage image(static_cast<uchar*>(block->data), width, height, qsizetype(bytesPerLine), format, freeBlock,
               block);
  if (image.isNull()) freeBlock(block);  // QImage refused the size: the block was never handed over
  return image;
}

void faultInPixels(QImage& picture) {
  if (picture.isNull()) return;
  uchar* bits = picture.bits();
  if (!bits) return;
  const std::size_t bytes = std::size_t(picture.sizeInBytes());
  // The kernel clears each new page on the thread that touches it: spread over the pool, one huge
  // page at a time.
  const std::size_t pieces = (bytes + kHugePageBytes - 1) / kHugePageBytes;
  parallelFor(pieces, 0, [bits, bytes](std::size_t piece) {
    const std::size_t end = std::min(bytes, (piece + 1) * kHugePageBytes);
    for (std::size_t at = piece * kHugePageBytes; at < end; at += 4096) bits[at] = 0;
    bits[end - 1] = 0;
  });
}

}  // namespace pelorin
