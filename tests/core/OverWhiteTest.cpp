// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "core/OverWhite.h"

namespace pelorin {
namespace {

// Checks the blending of colours onto white, first for one channel, then for whole pictures. The
// second test builds its expected pixels with overWhite, so it relies on the first having proved
// that function for all 65,536 pairs.
TEST(OverWhite, IsTheNearestValueForEveryChannelAndAlpha) {
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      // The colour weighs a, white weighs 255 - a: c = 0 under a = 128 gives 127. An error of at
      // most 0.5 means rounded to nearest, not cut off.
      const double exact = (c * a + 255.0 * (255 - a)) / 255.0;
      ASSERT_LE(std::abs(overWhite(c, a) - exact), 0.5) << c << " under " << a;
    }
  EXPECT_EQ(overWhite(17, 255), 17);
  EXPECT_EQ(overWhite(17, 0), 255);
}

TEST(OverWhite, FlattensEveryFormatToOpaqueRgb32) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(0, 100, 200, 128));
  argb.setPixel(1, 0, qRgba(10, 20, 30, 0));
  const QRgb half = qRgb(overWhite(0, 128), overWhite(100, 128), overWhite(200, 128));

  // The same two colours, reached through a colour table, must flatten to the same pixels.
  QImage indexed(2, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgba(0, 100, 200, 128), qRgba(10, 20, 30, 0)});
  indexed.setPixel(0, 0, 0);
  indexed.setPixel(1, 0, 1);

  for (const QImage& source : {argb, indexed}) {
    const QImage flat = flattenOverWhite(source);
    EXPECT_EQ(flat.format(), QImage::Format_RGB32);
    EXPECT_EQ(flat.pixel(0, 0), half);
    EXPECT_EQ(flat.pixel(1, 0), qRgb(255, 255, 255));
  }
  EXPECT_EQ(argb.pixel(1, 0), qRgba(10, 20, 30, 0)) << "the caller's picture is not written";

  QImage grey(1, 1, QImage::Format_Grayscale8);
  grey.fill(77);
  EXPECT_EQ(flattenOverWhite(grey).pixel(0, 0), qRgb(77, 77, 77));
  // A null picture stays null.
  EXPECT_TRUE(flattenOverWhite(QImage()).isNull());
}

}  // namespace
}  // namespace pelorin
