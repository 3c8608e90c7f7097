// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "codec/PictureFile.h"

namespace pelorin::codec {
namespace {

// Tests saving and loading pictures through an in-memory buffer: a BMP must return every pixel,
// and a PNG must be refused with the output image left null.
QImage sample() {
  QImage image(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x * 50, y * 100, 7));
  return image;
}

TEST(SavePicture, WritesBmpThatLoadsBackExactly) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  ASSERT_TRUE(SavePicture(sample(), buffer).ok());
  EXPECT_TRUE(buffer.data().startsWith("BM"));
  QImage loaded;
  // Nothing rewinds the buffer after the save, so the two calls must manage the position between
  // them.
  ASSERT_EQ(LoadPicture(buffer, PictureFormat::Bmp, &loaded).status, Status::Ok);
  EXPECT_EQ(loaded, sample());
}

TEST(LoadPicture, RefusesFormatsItDoesNotRead) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  QImageWriter(&buffer, "png").write(sample());
  QImage loaded;
  EXPECT_EQ(LoadPicture(buffer, PictureFormat::Png, &loaded).status, Status::NotPicture);
  EXPECT_TRUE(loaded.isNull());
}

}  // namespace
}  // namespace pelorin::codec
