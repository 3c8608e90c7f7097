// SPDX-License-Identifier: MIT
#pragma once
// Pictures over memory from allocateBig: a large picture gets huge pages where the system has them
// ready (see BigBuffer.h). The picture owns its block (the last copy frees it); writing to a shared
// copy detaches it into an ordinary QImage as usual, so callers see a plain QImage in every respect.
#include <QImage>
#include <QSize>

namespace pelorin {

// Like QImage(width, height, format): null for an empty size, an invalid format or when there is no
// memory; the pixels are undefined. Small pictures are plain QImages.
QImage makeBigImage(int width, int height, QImage::Format format);
inline QImage makeBigImage(QSize size, QImage::Format format) {
  return makeBigImage(size.width(), size.height(), format);
}

// Writes one byte in every 4 KB page of the picture, so that the kernel maps all of its memory now
// rather than at the first pass that writes it. The pixels are undefined afterwards.
void faultInPixels(QImage& picture);

}  // namespace pelorin
