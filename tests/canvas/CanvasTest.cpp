// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "canvas/Canvas.h"

namespace pelorin {
namespace {

// This is a QRgb with its alpha byte set. The same white read through GetPixel is 0xFFFFFF,
// without alpha.
constexpr QRgb kWhite = 0xFFFFFFFF;

// At the sizes used here no value wraps round, so each pixel has its own colour and a copy that
// lands one pixel off fails the comparison.
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 10 % 256, y * 10 % 256, (x + y) % 256));
  return image;
}

// QRgb keeps red above green and blue, the packed form keeps it lowest, so 0x12, 0x34, 0x56 packs
// to 0x563412. Mixing up the two types swaps red and blue without any compile error.
TEST(PackedColour, RedLivesInTheLowestByte) {
  EXPECT_EQ(packRgb(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(packedFromRgb32(qRgb(0x12, 0x34, 0x56)), 0x563412u);
  EXPECT_EQ(rgb32FromPacked(0x563412u), qRgb(0x12, 0x34, 0x56));
  for (PackedColor c : {0u, 0xFFFFFFu, 0x010203u, 0xABCDEFu})
    EXPECT_EQ(packedFromRgb32(rgb32FromPacked(c)), c);
}

TEST(CanvasPixels, WrittenColourReadsBackUnchanged) {
  Canvas canvas(QSize(4, 3), kWhite, true);
  SetPixel(canvas, 2, 1, 0x563412u);
  EXPECT_EQ(GetPixel(canvas, 2, 1), 0x563412u);
  EXPECT_EQ(canvas.Point(2, 1), 0x563412);
  EXPECT_EQ(canvas.Image().pixel(2, 1), qRgb(0x12, 0x34, 0x56));
}

TEST(CanvasPixels, OutsideReadsInvalidAndWritesNothing) {
  Canvas canvas(QSize(4, 3), kWhite, true);
  // A deep copy, so that a stray write into the canvas cannot change the picture it is compared
  // with.
  const QImage before = canvas.Image().copy();
  // Width 4 and height 3 make 4 and 3 the first coordinates outside. Point reports them as -1,
  // GetPixel as kInvalidColor.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {100000, 5}}) {
    EXPECT_EQ(GetPixel(canvas, x, y), kInvalidColor) << x << "," << y;
    EXPECT_EQ(canvas.Point(x, y), -1);
    SetPixel(canvas, x, y, 0);
  }
  EXPECT_EQ(canvas.Image(), before);
}

TEST(CanvasBitBlt, CopiesExactlyAndClipsToBothImages) {
  Canvas src(QSize(10, 8), kWhite, true);
  src.setImage(gradient(10, 8));
  Canvas dst(QSize(6, 5), qRgb(0xC0, 0xFF, 0xC0), true);
  // The copy asks for 10 by 8 pixels but the target holds 6 by 5; it is cut to fit and the target
  // keeps its size.
  BitBlt(dst, 0, 0, 10, 8, src, 0, 0);
  EXPECT_EQ(dst.size(), QSize(6, 5));
  EXPECT_EQ(dst.Image(), src.Image().copy(0, 0, 6, 5));

  Canvas small(QSize(3, 3), qRgb(1, 2, 3), true);
  Canvas big(QSize(8, 8), kWhite, true);
  BitBlt(big, 0, 0, 3, 3, small, 0, 0);
  EXPECT_EQ(GetPixel(big, 2, 2), packRgb(1, 2, 3));
  EXPECT_EQ(GetPixel(big, 3, 3), 0xFFFFFFu);
}

TEST(CanvasBitBlt, OffsetsAndNegativeCornersClip) {
  Canvas src(QSize(4, 4), kWhite, true);
  src.setImage(gradient(4, 4));
  Canvas dst(QSize(4, 4), qRgb(0, 0, 0), true);
  // Source pixel 0, 0 lands on 2, 2, so only a 2 by 2 corner fits.
  BitBlt(dst, 2, 2, 4, 4, src, 0, 0);
  EXPECT_EQ(GetPixel(dst, 1, 1), 0u);
  EXPECT_EQ(GetPixel(dst, 2, 2), GetPixel(src, 0, 0));
  EXPECT_EQ(GetPixel(dst, 3, 3), GetPixel(src, 1, 1));
  Canvas dst2(QSize(4, 4), qRgb(0, 0, 0), true);
  // Clipping a negative corner must move the source start by the same amount: target 0, 0 gets
  // source 1, 1. Target 3, 3 would need source 4, 4, which does not exist, and stays black.
  BitBlt(dst2, -1, -1, 4, 4, src, 0, 0);
  EXPECT_EQ(GetPixel(dst2, 0, 0), GetPixel(src, 1, 1));
  EXPECT_EQ(GetPixel(dst2, 3, 3), 0u);
}

TEST(CanvasBitBlt, OverlappingCopyWithinOneCanvasReadsTheOriginal) {
  Canvas a(QSize(6, 6), kWhite, true);
  a.setImage(gradient(6, 6));
  const QImage before = a.Image().copy();
  // Source and target overlap. A plain copy from the top down would write row 2 from row 0 and
  // later read that changed row 2 for row 4.
  BitBlt(a, 1, 2, 6, 6, a, 0, 0);
  for (int y = 2; y < 6; ++y)
    for (int x = 1; x < 6; ++x) EXPECT_EQ(a.Image().pixel(x, y), before.pixel(x - 1, y - 2)) << x << "," << y;
  EXPECT_EQ(a.Image().pixel(0, 0), before.pixel(0, 0));
}

TEST(CanvasBitBlt, WholeCopyIsIndependentOfItsSource) {
  Canvas a(QSize(5, 5), kWhite, true);
  a.setImage(gradient(5, 5));
  Canvas b(QSize(5, 5), kWhite, true);
  BitBlt(b, 0, 0, 5, 5, a, 0, 0);
  const QImage copy = b.Image().copy();
  // QImage shares pixel data between copies until one is written, so this write must leave the
  // other canvas as it was.
  SetPixel(a, 0, 0, 0x123456u);
  EXPECT_EQ(b.Image(), copy);
}

TEST(CanvasPicture, AutoSizeTakesThePictureAndEmptyPictureClears) {
  Canvas canvas(QSize(7, 7), kWhite, true);
  canvas.setPicture(gradient(3, 2));
  EXPECT_EQ(canvas.size(), QSize(3, 2));
  EXPECT_EQ(canvas.Image(), gradient(3, 2));
  EXPECT_EQ(canvas.Picture(), gradient(3, 2));
  SetPixel(canvas, 0, 0, 0);
  // An empty picture clears the pixels to the back colour but does not shrink the canvas, which
  // stays 3 by 2.
  canvas.setPicture(QImage());
  EXPECT_EQ(canvas.size(), QSize(3, 2));
  EXPECT_TRUE(canvas.Picture().isNull());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(canvas, x, y), 0xFFFFFFu);
}

TEST(CanvasPicture, ClsRestoresThePictureOnTheBackColour) {
  Canvas canvas(QSize(2, 2), kWhite, true);
  canvas.setPicture(gradient(4, 4));
  SetPixel(canvas, 1, 1, 0x000000u);
  // Cls removes what was drawn, here the black pixel, but not the picture set before. After the
  // canvas grows to 6 by 6, the area beyond the 4 by 4 picture gets the back colour.
  canvas.Cls();
  EXPECT_EQ(canvas.Image(), gradient(4, 4));
  canvas.setSize(QSize(6, 6));
  canvas.Cls();
  EXPECT_EQ(GetPixel(canvas, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(canvas.Image().pixel(3, 3), gradient(4, 4).pixel(3, 3));
}

TEST(CanvasPicture, TransparentPictureIsShownOverWhite) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  // The clear pixel has black underneath. Dropping its alpha without blending would show black
  // instead of white.
  argb.setPixel(0, 0, qRgba(0, 0, 0, 0));
  argb.setPixel(1, 0, qRgba(255, 0, 0, 255));
  Canvas canvas(QSize(1, 1), kWhite, true);
  canvas.setPicture(argb);
  EXPECT_EQ(canvas.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(GetPixel(canvas, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(canvas, 1, 0), packRgb(255, 0, 0));
}

TEST(CanvasSize, ResizeKeepsTheTopLeftAndFillsWithBackColour) {
  Canvas canvas(QSize(2, 2), qRgb(0xC0, 0xFF, 0xC0), true);
  SetPixel(canvas, 1, 1, 0x010203u);
  canvas.setWidth(4);
  canvas.setHeight(3);
  EXPECT_EQ(canvas.size(), QSize(4, 3));
  EXPECT_EQ(GetPixel(canvas, 1, 1), 0x010203u);
  EXPECT_EQ(GetPixel(canvas, 3, 2), packRgb(0xC0, 0xFF, 0xC0));
  // A canvas without pixels is allowed, and even 0, 0 then lies outside it.
  canvas.setSize(QSize(0, 0));
  EXPECT_EQ(canvas.Width(), 0);
  EXPECT_EQ(GetPixel(canvas, 0, 0), kInvalidColor);
}

}  // namespace
}  // namespace pelorin
