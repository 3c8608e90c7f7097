// SPDX-License-Identifier: MIT
#include "canvas/Canvas.h"

#include "core/BigImage.h"
#include "core/OverWhite.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace pelorin {

namespace {

// Every picture a canvas holds is RGB32; transparency takes the one rule all loaders use.
QImage toRgb32(const QImage& picture) {
  if (picture.format() == QImage::Format_RGB32) return picture;
  return flattenOverWhite(picture);
}

}  // namespace

Canvas::Canvas(QSize size, QRgb backColor, bool autoSize, QObject* parent)
    : QObject(parent), backColor_(backColor), autoSize_(autoSize) {
  // image_ is declared before backColor_, so it is made in the body, where the colour that blank()
  // reads is already set.
  image_ = blank(size);
}

QImage Canvas::blank(QSize size) const {
  QImage image = makeBigImage(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
  image.fill(backColor_);
  return image;
}

// Negative sizes count as 0. Only the drawn image is resized; picture_ stays as it was, so a later
// Cls() draws it again on the new size.
void Canvas::setSize(QSize size) {
  size = size.expandedTo(QSize(0, 0));
  if (size == image_.size()) return;
  QImage resized = blank(size);
  const int w = std::min(size.width(), image_.width());
  const int h = std::min(size.height(), image_.height());
  for (int y = 0; y < h; ++y) std::memcpy(resized.scanLine(y), image_.constScanLine(y), std::size_t(w) * 4);
  image_ = resized;
  emit sizeChanged(size);
}

void Canvas::setPicture(const QImage& picture) {
  const QSize before = image_.size();
  picture_ = picture.isNull() ? QImage() : toRgb32(picture);
  if (picture_.isNull()) {
    // Clearing keeps the old size even with autoSize, so no sizeChanged follows.
    image_ = blank(before);
  } else if (autoSize_ || picture_.size() == before) {
    image_ = picture_;
  } else {
    image_ = blank(before);
    // A picture of another size on a canvas of fixed size is drawn from the top-left corner by
    // Cls(): what is too large is cut off, and what is left over keeps the back colour.
    Cls();
  }
  // The new size is announced before the repaint, so a view can adjust itself first.
  if (image_.size() != before) emit sizeChanged(image_.size());
  emit refreshed();
}

// picture_ is left alone, so Cls() still returns to the loaded picture. No refreshed signal is
// sent; the caller asks for the repaint with Refresh().
void Canvas::setImage(const QImage& image) {
  const QSize before = image_.size();
  image_ = toRgb32(image);
  if (image_.size() != before) emit sizeChanged(image_.size());
}

void Canvas::Cls() {
  if (!picture_.isNull() && picture_.size() == image_.size()) {
    // With equal sizes the picture covers every pixel, so sharing it replaces the fill and the
    // drawing.
    image_ = picture_;
    return;
  }
  image_ = blank(image_.size());
  if (!picture_.isNull()) {
    QPainter painter(&image_);
    painter.drawImage(0, 0, picture_);
  }
}

std::int32_t Canvas::Point(int x, int y) const {
  const PackedColor c = GetPixel(*this, x, y);
  return c == kInvalidColor ? -1 : std::int32_t(c);
}

void Canvas::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  emit visibleChanged(visible);
}

void BitBlt(Canvas& dst, int x, int y, int w, int h, const Canvas& src, int sx, int sy) {
  // Clip the block to the source and then to the destination, keeping the two corners aligned.
  if (sx < 0) {
    // sx is negative here, so this moves x right and narrows the block: sx = -3, x = 5, w = 10
    // become sx = 0, x = 8, w = 7.
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  if (x < 0) {
    // The same for the destination: x = -4, sx = 0, w = 10 become x = 0, sx = 4, w = 6.
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  w = std::min({w, src.Width() - sx, dst.Width() - x});
  h = std::min({h, src.Height() - sy, dst.Height() - y});
  // A block wholly outside either image ends up with no width or height, and nothing is written.
  if (w <= 0 || h <= 0) return;
  const QImage& from = src.Image();
  if (&dst == &src && x == sx && y == sy) return;
  if (x == 0 && y == 0 && sx == 0 && sy == 0 && w == dst.Width() && h == dst.Height() &&
      from.size() == dst.size()) {
    dst.setImage(from);  // whole-image copy: share, detach on first write
    return;
  }
  // A shared handle keeps the source intact when dst is src: the first write detaches dst.
  const QImage source = from;
  QImage& to = dst.imageForWriting();
  for (int row = 0; row < h; ++row)
    std::memcpy(to.scanLine(y + row) + std::size_t(x) * 4,
                source.constScanLine(sy + row) + std::size_t(sx) * 4, std::size_t(w) * 4);
}

PackedColor GetPixel(const Canvas& canvas, int x, int y) {
  const QImage& image = canvas.Image();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return kInvalidColor;
  return packedFromRgb32(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
}

void SetPixel(Canvas& canvas, int x, int y, PackedColor color) {
  QImage& image = canvas.imageForWriting();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  // Bits above the three colour bytes are dropped. scanLine() detaches an image that still shares
  // its pixels with picture_, so the loaded picture keeps its own.
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = rgb32FromPacked(color & 0xFFFFFFu);
}

}  // namespace pelorin
