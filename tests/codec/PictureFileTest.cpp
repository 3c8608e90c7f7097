// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <vector>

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

QByteArray le(quint32 v, int bytes) {
  QByteArray b;
  for (int i = 0; i < bytes; ++i) b += char(v >> (8 * i));
  return b;
}

// A 4 x 3 run-length coded 8-bit BMP: two pixels of colour 1 in its bottom row, the rest skipped
// by an early end of line and an early end of the bitmap. Colour 0 is dark blue, 1 red.
QByteArray runLengthWithSkips() {
  QByteArray palette = le(0x00302010, 4) + le(0x00FF0000, 4);
  const QByteArray codes("\x02\x01\x00\x00\x00\x01", 6);
  const quint32 offBits = 14 + 40 + quint32(palette.size());
  QByteArray file = "BM" + le(offBits + quint32(codes.size()), 4) + le(0, 4) + le(offBits, 4);
  file += le(40, 4) + le(4, 4) + le(3, 4) + le(1, 2) + le(8, 2) + le(1, 4) + le(quint32(codes.size()), 4) +
          le(0, 4) + le(0, 4) + le(2, 4) + le(0, 4);
  return file + palette + codes;
}

TEST(LoadPicture, PixelsARunLengthFileSkipsAreColourZeroOnEveryRead) {
  const QRgb zero = qRgb(0x30, 0x20, 0x10);
  const QRgb one = qRgb(0xFF, 0, 0);
  for (int read = 0; read < 20; ++read) {
    // Memory of all sorts freed between reads, where the picture may then lie.
    std::vector<QImage> noise;
    for (int i = 0; i < 8; ++i)
      noise.emplace_back(4 + i % 2, 3, QImage::Format_Indexed8).fill(uint(read * 37 + i));
    noise.clear();
    QBuffer buffer;
    buffer.setData(runLengthWithSkips());
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImage loaded;
    ASSERT_EQ(LoadPicture(buffer, PictureFormat::Bmp, &loaded).status, Status::Ok);
    ASSERT_EQ(loaded.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(loaded.pixel(x, y), y == 2 && x < 2 ? one : zero) << x << "," << y << " read " << read;
  }
}

// Pixels Qt's reader does not reach (a palette read on into the rows, a stream cut short) would
// show whatever the memory held: every BMP of the suite reads the same with other memory under it.
TEST(LoadPicture, EveryBmpOfTheSuiteReadsTheSameEachTime) {
  const QString root = QStringLiteral(PELORIN_TESTDATA_DIR) + QStringLiteral("/bmpsuite/");
  int files = 0;
  for (const char* folder : {"g", "q", "b"}) {
    const QDir dir(root + QLatin1String(folder));
    for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      QImage first;
      const Outcome outcome = LoadPicture(file, PictureFormat::Bmp, &first);
      for (int read = 0; read < 3; ++read) {
        {
          // Freed memory of a telling pattern where the next picture may lie.
          std::vector<QImage> noise;
          for (QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB32})
            noise.emplace_back(std::max(1, first.width()), std::max(1, first.height()), format)
                .fill(uint(0x5A + read * 0x31));
        }
        QImage again;
        EXPECT_EQ(LoadPicture(file, PictureFormat::Bmp, &again), outcome) << name.toStdString();
        EXPECT_EQ(again, first) << folder << "/" << name.toStdString() << " read " << read;
      }
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no bmpsuite at " << root.toStdString();
}

}  // namespace
}  // namespace pelorin::codec
