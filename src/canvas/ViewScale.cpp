// SPDX-License-Identifier: MIT
#include "canvas/ViewScale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace pelorin {

namespace {

// Holds each zoom step as a whole-number fraction and uses it to work out which picture pixel a
// device pixel shows. DeviceMapping does that arithmetic once, in pictureIndex, and both picking
// (pictureAt) and drawing (renderDevice) go through it, so the pixel under the pointer is the
// pixel drawn there. renderDevice first copies colours, then, given a highlight, lays inks over
// the device pixels whose span of picture pixels holds a match. Nothing is kept between calls.
struct Fraction {
  int numerator;
  int denominator;
};

// Indexed by step - kMinStep, so {1, 1} has to stay seventh (index 6 is step 0). atMost also needs
// the factors to rise. Fewer entries than 15 would still compile and leave 0 / 0 at the end.
constexpr std::array<Fraction, ViewScale::kMaxStep - ViewScale::kMinStep + 1> kSteps{{
    {1, 16},
    {1, 8},
    {1, 4},
    {1, 3},
    {1, 2},
    {2, 3},
    {1, 1},
    {3, 2},
    {2, 1},
    {3, 1},
    {4, 1},
    {6, 1},
    {8, 1},
    {12, 1},
    {16, 1},
}};

const Fraction& fractionOf(int step) { return kSteps[std::size_t(step - ViewScale::kMinStep)]; }

// Positions that land a hair below a whole number through rounding still name that number.
constexpr double kSlack = 1e-7;

}  // namespace

// The comparison is exact, which works for a value that factor() itself gave. 0.33 is not 1/3 and
// comes back as 1:1.
ViewScale ViewScale::ofFactor(double factor) {
  for (int step = kMinStep; step <= kMaxStep; ++step)
    if (ViewScale(step).factor() == factor) return ViewScale(step);
  return ViewScale();
}

// The last step that passes wins: 0.7 gives 2/3, while 0.01 passes none and leaves 1/16.
ViewScale ViewScale::atMost(double factor) {
  int best = kMinStep;
  for (int step = kMinStep; step <= kMaxStep; ++step)
    if (ViewScale(step).factor() <= factor) best = step;
  return ViewScale(best);
}

int ViewScale::numerator() const { return fractionOf(step_).numerator; }
int ViewScale::denominator() const { return fractionOf(step_).denominator; }

int ViewScale::percent() const { return int(std::lround(factor() * 100.0)); }

// Adding d - 1 before dividing rounds up: 100 pixels at 2/3 give (200 + 2) / 3 = 67. The product
// is taken in long long, as a long side times 16 can overflow int. Negative sides count as 0.
QSize ViewScale::displaySize(QSize picture) const {
  const auto axis = [this](int length) {
    const long long n = numerator();
    const long long d = denominator();
    return int(std::min<long long>(INT_MAX, (length * n + d - 1) / d));
  };
  return QSize(axis(std::max(0, picture.width())), axis(std::max(0, picture.height())));
}

long long DeviceMapping::pictureIndex(long long u, int origin) const {
  // The logical display position of the device pixel's corner, in picture pixels.
  const double display = double(u) / ratio_ + double(origin);
  const double picture = display * scale_.denominator() / scale_.numerator();
  // Floor, not a plain cast, so that -0.5 becomes -1 and not pixel 0. The clamp keeps the cast
  // within what long long can hold.
  return (long long)std::floor(std::clamp(picture + kSlack, -1e15, 1e15));
}

// Positions before the picture become -1, however far off. Positions past its end keep their
// index, since the mapping does not know the picture's size: the caller must check that.
QPoint DeviceMapping::pictureAt(QPoint device) const {
  const auto axis = [](long long index) { return int(std::clamp<long long>(index, -1, INT_MAX)); };
  return QPoint(axis(pictureIndex(device.x(), origin_.x())), axis(pictureIndex(device.y(), origin_.y())));
}

QPoint DeviceMapping::deviceUnder(QPointF logical, double ratio) {
  const auto axis = [ratio](double v) {
    return int(std::floor(std::clamp(v * ratio + kSlack, double(INT_MIN) + 1, double(INT_MAX) - 1)));
  };
  return QPoint(axis(logical.x()), axis(logical.y()));
}

// Shifts 0, 8 and 16 take blue, green and red; alpha plays no part. Each channel is held to the
// tolerance by itself: at 10, differences of 10, 10, 10 match and 11, 0, 0 do not.
bool MatchHighlight::matches(QRgb pixel) const {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int(pixel >> shift & 0xFFu) - int(colour >> shift & 0xFFu);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// Distance is the sum of the three channel differences. Ties keep the earlier ink: for black,
// magenta, cyan and yellow all reach 510, and magenta is taken.
QRgb MatchHighlight::ink() const {
  const QRgb inks[] = {qRgb(255, 0, 255), qRgb(0, 255, 0), qRgb(0, 255, 255),
                       qRgb(255, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
  QRgb best = inks[0];
  int farthest = -1;
  for (const QRgb candidate : inks) {
    const int distance = std::abs(qRed(candidate) - qRed(colour)) +
                         std::abs(qGreen(candidate) - qGreen(colour)) +
                         std::abs(qBlue(candidate) - qBlue(colour));
    if (distance > farthest) {
      farthest = distance;
      best = candidate;
    }
  }
  return best;
}

QRgb MatchHighlight::otherInk() const { return qGray(colour) >= 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255); }

namespace {

// The picture range [first, last) that device pixels [u, u + 1) show along an axis: one pixel zoomed
// in, a block zoomed out; empty outside the picture.
struct Span {
  long long first;
  long long last;
};

// Zoomed in, neighbouring device pixels can share an index, so the end is at least first + 1. At
// ratio 1 and origin 0, device pixel 2 gives [8, 12) at 1/4 and [0, 1) at 4:1. Clamping makes both
// ends equal outside the picture.
Span spanOf(const DeviceMapping& mapping, long long u, int origin, long long length) {
  const long long first = mapping.pictureIndex(u, origin);
  const long long last = std::max(first + 1, mapping.pictureIndex(u + 1, origin));
  return {std::clamp<long long>(first, 0, length), std::clamp<long long>(last, 0, length)};
}

}  // namespace

QImage renderDevice(const QImage& picture, const DeviceMapping& mapping, QRect device, QRgb fill,
                    const MatchHighlight* highlight) {
  QImage out(device.size(), QImage::Format_RGB32);
  // An empty rectangle or a failed allocation ends here, before its width sizes the vectors below.
  if (out.isNull()) return out;
  const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  const long long w = source.width();
  const long long h = source.height();
  // The column each device column shows, worked out once for every row.
  std::vector<int> columns(std::size_t(device.width()));
  std::vector<Span> blocks(highlight ? std::size_t(device.width()) : 0);
  const int originX = mapping.originX();
  const int originY = mapping.originY();
  for (int i = 0; i < device.width(); ++i) {
    const long long x = mapping.pictureIndex(device.x() + i, originX);
    columns[std::size_t(i)] = x >= 0 && x < w ? int(x) : -1;
    if (highlight) blocks[std::size_t(i)] = spanOf(mapping, device.x() + i, originX, w);
  }
  std::vector<char> marked(highlight ? std::size_t(device.width()) : 0);
  // No clamped span can equal {-1, -1}, so the first row inside the picture is always searched.
  Span markedRows{-1, -1};
  for (int j = 0; j < device.height(); ++j) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
    const long long y = mapping.pictureIndex(device.y() + j, originY);
    if (y < 0 || y >= h) {
      std::fill(row, row + device.width(), fill);
      continue;
    }
    const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
    for (int i = 0; i < device.width(); ++i) {
      const int x = columns[std::size_t(i)];
      row[i] = x >= 0 ? src[x] | 0xFF000000u : fill;
    }
    if (!highlight) continue;
    // Which device columns hold a match in the rows this device row stands for; rows that several
    // device rows share are looked at once.
    const Span rows = spanOf(mapping, device.y() + j, originY, h);
    if (rows.first != markedRows.first || rows.last != markedRows.last) {
      markedRows = rows;
      for (int i = 0; i < device.width(); ++i) {
        const Span b = blocks[std::size_t(i)];
        bool any = false;
        for (long long py = rows.first; py < rows.last && !any; ++py) {
          const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(int(py)));
          for (long long px = b.first; px < b.last && !any; ++px) any = highlight->matches(line[px]);
        }
        marked[std::size_t(i)] = any;
      }
    }
    // Wide areas in a check of both inks; a lone device pixel, an isolated match zoomed out, in the
    // bright one wherever it falls.
    const QRgb ink = highlight->ink() | 0xFF000000u;
    const QRgb other = highlight->otherInk() | 0xFF000000u;
    // The check counts from the view's device pixels, not from this image's corner, so parts drawn
    // separately line up. Bit 1 of the position flips every two pixels: in a wide match (2, 0)
    // takes the other ink and (2, 2) the bright one.
    const bool checkRow = (((device.y() + j) >> 1) & 1) != 0;
    for (int i = 0; i < device.width(); ++i) {
      if (!marked[std::size_t(i)]) continue;
      const bool wide =
          (i > 0 && marked[std::size_t(i - 1)]) || (i + 1 < device.width() && marked[std::size_t(i + 1)]);
      row[i] = wide && ((((device.x() + i) >> 1) & 1) != 0) != checkRow ? other : ink;
    }
  }
  return out;
}

}  // namespace pelorin
