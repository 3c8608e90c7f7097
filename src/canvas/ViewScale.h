// SPDX-License-Identifier: MIT
#pragma once
// How a picture is shown at a zoom step on a screen of some device pixel ratio: which picture pixel
// each device pixel shows, and so which one a pointer falls on. Pure arithmetic, no widgets.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace pelorin {

// The zoom steps 1/16, 1/8, 1/4, 1/3, 1/2, 2/3, 1, 1.5, 2, 3, 4, 6, 8, 12, 16: step 0 is 1:1.
class ViewScale {
 public:
  static constexpr int kMinStep = -6;
  static constexpr int kMaxStep = 8;

  constexpr ViewScale() = default;
  // Steps beyond the ends stop at the ends.
  constexpr explicit ViewScale(int step)
      : step_(step < kMinStep   ? kMinStep
              : step > kMaxStep ? kMaxStep
                                : step) {}
  // The step of exactly this factor; 1:1 for a factor that is not a step.
  static ViewScale ofFactor(double factor);
  // The largest step whose factor is at most `factor`; the smallest step below it.
  static ViewScale atMost(double factor);

  constexpr int step() const { return step_; }
  constexpr bool isOneToOne() const { return step_ == 0; }
  constexpr ViewScale zoomedIn() const { return ViewScale(step_ + 1); }
  constexpr ViewScale zoomedOut() const { return ViewScale(step_ - 1); }
  // Display pixels per picture pixel, as the fraction numerator() / denominator().
  int numerator() const;
  int denominator() const;
  double factor() const { return double(numerator()) / double(denominator()); }
  // The zoom as a whole percentage, rounded: 6 for 1/16 (6.25 %), 1600 for 16.
  int percent() const;

  // The display size of a picture, in logical pixels, rounded up.
  QSize displaySize(QSize picture) const;
  // The picture position (in picture pixels, fractional) of a display position.
  QPointF toPicture(QPointF display) const { return display / factor(); }
  // The display position of a picture position.
  QPointF toDisplay(QPointF picture) const { return picture * factor(); }

  friend constexpr bool operator==(ViewScale a, ViewScale b) { return a.step_ == b.step_; }

 private:
  int step_ = 0;
};

// The one mapping from a view's device pixels to picture pixels, used both to draw and to pick.
// A view shows the zoomed picture from `origin` (display pixels, logical) on; its device pixel u
// (counted from the view's top-left device pixel) spans the logical positions [u, u + 1) / ratio
// and shows the picture pixel under its top-left corner: zoomed out, a device pixel that stands
// for a block shows the block's first pixel.
class DeviceMapping {
 public:
  DeviceMapping(ViewScale scale, double ratio, QPoint origin)
      : scale_(scale), ratio_(ratio), origin_(origin) {}

  ViewScale scale() const { return scale_; }
  double ratio() const { return ratio_; }
  int originX() const { return origin_.x(); }
  int originY() const { return origin_.y(); }

  // The picture column (or row) shown by device column u; origin is that axis's scroll position.
  // Negative before the picture; past the picture for device pixels beyond it.
  long long pictureIndex(long long u, int origin) const;
  QPoint pictureAt(QPoint device) const;
  // The device pixel of the view that holds a logical position in the view.
  static QPoint deviceUnder(QPointF logical, double ratio);
  // The picture pixel under a logical position in the view: the one drawn there.
  QPoint pixelUnder(QPointF logical) const { return pictureAt(deviceUnder(logical, ratio_)); }

 private:
  ViewScale scale_;
  double ratio_;
  QPoint origin_;
};

// The pixels of one colour, each of red, green and blue within `tolerance` of it (0: exactly, the
// passes' rule), drawn over the picture in two inks far from that colour, so that they stand out.
struct MatchHighlight {
  QRgb colour = 0;  // RGB32
  int tolerance = 0;
  bool matches(QRgb pixel) const;
  // The inks: of magenta, green, cyan, yellow, red and blue the one farthest from the colour, and
  // black or white beside it, in a 2 x 2 check of device pixels where matches lie side by side.
  QRgb ink() const;
  QRgb otherInk() const;
  friend bool operator==(const MatchHighlight&, const MatchHighlight&) = default;
};

// The device pixels `device` of a view drawn by `mapping`: each the exact colour of the picture
// pixel that pictureAt names, with no smoothing; pixels past the picture stay `fill`. With a
// highlight, a device pixel whose picture pixels (a block of them, zoomed out) hold any match shows
// the highlight's inks instead, so that no match disappears at any zoom. The result is
// device.size(), Format_RGB32.
QImage renderDevice(const QImage& picture, const DeviceMapping& mapping, QRect device, QRgb fill,
                    const MatchHighlight* highlight = nullptr);

}  // namespace pelorin
