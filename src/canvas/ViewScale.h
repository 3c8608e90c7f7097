// SPDX-License-Identifier: MIT
#pragma once
// How a picture is shown at a zoom step: which picture pixel each display pixel shows, and which
// picture pixel a pointer position falls on. Pure arithmetic, no widgets.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace pelorin {

// The zoom steps 1/16, 1/8, 1/4, 1/2, 1, 2, 4, 8, 16 as powers of two: -4..4, 0 is 1:1.
class ViewScale {
 public:
  static constexpr int kMinStep = -4;
  static constexpr int kMaxStep = 4;

  constexpr ViewScale() = default;
  // Steps beyond the ends stop at the ends.
  constexpr explicit ViewScale(int step)
      : step_(step < kMinStep   ? kMinStep
              : step > kMaxStep ? kMaxStep
                                : step) {}

  constexpr int step() const { return step_; }
  constexpr bool isOneToOne() const { return step_ == 0; }
  constexpr ViewScale zoomedIn() const { return ViewScale(step_ + 1); }
  constexpr ViewScale zoomedOut() const { return ViewScale(step_ - 1); }
  // Display pixels per picture pixel.
  constexpr double factor() const { return step_ >= 0 ? double(1 << step_) : 1.0 / double(1 << -step_); }
  // The zoom as a whole percentage, rounded: 6 for 1/16 (6.25 %), 1600 for 16.
  int percent() const;

  // The display size of a picture: every display pixel shows a picture pixel.
  QSize displaySize(QSize picture) const;
  // The picture pixel that display pixel d (one axis, from the picture's top-left) shows.
  long long pictureIndex(long long d) const;
  // The picture pixel shown at a display position: the one that display pixel shows (at 1/2 a
  // display pixel stands for a block of four and shows its top-left pixel, which is also picked).
  QPoint pixelUnder(QPointF display) const;
  // The picture position (in picture pixels, fractional) of a display position.
  QPointF toPicture(QPointF display) const { return display / factor(); }
  // The display position of a picture position.
  QPointF toDisplay(QPointF picture) const { return picture * factor(); }

  friend constexpr bool operator==(ViewScale a, ViewScale b) { return a.step_ == b.step_; }

 private:
  int step_ = 0;
};

// The part `display` (in display pixels of the whole zoomed picture) of `picture` shown at `scale`:
// each display pixel takes the exact colour of the picture pixel that pictureIndex names, with no
// smoothing; display pixels past the picture stay `fill`. The result is display.size(), Format_RGB32.
QImage renderScaled(const QImage& picture, ViewScale scale, QRect display, QRgb fill);

}  // namespace pelorin
