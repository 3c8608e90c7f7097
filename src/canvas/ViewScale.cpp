// SPDX-License-Identifier: MIT
#include "canvas/ViewScale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace pelorin {

// Halves round away from zero: 1/8 is 12.5 % and gives 13.
int ViewScale::percent() const { return int(std::lround(factor() * 100.0)); }

QSize ViewScale::displaySize(QSize picture) const {
  if (step_ >= 0) return QSize(picture.width() << step_, picture.height() << step_);
  // Display pixel d shows picture pixel d * 2^k, so a width w needs ceil(w / 2^k) of them.
  const int k = -step_;
  // Adding 2^k - 1 before the shift rounds up: a width of 100 at 1/8 gives (100 + 7) >> 3 = 13,
  // and a single pixel at 1/16 still gives 1.
  const int round = (1 << k) - 1;
  return QSize((picture.width() + round) >> k, (picture.height() + round) >> k);
}

long long ViewScale::pictureIndex(long long d) const {
  if (step_ >= 0) return d >> step_;  // an arithmetic shift: floor for negative d too
  // A multiplication, because shifting a negative number left is undefined before C++20. At 1/4,
  // display pixel 5 shows picture pixel 20.
  return d * (1LL << -step_);
}

QPoint ViewScale::pixelUnder(QPointF display) const {
  const auto axis = [this](double d) {
    // The clamp keeps the cast defined for huge values. Floor, not truncation, sends -0.3 to -1
    // instead of to pixel 0.
    const long long index = pictureIndex((long long)std::floor(std::clamp(d, -1e12, 1e12)));
    // Everything before the edge becomes -1. The far edge is not checked, as the picture's size is
    // unknown here.
    return int(std::clamp<long long>(index, -1, INT_MAX));
  };
  return QPoint(axis(display.x()), axis(display.y()));
}

QImage renderScaled(const QImage& picture, ViewScale scale, QRect display, QRgb fill) {
  QImage out(display.size(), QImage::Format_RGB32);
  // Null for an empty area or when memory runs out.
  if (out.isNull()) return out;
  // The loops below read rows as 32-bit QRgb, so other formats are converted first.
  const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  const long long w = source.width();
  const long long h = source.height();
  // The column each display column shows, worked out once for every row.
  std::vector<int> columns(std::size_t(display.width()));
  for (int i = 0; i < display.width(); ++i) {
    const long long x = scale.pictureIndex(display.x() + i);
    // -1 marks a column outside the picture: 3 pixels wide at 2:1, display columns 4..7 give 2, 2,
    // -1, -1.
    columns[std::size_t(i)] = x >= 0 && x < w ? int(x) : -1;
  }
  for (int j = 0; j < display.height(); ++j) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
    const long long y = scale.pictureIndex(display.y() + j);
    if (y < 0 || y >= h) {
      std::fill(row, row + display.width(), fill);
      continue;
    }
    const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(int(y)));
    for (int i = 0; i < display.width(); ++i) {
      const int x = columns[std::size_t(i)];
      // Format_RGB32 expects the top byte to be 0xFF, which an ARGB32 source need not have.
      row[i] = x >= 0 ? src[x] | 0xFF000000u : fill;
    }
  }
  return out;
}

}  // namespace pelorin
