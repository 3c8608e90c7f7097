// SPDX-License-Identifier: MIT
#include "canvas/ViewScale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace pelorin {

namespace {

struct Fraction {
  int numerator;
  int denominator;
};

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

ViewScale ViewScale::ofFactor(double factor) {
  for (int step = kMinStep; step <= kMaxStep; ++step)
    if (ViewScale(step).factor() == factor) return ViewScale(step);
  return ViewScale();
}

ViewScale ViewScale::atMost(double factor) {
  int best = kMinStep;
  for (int step = kMinStep; step <= kMaxStep; ++step)
    if (ViewScale(step).factor() <= factor) best = step;
  return ViewScale(best);
}

int ViewScale::numerator() const { return fractionOf(step_).numerator; }
int ViewScale::denominator() const { return fractionOf(step_).denominator; }

int ViewScale::percent() const { return int(std::lround(factor() * 100.0)); }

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
  return (long long)std::floor(std::clamp(picture + kSlack, -1e15, 1e15));
}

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

QImage renderDevice(const QImage& picture, const DeviceMapping& mapping, QRect device, QRgb fill) {
  QImage out(device.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  const long long w = source.width();
  const long long h = source.height();
  // The column each device column shows, worked out once for every row.
  std::vector<int> columns(std::size_t(device.width()));
  for (int i = 0; i < device.width(); ++i) {
    const QPoint at = mapping.pictureAt(QPoint(device.x() + i, device.y()));
    columns[std::size_t(i)] = at.x() >= 0 && at.x() < w ? at.x() : -1;
  }
  for (int j = 0; j < device.height(); ++j) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
    const int y = mapping.pictureAt(QPoint(device.x(), device.y() + j)).y();
    if (y < 0 || y >= h) {
      std::fill(row, row + device.width(), fill);
      continue;
    }
    const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int i = 0; i < device.width(); ++i) {
      const int x = columns[std::size_t(i)];
      row[i] = x >= 0 ? src[x] | 0xFF000000u : fill;
    }
  }
  return out;
}

}  // namespace pelorin
