// SPDX-License-Identifier: MIT
// PNG files of pictures that are already in a PNG colour type: masks, class maps. Read back sample
// for sample by libpng itself, without any of its transforms.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <random>
#include <vector>

#include "codec/PngSamples.h"
#include "codec/PngWriter.h"
#include "support/OutcomeText.h"
#include "support/RawPng.h"

namespace pelorin::codec {
namespace {

using pelorin::testing::RawPng;
using pelorin::testing::readRaw;
using pelorin::testing::writeRaw;

// Writes the image into memory, through writePngSamples by default or through writePng when
// samples is false. A failed write is recorded with EXPECT, so the helper still returns whatever
// bytes arrived and callers assert on raw.ok before using them.
QByteArray encode(const QImage& image, PngCompression compression, bool samples = true) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome written =
      samples ? writePngSamples(image, compression, buffer) : writePng(image, compression, buffer);
  EXPECT_TRUE(written.ok()) << test::describe(written.detail);
  return bytes;
}

// The parameter is the picture's width and the compression. The fixture holds no state of its own.
class PngSamplesTest : public ::testing::TestWithParam<std::tuple<int, PngCompression>> {};

// The table must come back whole and in order, even entries that no pixel uses: at width 1 there
// are 9 pixels but up to 256 colours. The depth stays 8 for two colours too, where writePng would
// pack them to one bit.
TEST_P(PngSamplesTest, IndexedPaletteAndIndicesComeBack) {
  const auto [width, compression] = GetParam();
  for (int colours : {2, 21, 256}) {
    QImage image(width, 9, QImage::Format_Indexed8);
    QList<QRgb> table;
    // Red is the index itself, so no two entries are equal and a reordered or merged table shows.
    // Entry 7 is (7, 248, 3), since 7 * 37 = 259 wraps to 3.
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

// Columns 0, 3, 6 and so on hold 65535 and the rest stay below 700, so both ends of the range are
// covered. A value such as 699 (0x02BB) changes if its low byte is lost or its two bytes are
// swapped.
TEST_P(PngSamplesTest, SixteenBitGreyComesBack) {
  const auto [width, compression] = GetParam();
  QImage image(width, 7, QImage::Format_Grayscale16);
  // The braces matter: with parentheses this line would declare a function taking an unsigned
  // named width, not a generator.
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

// Index 0 is black and 1 is white, just as one-bit grey in PNG, so the bits can go out as they
// are. The file must equal, byte for byte, the one writePng makes after finding the one-bit layout
// in the RGB picture itself.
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
      // On a Format_Mono image setPixel takes an index into the colour table; on the RGB32 image
      // below it takes a colour.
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

// Widths 1, 9 and 333 leave spare bits in the last byte of a one-bit row (333 = 41 * 8 + 5), while
// 64 fills its bytes exactly. Every test of the fixture runs on all eight pairs.
INSTANTIATE_TEST_SUITE_P(Widths, PngSamplesTest,
                         ::testing::Combine(::testing::Values(1, 9, 64, 333),
                                            ::testing::Values(PngCompression::Normal, PngCompression::Fast)));

TEST(PngSamples, RefusesPicturesNotInAColourType) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The table has entries 0 and 1 only, so index 2 would name a colour the palette lacks.
  QImage indexed(4, 4, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
  indexed.fill(2);  // past the table
  EXPECT_EQ(writePngSamples(indexed, PngCompression::Normal, buffer).status, Status::BadSettings);
  QImage mono(4, 4, QImage::Format_Mono);
  // White comes first here, the reverse of PNG's one-bit grey. Copying these bits unchanged would
  // write a negative, so the mask is refused.
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  EXPECT_EQ(writePngSamples(mono, PngCompression::Normal, buffer).status, Status::BadSettings);
  EXPECT_EQ(writePngSamples(QImage(4, 4, QImage::Format_RGB32), PngCompression::Normal, buffer).status,
            Status::BadSettings);
  EXPECT_EQ(writePngSamples(QImage(), PngCompression::Normal, buffer).status, Status::BadSettings);
}

// One kind of file to read. The depth is in bits per sample, the colour type is libpng's constant,
// and the name becomes part of the test's name.
struct SampleCase {
  const char* name;
  int depth;
  int colourType;
  bool interlaced;
};

class PngSampleReadTest : public ::testing::TestWithParam<SampleCase> {};

// Samples must come back unscaled and without palette lookup: a 1 in a one-bit file reads as 1,
// not 255, and a palette file gives its indices as 8-bit grey values.
TEST_P(PngSampleReadTest, EverySampleAsTheFileHoldsIt) {
  const SampleCase& c = GetParam();
  const int values = c.depth == 16 ? 65536 : 1 << c.depth;
  std::mt19937 random{unsigned(c.depth * 10 + c.interlaced)};
  // At 21 samples a row, depths 1, 2 and 4 end partway through a byte, and neither side is a
  // multiple of 8, so interlaced files have incomplete blocks at the edges.
  std::vector<std::vector<int>> samples(13, std::vector<int>(21));
  // An 8-bit palette file gets 200 entries rather than 256, so its palette is shorter than the
  // depth allows. Samples stay below this count, so each index has an entry.
  const int used = c.colourType == PNG_COLOR_TYPE_PALETTE ? std::min(values, 200) : values;
  for (auto& row : samples)
    for (int& v : row) v = int(random() % unsigned(used));
  // Random draws might miss the largest value, so it is placed by hand: 1 at one bit, 199 for the
  // 8-bit palette, 65535 at sixteen bits.
  samples[0][0] = used - 1;
  std::vector<QRgb> palette;
  if (c.colourType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i < used; ++i) palette.push_back(qRgb(255 - i, i, 7));
  QByteArray file = writeRaw(samples, c.depth, c.colourType, palette, c.interlaced);
  ASSERT_FALSE(file.isEmpty());
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImage read;
  const Outcome outcome = readPngSamples(buffer, &read);
  ASSERT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  EXPECT_EQ(read.format(), c.depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  ASSERT_EQ(read.size(), QSize(21, 13));
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) {
      const int got = c.depth == 16 ? reinterpret_cast<const quint16*>(read.constScanLine(y))[x]
                                    : read.constScanLine(y)[x];
      ASSERT_EQ(got, samples[std::size_t(y)][std::size_t(x)]) << x << "," << y;
    }
}

// Interlacing is tried at depths 4, 8 and 16, so samples narrower than a byte, of one byte and of
// two all pass through it.
INSTANTIATE_TEST_SUITE_P(Kinds, PngSampleReadTest,
                         ::testing::Values(SampleCase{"grey1", 1, PNG_COLOR_TYPE_GRAY, false},
                                           SampleCase{"grey2", 2, PNG_COLOR_TYPE_GRAY, false},
                                           SampleCase{"grey4", 4, PNG_COLOR_TYPE_GRAY, true},
                                           SampleCase{"grey8", 8, PNG_COLOR_TYPE_GRAY, false},
                                           SampleCase{"grey16", 16, PNG_COLOR_TYPE_GRAY, false},
                                           SampleCase{"grey16Interlaced", 16, PNG_COLOR_TYPE_GRAY, true},
                                           SampleCase{"palette1", 1, PNG_COLOR_TYPE_PALETTE, false},
                                           SampleCase{"palette4", 4, PNG_COLOR_TYPE_PALETTE, false},
                                           SampleCase{"palette8", 8, PNG_COLOR_TYPE_PALETTE, false},
                                           SampleCase{"palette8Interlaced", 8, PNG_COLOR_TYPE_PALETTE, true}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, so new cases must keep to that.
                           return std::string(info.param.name);
                         });

TEST(PngSampleRead, ColoursAndCutFilesAreRefused) {
  QByteArray rgb;
  {
    QBuffer buffer(&rgb);
    buffer.open(QIODevice::WriteOnly);
    // More colours than a palette holds: an RGB file.
    QImage image(20, 20, QImage::Format_RGB32);
    // Red and green together hold i, so all 400 colours differ: i = 300 sets pixel (0, 15) to (44,
    // 1, 3).
    for (int i = 0; i < 400; ++i) image.setPixel(i % 20, i / 20, qRgb(i & 0xFF, i >> 8, 3));
    ASSERT_TRUE(writePng(image, PngCompression::Fast, buffer).ok());
  }
  QImage read;
  {
    QBuffer buffer(&rgb);
    buffer.open(QIODevice::ReadOnly);
    // A sound PNG of the wrong colour type is Unsupported, kept apart from NotPicture, which is
    // for data that is no picture at all.
    EXPECT_EQ(readPngSamples(buffer, &read).status, Status::Unsupported);
  }
  QByteArray cut =
      writeRaw(std::vector<std::vector<int>>(64, std::vector<int>(64, 3)), 8, PNG_COLOR_TYPE_GRAY);
  // Half of the file is gone. Only failure is asked for below, not a particular status.
  cut.chop(cut.size() / 2);
  {
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(readPngSamples(buffer, &read).ok());
  }
  QByteArray text("not a picture at all");
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(readPngSamples(buffer, &read).status, Status::NotPicture);
  // The same image was handed to all three refused reads, and it must still be null after the
  // last.
  EXPECT_TRUE(read.isNull());
}

}  // namespace
}  // namespace pelorin::codec
