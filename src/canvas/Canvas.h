// SPDX-License-Identifier: MIT
#pragma once
// A picture surface: a size in pixels, a loaded picture and a drawn image. Pixels are kept as
// QImage::Format_RGB32; colours cross this boundary packed with red in the lowest byte.

#include <QImage>
#include <QObject>
#include <QSize>
#include <cstdint>

#include "core/PackedColor.h"

namespace pelorin {

class Canvas : public QObject {
  Q_OBJECT
 public:
  // autoSize: the canvas takes the size of every picture assigned to it.
  Canvas(QSize size, QRgb backColor, bool autoSize, QObject* parent = nullptr);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  QSize size() const { return image_.size(); }
  // Resizing keeps the top-left part of the drawn image; new area takes the back colour.
  void setWidth(int width) { setSize(QSize(width, Height())); }
  void setHeight(int height) { setSize(QSize(Width(), height)); }
  void setSize(QSize size);

  QRgb backColor() const { return backColor_; }

  // The loaded picture. Setting it replaces the drawn image with it (earlier drawing is lost) and,
  // with autoSize, takes its size; the empty picture clears the image to the back colour and keeps
  // the size. The picture is shared, not copied.
  const QImage& Picture() const { return picture_; }
  void setPicture(const QImage& picture);

  // The drawn image, Format_RGB32, as the screen shows it.
  const QImage& Image() const { return image_; }
  // The drawn image for writing whole rows; call Refresh() when done.
  QImage& imageForWriting() { return image_; }
  // Replaces the drawn image wholesale (its size becomes the canvas size).
  void setImage(const QImage& image);

  // The back colour with the loaded picture drawn on it.
  void Cls();
  // The screen shows the drawn image now.
  void Refresh() { emit refreshed(); }

  // Packed colour at (x, y); -1 outside the image.
  std::int32_t Point(int x, int y) const;

  bool Visible() const { return visible_; }
  void setVisible(bool visible);

 signals:
  void refreshed();
  void sizeChanged(QSize size);
  void visibleChanged(bool visible);

 private:
  QImage blank(QSize size) const;

  QImage picture_;
  QImage image_;
  QRgb backColor_;
  bool autoSize_;
  bool visible_ = true;
};

// Exact copy of a w x h block from src at (sx, sy) to dst at (x, y), clipped to both images.
void BitBlt(Canvas& dst, int x, int y, int w, int h, const Canvas& src, int sx, int sy);
// Packed colour of a pixel, kInvalidColor outside the image.
PackedColor GetPixel(const Canvas& canvas, int x, int y);
// Sets one pixel exactly; nothing happens outside the image.
void SetPixel(Canvas& canvas, int x, int y, PackedColor color);

}  // namespace pelorin
