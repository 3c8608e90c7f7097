// SPDX-License-Identifier: MIT
#pragma once
// The six pictures that the PNG writer is measured and checked on, made in code at any size: the
// benchmarks use 6000 x 4000, the tests small versions. Header only, so tests include it by path.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdint>

#include "support/TestPictures.h"

namespace pelorin::bench {

enum class BenchPicture { Photo, Flat, Mask, Gradient, Screenshot, Noise };

inline constexpr std::array<BenchPicture, 6> kBenchPictures = {
    BenchPicture::Photo,    BenchPicture::Flat,       BenchPicture::Mask,
    BenchPicture::Gradient, BenchPicture::Screenshot, BenchPicture::Noise};

inline const char* benchPictureName(BenchPicture p) {
  switch (p) {
    case BenchPicture::Photo:
      return "photo";
    case BenchPicture::Flat:
      return "flat";
    case BenchPicture::Mask:
      return "mask";
    case BenchPicture::Gradient:
      return "gradient";
    case BenchPicture::Screenshot:
      return "screenshot";
    case BenchPicture::Noise:
      return "noise";
  }
  return "?";
}

// A smooth diagonal blend of three colours, no noise: thousands of colours, so 8-bit RGB.
inline QImage gradientPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const double v = double(y) / std::max(1, height - 1);
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / std::max(1, width - 1);
      line[x] = qRgb(int(30 + 200 * u), int(60 + 150 * v), int(220 - 120 * (u + v) / 2));
    }
  }
  return image;
}

// A desktop window: title bar, side panel, buttons and lines of text in dark grey with smoothed
// edges. The letters are made of strokes chosen by a hash, so no font is needed.
inline QImage screenshotPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(246, 246, 246));
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.fillRect(0, 0, width, 28, QColor(52, 101, 164));
  painter.fillRect(0, 28, std::min(width, 180), height, QColor(232, 234, 237));
  for (int b = 0; b < 8 && 40 + b * 36 < height; ++b) {
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(QColor(190, 194, 200));
    painter.drawRoundedRect(QRect(10, 40 + b * 36, 150, 26), 4, 4);
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(40, 40, 40);
  std::uint32_t n = 0;
  for (int line = 0, y = 44; y + 14 < height; ++line, y += 18) {
    const int length = int(40 + test::mixBits(std::uint32_t(line) * 77u) % 120);
    for (int c = 0, x = 196; c < length && x + 8 < width; ++c, x += 8) {
      const std::uint32_t h = test::mixBits(++n);
      if (h % 7 == 0) continue;  // a space
      QPainterPath glyph;
      const double left = x + 1, right = x + 6, top = y + 2, mid = y + 7, bottom = y + 12;
      const auto stroke = [&](double x0, double y0, double x1, double y1) {
        glyph.moveTo(x0, y0);
        glyph.lineTo(x1, y1);
      };
      if (h & 2) stroke(left, top, left, bottom);
      if (h & 4) stroke(right, mid, right, bottom);
      if (h & 8) stroke(left, mid, right, mid);
      if (h & 16) stroke(left, bottom, right, bottom);
      if (h & 32) stroke(left, top, right, mid);
      if (h & 64) glyph.addEllipse(QRectF(left, mid, right - left, bottom - mid));
      painter.strokePath(glyph, QPen(ink, 1.2));
    }
  }
  painter.end();
  return image;
}

// Every channel of every pixel random: incompressible.
inline QImage noisePicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = 0xFF000000u | (test::mixBits(std::uint32_t(y) * 0x9E3779B1u + std::uint32_t(x)) & 0xFFFFFFu);
  }
  return image;
}

inline QImage benchPicture(BenchPicture p, int width, int height) {
  switch (p) {
    case BenchPicture::Photo:
      return test::photoLikePicture(width, height);
    case BenchPicture::Flat:
      return test::flatPicture(width, height);
    case BenchPicture::Mask:
      return test::maskPicture(width, height);
    case BenchPicture::Gradient:
      return gradientPicture(width, height);
    case BenchPicture::Screenshot:
      return screenshotPicture(width, height);
    case BenchPicture::Noise:
      return noisePicture(width, height);
  }
  return {};
}

}  // namespace pelorin::bench
