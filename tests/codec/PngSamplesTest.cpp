// SPDX-License-Identifier: MIT
// PNG files of pictures that are already in a PNG colour type: masks, class maps. Read back sample
// for sample by libpng itself, without any of its transforms.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <random>
#include <vector>

#include "codec/PngWriter.h"
#include "support/RawPng.h"

namespace pelorin::codec {
namespace {

using pelorin::testing::RawPng;
using pelorin::testing::readRaw;

QByteArray encode(const QImage& image, PngCompression compression, bool samples = true) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome written =
      samples ? writePngSamples(image, compression, buffer) : writePng(image, compression, buffer);
  EXPECT_TRUE(written.ok()) << written.detail.toStdString();
  return bytes;
}

class PngSamplesTest : public ::testing::TestWithParam<std::tuple<int, PngCompression>> {};

TEST_P(PngSamplesTest, IndexedPaletteAndIndicesComeBack) {
  const auto [width, compression] = GetParam();
  for (int colours : {2, 21, 256}) {
    QImage image(width, 9, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) table << qRgb(i, 255 - i, (i * 37) & 0xFF);
    image.setColorTable(table);
    std::mt19937 random(unsigned(width * colours));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < width; ++x) image.scanLine(y)[x] = uchar(random() % unsigned(colours));
    const RawPng raw = readRaw(encode(image, compression));
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(raw.bitDepth, 8);
    EXPECT_EQ(raw.palette, std::vector<QRgb>(table.begin(), table.end()));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(raw.samples[y][x], image.constScanLine(y)[x]);
  }
}

TEST_P(PngSamplesTest, SixteenBitGreyComesBack) {
  const auto [width, compression] = GetParam();
  QImage image(width, 7, QImage::Format_Grayscale16);
  std::mt19937 random{unsigned(width)};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<quint16*>(image.scanLine(y))[x] = quint16(x % 3 == 0 ? 65535 : random() % 700);
  const RawPng raw = readRaw(encode(image, compression));
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(raw.bitDepth, 16);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(raw.samples[y][x], reinterpret_cast<const quint16*>(image.constScanLine(y))[x]);
}

TEST_P(PngSamplesTest, MonoMaskIsTheFileOfItsBlackAndWhitePicture) {
  const auto [width, compression] = GetParam();
  QImage mono(width, 11, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  QImage rgb(width, 11, QImage::Format_RGB32);
  std::mt19937 random(unsigned(width) + 5);
  for (int y = 0; y < 11; ++y) {
    // Garbage past the last pixel, which must not reach the file.
    std::memset(mono.scanLine(y), 0xA5, std::size_t(mono.bytesPerLine()));
    for (int x = 0; x < width; ++x) {
      const bool white = random() % 3 != 0;
      mono.setPixel(x, y, white ? 1 : 0);
      rgb.setPixel(x, y, white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
  }
  const QByteArray bytes = encode(mono, compression);
  EXPECT_EQ(bytes, encode(rgb, compression, false));
  const RawPng raw = readRaw(bytes);
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.bitDepth, 1);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(raw.samples[y][x], mono.pixelIndex(x, y));
}

INSTANTIATE_TEST_SUITE_P(Widths, PngSamplesTest,
                         ::testing::Combine(::testing::Values(1, 9, 64, 333),
                                            ::testing::Values(PngCompression::Normal, PngCompression::Fast)));

TEST(PngSamples, RefusesPicturesNotInAColourType) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImage indexed(4, 4, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
  indexed.fill(2);  // past the table
  EXPECT_EQ(writePngSamples(indexed, PngCompression::Normal, buffer).status, Status::BadSettings);
  QImage mono(4, 4, QImage::Format_Mono);
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  EXPECT_EQ(writePngSamples(mono, PngCompression::Normal, buffer).status, Status::BadSettings);
  EXPECT_EQ(writePngSamples(QImage(4, 4, QImage::Format_RGB32), PngCompression::Normal, buffer).status,
            Status::BadSettings);
  EXPECT_EQ(writePngSamples(QImage(), PngCompression::Normal, buffer).status, Status::BadSettings);
}

}  // namespace
}  // namespace pelorin::codec
