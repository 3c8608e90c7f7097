// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <random>
#include <vector>

#include "core/OverWhite.h"
#include "process/ArrayPass.h"
#include "process/Passes.h"

namespace pelorin {
namespace {

// Pixels of 8-bit channels laid out in one of the ways an outside array may hold them, over a
// buffer of their own.
struct Layout {
  const char* name;
  int channels;       // 3 or 4
  int pixelBytes;     // bytes from one pixel to the next (>= channels)
  bool rowsReversed;  // the last row first in memory: a negative row stride
  bool bgrOrder;      // the channels backwards in memory: a negative channel stride
};

struct Array {
  std::vector<std::uint8_t> bytes;
  ChannelRows rows;
};

Array layOut(const QImage& argb, const Layout& layout) {
  Array a;
  const int w = argb.width(), h = argb.height();
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(w) * layout.pixelBytes + 5;  // rows padded
  a.bytes.assign(std::size_t(rowBytes * h), 0xA5);
  a.rows.width = w;
  a.rows.height = h;
  a.rows.alpha = layout.channels == 4;
  a.rows.pixelStride = layout.pixelBytes;
  a.rows.rowStride = layout.rowsReversed ? -rowBytes : rowBytes;
  a.rows.channelStride = layout.bgrOrder ? -1 : 1;
  std::uint8_t* first = a.bytes.data() + (layout.rowsReversed ? rowBytes * (h - 1) : 0) +
                        (layout.bgrOrder ? layout.channels - 1 : 0);
  a.rows.data = first;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = argb.pixel(x, y);
      std::uint8_t* px = first + y * a.rows.rowStride + x * a.rows.pixelStride;
      px[0] = std::uint8_t(qRed(p));
      px[a.rows.channelStride] = std::uint8_t(qGreen(p));
      px[2 * a.rows.channelStride] = std::uint8_t(qBlue(p));
      if (a.rows.alpha) px[3 * a.rows.channelStride] = std::uint8_t(qAlpha(p));
    }
  }
  return a;
}

QImage picture(int width, int height, bool alpha, std::uint32_t seed) {
  const QRgb palette[] = {qRgb(10, 20, 30), qRgb(12, 20, 31), qRgb(200, 100, 0), qRgb(255, 255, 255),
                          qRgb(0, 0, 0)};
  const int alphas[] = {0, 1, 128, 255, 255};
  std::mt19937 random(seed);
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb c = palette[random() % 5];
      const int a = alpha ? alphas[random() % 5] : 255;
      image.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), a));
    }
  return image;
}

// What the readers make of the same pixels: opaque RGB32 over white.
QImage flattened(const QImage& argb) {
  QImage flat = argb.copy();
  for (int y = 0; y < flat.height(); ++y)
    flattenRowOverWhite(reinterpret_cast<QRgb*>(flat.scanLine(y)), flat.width());
  return flat.convertToFormat(QImage::Format_RGB32);
}

const Layout kLayouts[] = {
    {"packed", 3, 3, false, false},
    {"packed rows reversed", 3, 3, true, false},
    {"channels reversed", 3, 3, false, true},
    {"wide pixels", 3, 5, false, false},
    {"RGBA", 4, 4, false, false},
    {"RGBA reversed", 4, 6, true, true},
};

// Every layout, every row length around the eight-pixel steps and the 2048-pixel pieces, and both
// ways of gathering: the array passes find, count and change exactly what the picture passes do.
TEST(ArrayPass, AgreesWithThePicturePasses) {
  ColorMatch match;
  match.colours[0] = packRgb(10, 20, 30);
  match.colours[1] = packRgb(200, 100, 0);
  match.count = 2;
  const PackedColor write = packRgb(1, 2, 3);
  for (const bool wide : {true, false}) {
    if (detail::setWideGathering(wide) != wide) continue;
    for (const Layout& layout : kLayouts) {
      for (const int width : {1, 7, 8, 10, 11, 12, 19, 33, 2049}) {
        for (const int tolerance : {0, 2}) {
          match.tolerance = tolerance;
          const QImage source = picture(width, 3, layout.channels == 4, std::uint32_t(width));
          const QImage flat = flattened(source);
          const Array a = layOut(source, layout);
          const std::string what =
              std::string(layout.name) + " " + std::to_string(width) + (wide ? " wide" : "");

          QImage masked;
          const std::int64_t expected = runMatchPass(PassKind::Mask, flat, masked, match, 0, 1);
          std::vector<std::uint8_t> found(std::size_t(width) * 3, 7);
          EXPECT_EQ(maskChannels(a.rows, {found.data(), width, 1}, match), expected) << what;
          EXPECT_EQ(countChannels(a.rows, match), expected) << what;
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
              ASSERT_EQ(found[std::size_t(y * width + x)], (masked.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0)
                  << what;

          QImage changed;
          runMatchPass(PassKind::Change, flat, changed, match, write, 1);
          Array out = layOut(QImage(width, 3, QImage::Format_ARGB32), layout);
          EXPECT_EQ(changeChannels(a.rows, out.rows, match, write), expected) << what;
          // Back as a picture, the array holds the changed colours (alpha now opaque).
          EXPECT_EQ(pictureFromChannels(out.rows), changed) << what;
          // And in place.
          Array again = a;
          again.rows.data = again.bytes.data() + (a.rows.data - a.bytes.data());
          changeChannels(again.rows, again.rows, match, write);
          EXPECT_EQ(pictureFromChannels(again.rows), changed) << what;
        }
      }
    }
  }
  detail::setWideGathering(true);
}

TEST(ArrayPass, PicturesInAndOut) {
  for (const bool wide : {true, false}) {
    if (detail::setWideGathering(wide) != wide) continue;
    const QImage source = picture(45, 9, false, 3);
    const QImage flat = flattened(source);
    for (const Layout& layout : kLayouts) {
      Array a = layOut(QImage(45, 9, QImage::Format_ARGB32), layout);
      channelsFromPicture(flat, a.rows);
      EXPECT_EQ(pictureFromChannels(a.rows), flat) << layout.name;
    }
    // A mask drawn as the mask pass draws it: black where found.
    std::vector<std::uint8_t> mask(45 * 9);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = i % 3 == 0;
    const QImage drawn = pictureFromMask({mask.data(), 45, 1}, 45, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 45; ++x)
        ASSERT_EQ(drawn.pixel(x, y), mask[std::size_t(y * 45 + x)] ? 0xFF000000u : 0xFFFFFFFFu);
  }
  detail::setWideGathering(true);
}

}  // namespace
}  // namespace pelorin
