// SPDX-License-Identifier: MIT
#pragma once
// Pictures made in code for the writers' tests and benchmarks: photo-like (smooth colour with
// fine noise, hundreds of thousands of colours), flat (a few solid shapes on a plain ground, as
// drawings and screenshots are) and a black-and-white mask of the flat one.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelorin::test {

inline std::uint32_t mixBits(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

inline QImage photoLikePicture(int width, int height, std::uint32_t seed = 1) {
  QImage image(width, height, QImage::Format_RGB32);
  std::vector<int> col[3], row[3];
  for (int c = 0; c < 3; ++c) {
    col[c].resize(std::size_t(width));
    row[c].resize(std::size_t(height));
    const double fx = 0.9 + 0.35 * c, fy = 1.3 - 0.25 * c;
    for (int x = 0; x < width; ++x)
      col[c][std::size_t(x)] =
          int(60 * std::sin(fx * x * 6.0 / width + c) + 25 * std::sin(x * 41.0 / width + 2 * c));
    for (int y = 0; y < height; ++y)
      row[c][std::size_t(y)] =
          int(55 * std::cos(fy * y * 5.0 / height + c) + 20 * std::sin(y * 37.0 / height));
  }
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const std::uint32_t noise =
          mixBits(std::uint32_t(y) * 0x9E3779B1u ^ std::uint32_t(x) ^ seed * 0x85EBCA6Bu);
      int v[3];
      for (int c = 0; c < 3; ++c) {
        const int n = int(noise >> (8 * c) & 7u) - 3;
        v[c] = std::clamp(128 + col[c][std::size_t(x)] + row[c][std::size_t(y)] + n, 0, 255);
      }
      line[x] = qRgb(v[0], v[1], v[2]);
    }
  }
  return image;
}

inline QImage flatPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(214, 226, 238));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  const QColor colours[] = {QColor(200, 40, 40),  QColor(40, 150, 60),  QColor(30, 60, 170),
                            QColor(250, 200, 0),  QColor(120, 60, 140), QColor(0, 0, 0),
                            QColor(255, 255, 255)};
  int i = 0;
  for (int gy = 0; gy < 4; ++gy) {
    for (int gx = 0; gx < 6; ++gx, ++i) {
      const QRect cell(gx * width / 6, gy * height / 4, width / 6, height / 4);
      const QRect shape =
          cell.adjusted(cell.width() / 8, cell.height() / 8, -cell.width() / 8, -cell.height() / 8);
      painter.setBrush(colours[i % 7]);
      if (i % 3 == 0)
        painter.drawEllipse(shape);
      else if (i % 3 == 1)
        painter.drawRect(shape);
      else
        painter.drawPolygon(
            QPolygon({shape.bottomLeft(), QPoint(shape.center().x(), shape.top()), shape.bottomRight()}));
    }
  }
  painter.end();
  return image;
}

// The flat picture after a mask pass on its red: red pixels black, all others white.
inline QImage maskPicture(int width, int height) {
  QImage image = flatPicture(width, height);
  const QRgb key = qRgb(200, 40, 40);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = line[x] == key ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  }
  return image;
}

// The pixels as RGB32 without alpha, for exact comparison.
inline QImage opaqueRgb(const QImage& image) {
  QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(rgb.scanLine(y));
    for (int x = 0; x < rgb.width(); ++x) line[x] |= 0xFF000000u;
  }
  return rgb;
}

// The mean absolute difference of two same-sized pictures per colour channel, 0..255.
inline double meanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

// The largest difference of one channel between two pictures of one size; -1 for other sizes.
inline int maxChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

// True when every pixel carries alpha 255 (the top byte of RGB32).
inline bool allOpaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

}  // namespace pelorin::test
