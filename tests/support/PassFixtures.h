// SPDX-License-Identifier: MIT
#pragma once
// Small pictures made for the pass tests, and a pixel-by-pixel model of the passes to check against.

#include <QImage>
#include <QRandomGenerator>
#include <vector>

#include "process/Passes.h"

namespace pelorin::test {

// A w x h picture in row order from the given pixels.
inline QImage pictureOf(int w, int h, const std::vector<QRgb>& pixels) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = pixels[std::size_t(y * w + x)];
  return image;
}

inline std::vector<QRgb> pixelsOf(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      pixels.push_back(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
  return pixels;
}

// Pixels of a few colours, about `share` of them `match`, in a fixed pseudo-random order.
inline QImage scatteredPicture(int w, int h, QRgb match, double share, quint32 seed = 7) {
  QRandomGenerator random(seed);
  const QRgb others[] = {qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(12, 200, 40),
                         match ^ 0x00010000u, match ^ 0x00000100u, match ^ 0x00000001u};
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = random.generateDouble() < share ? match : others[random.bounded(int(std::size(others)))];
  }
  return image;
}

// What a pass makes of src, worked out one pixel at a time.
inline QImage modelPass(PassKind kind, const QImage& src, PackedColor find, PackedColor write) {
  QImage out(src.size(), QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
      const bool match = packedFromRgb32(p) == find;
      QRgb result = p;
      if (kind == PassKind::Mask) {
        result = match ? 0xFF000000u : 0xFFFFFFFFu;
      } else if (match) {
        result = 0xFF000000u | qRgb(int(write & 0xFF), int(write >> 8 & 0xFF), int(write >> 16 & 0xFF));
      }
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] = result;
    }
  }
  return out;
}

}  // namespace pelorin::test
