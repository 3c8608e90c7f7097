// SPDX-License-Identifier: MIT
// Which files pelorin-cli lets run at once, by their pictures' sizes and the memory at hand.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include "cli/CliMemory.h"
#include "codec/JpegWriter.h"
#include "load/ReadRows.h"
#include "support/LoadFixtures.h"

namespace pelorin::cli {
namespace {

constexpr qint64 kGiB = qint64(1) << 30;

struct Admission {
  qint64 inUse;
  int running;
  qint64 cost;
  qint64 budget;
  bool admitted;
};

class Admits : public testing::TestWithParam<Admission> {};

TEST_P(Admits, AsTheTableSays) {
  const Admission c = GetParam();
  EXPECT_EQ(admits(c.inUse, c.running, c.cost, c.budget), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Admits,
    testing::Values(Admission{0, 0, 1, 10, true},                 // the first file
                    Admission{0, 0, 50 * kGiB, 10 * kGiB, true},  // too big for the budget alone: runs alone
                    Admission{3 * kGiB, 1, 50 * kGiB, 10 * kGiB, false},
                    Admission{4, 2, 6, 10, true},   // fits exactly
                    Admission{5, 2, 6, 10, false},  // one byte over
                    Admission{0, 1, 0, 0, true},    // a file that needs nothing
                    Admission{9 * kGiB, 3, 2 * kGiB, std::numeric_limits<qint64>::max(), true},
                    Admission{std::numeric_limits<qint64>::max() - 1, 1, 2,
                              std::numeric_limits<qint64>::max(), false}));  // no overflow

// Files start in input order, at most `jobs` at once and while admits() says so; the longest
// running file ends first. Returns the largest memory in use at any time.
qint64 peakInUse(const std::vector<qint64>& costs, int jobs, qint64 budget, int* mostAtOnce) {
  std::vector<qint64> running;
  qint64 inUse = 0, peak = 0;
  *mostAtOnce = 0;
  std::size_t next = 0;
  while (next < costs.size() || !running.empty()) {
    while (next < costs.size() && int(running.size()) < jobs &&
           admits(inUse, int(running.size()), costs[next], budget)) {
      running.push_back(costs[next]);
      inUse += costs[next++];
    }
    peak = std::max(peak, inUse);
    *mostAtOnce = std::max(*mostAtOnce, int(running.size()));
    inUse -= running.front();
    running.erase(running.begin());
  }
  return peak;
}

TEST(Admission, FifteenLargestPicturesOnA24GiBMachine) {
  // What /proc/meminfo says on such a machine with a desktop running.
  const std::optional<qint64> available = memAvailableFrom(
      "MemTotal:       24609620 kB\nMemFree:        20000000 kB\nMemAvailable:   22020096 kB\n");
  ASSERT_EQ(available, qint64(22020096) * 1024);
  const qint64 budget = *available / 4 * 3;
  const std::vector<qint64> costs(15, pictureCost(16384, 16384));
  EXPECT_EQ(costs[0], 3 * 4 * qint64(16384) * 16384);
  int most = 0;
  const qint64 peak = peakInUse(costs, 15, budget, &most);
  EXPECT_LE(peak, budget);
  EXPECT_LT(peak, 24 * kGiB * 3 / 4);
  EXPECT_EQ(most, 5);  // 3 GiB each in a budget of 15.75 GiB
}

TEST(Admission, OneTooBigRunsAloneAndTheRestShareTheBudget) {
  const qint64 budget = 10 * kGiB;
  int most = 0;
  EXPECT_EQ(peakInUse({kGiB, 20 * kGiB, kGiB, kGiB}, 8, budget, &most), 20 * kGiB);
  EXPECT_EQ(peakInUse(std::vector<qint64>(20, kGiB), 4, budget, &most), 4 * kGiB);
  EXPECT_EQ(most, 4);  // --jobs bounds it first
}

TEST(Admission, MemAvailableIsReadOrNothing) {
  EXPECT_EQ(memAvailableFrom("MemAvailable: 1024 kB\n"), 1024 * 1024);
  EXPECT_EQ(memAvailableFrom("MemTotal: 1 kB\n"), std::nullopt);
  EXPECT_EQ(memAvailableFrom("MemAvailable: lots\n"), std::nullopt);
  EXPECT_EQ(memAvailableFrom(""), std::nullopt);
}

qint64 costOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return fileCost(buffer);
}

TEST(Admission, SizesComeFromTheHeader) {
  for (const char* format : {"png", "bmp", "jpeg"}) {
    QImage image(123, 45, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    // Only the start of the file: the headers are all the probe reads (JPEG's reach its first scan).
    QByteArray head = buffer.data().left(std::string_view(format) == "png" ? 33 : 1000);
    QBuffer cut(&head);
    cut.open(QIODevice::ReadOnly);
    const qint64 cost = costOf(head);
    EXPECT_GE(cost, pictureCost(123, 45)) << format;
    EXPECT_LT(cost, pictureCost(124, 46)) << format;
  }
  EXPECT_EQ(costOf("not a picture at all"), kUnknownCost);
  EXPECT_EQ(pictureCost(0, 0), kUnknownCost);
}

TEST(Admission, CostsCannotOverflowAndStopAtTheLimit) {
  constexpr qint64 side = 0x7FFFFFFF;
  EXPECT_EQ(pictureCost(side, side), kUnknownCost);
  EXPECT_EQ(pictureCost(side, 1), kUnknownCost);
  EXPECT_EQ(pictureCost(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()),
            kUnknownCost);
  EXPECT_EQ(pictureCost(-1, 5), kUnknownCost);
  EXPECT_EQ(pictureCost(16384, 16384), kUnknownCost);
  EXPECT_EQ(pictureCost(16384, 16384, std::numeric_limits<qint64>::max()), kUnknownCost + (qint64(1) << 40));
  EXPECT_EQ(kUnknownCost, 3 * 4 * qint64(16384) * 16384);
}

// The PNG signature and then the bytes given.
QByteArray png(const QByteArray& chunks) { return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunks; }

TEST(Admission, WhatTheHeadersHideCostsTheWholeLimit) {
  // A first chunk that is not IHDR claims nothing, whatever stands where IHDR's size would.
  EXPECT_EQ(costOf(png(QByteArray("\0\0\0\xBDIDAT\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 16))), kUnknownCost);
  EXPECT_EQ(costOf(png(QByteArray("\0\0\0\x0DIHDR\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 16))), kUnknownCost);
  EXPECT_EQ(costOf(png(QByteArray("\0\0\0\x0DIHDR\0\0\0\x02\0\0\0\x03", 16))), pictureCost(2, 3));
  EXPECT_EQ(costOf(QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)), kUnknownCost);  // cut before the frame
  EXPECT_EQ(costOf(QByteArray("GIF89a", 6)), kUnknownCost);
  EXPECT_EQ(costOf(QByteArray("BM", 2)), kUnknownCost);
}

TEST(Admission, AGifCostsItsScreenNotItsFrame) {
  // A 16384 x 16384 screen around one 1 x 1 frame: the reader paints the whole screen.
  QByteArray gif(
      "GIF89a\0\x40\0\x40\x80\0\0"
      "\0\0\0\xFF\xFF\xFF"
      ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
      35);
  EXPECT_EQ(costOf(gif), pictureCost(16384, 16384, 1));
}

TEST(Admission, AProgressiveJpegCostsItsCoefficientsToo) {
  QImage image(256, 128, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray baseline, progressive;
  for (QByteArray* bytes : {&baseline, &progressive}) {
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(bytes == &progressive);
    ASSERT_TRUE(writer.write(image));
  }
  EXPECT_EQ(costOf(baseline), pictureCost(256, 128));
  // At least one 128-byte block of coefficients for every 8 x 8 pixels of the brightness alone.
  EXPECT_GE(costOf(progressive), pictureCost(256, 128) + 256 * 128 / 64 * 128);
}

qint64 streamCostOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return streamFileCost(buffer);
}

TEST(Admission, AJobInBandsCostsItsBandsWhereItsReaderHoldsNoPicture) {
  QImage image(3000, 40, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray jpeg, progressive;
  for (QByteArray* bytes : {&jpeg, &progressive}) {
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(bytes == &progressive);
    ASSERT_TRUE(writer.write(image));
  }
  ASSERT_TRUE(readsInRows(codec::PictureFormat::Jpeg));
  EXPECT_EQ(streamCostOf(jpeg), streamCost(3000, 0));
  EXPECT_GT(streamCostOf(progressive), streamCost(3000, 0)) << "its coefficients";
  EXPECT_EQ(streamCostOf(jpeg), streamCostOf(jpeg.left(1000))) << "told by the headers";
  // A picture of any height costs as much as its width's bands.
  const QByteArray tall = test::pngSignature() + test::ihdr(20000, 2'000'000'000, 8, 2);
  const QByteArray interlaced = test::pngSignature() + test::ihdr(20000, 20000, 8, 2, 1);
  if (readsInRows(codec::PictureFormat::Png)) {
    EXPECT_EQ(streamCostOf(tall), streamCost(20000, 0));
    EXPECT_LT(streamCostOf(tall), qint64(128) << 20);
  } else {
    EXPECT_EQ(streamCostOf(tall), kUnknownCost);
  }
  // An interlaced PNG's reader holds its picture; a GIF's reader is a whole one.
  EXPECT_EQ(streamCostOf(interlaced), costOf(interlaced));
  EXPECT_EQ(streamCostOf(test::tinyGif()), costOf(test::tinyGif()));
  EXPECT_EQ(streamCostOf("not a picture at all"), kUnknownCost);
}

// The headers of a width x height BMP with a 40-byte information header.
QByteArray bmpHeaders(quint32 width, quint32 height, quint16 bitCount, quint32 compression) {
  QByteArray bytes(54, '\0');
  const quint32 offBits = 54 + (bitCount <= 8 ? 4u << bitCount : 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  qToLittleEndian(offBits, bytes.data() + 10);
  qToLittleEndian(quint32(40), bytes.data() + 14);
  qToLittleEndian(width, bytes.data() + 18);
  qToLittleEndian(height, bytes.data() + 22);
  qToLittleEndian(quint16(1), bytes.data() + 26);
  qToLittleEndian(bitCount, bytes.data() + 28);
  qToLittleEndian(compression, bytes.data() + 30);
  return bytes + QByteArray(offBits - 54, '\0');
}

TEST(Admission, ABmpReadWholeCostsItsPicture) {
  ASSERT_TRUE(readsInRows(codec::PictureFormat::Bmp));
  const QByteArray plain = bmpHeaders(3000, 2000, 24, 0);
  const QByteArray runLength = bmpHeaders(3000, 2000, 8, 1);
  EXPECT_EQ(streamCostOf(plain), streamCost(3000, 0));
  // Qt's reader decodes a run-length coded file whole.
  EXPECT_EQ(streamCostOf(runLength), costOf(runLength));
  EXPECT_GT(streamCostOf(runLength), streamCost(3000, 0));
}

TEST(Admission, AJpegWrittenInBandsCostsItsCoefficientsToo) {
  QImage image(3000, 2000, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
  buffer.close();
  const SaveSettings jpeg{SaveFormats::Jpeg, 88, 0};
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(streamFileCost(buffer, jpeg, false),
            streamCost(3000, 0) + codec::jpegCoefficientBytes(3000, 2000, false));
  EXPECT_EQ(streamFileCost(buffer, jpeg, true),
            streamCost(3000, 0) + codec::jpegCoefficientBytes(3000, 2000, true));
  EXPECT_EQ(streamFileCost(buffer, {SaveFormats::Tiff, 0, 0}, false), streamCost(3000, 0));
  EXPECT_GT(codec::jpegCoefficientBytes(3000, 2000, false), codec::jpegCoefficientBytes(3000, 2000, true));
  EXPECT_EQ(rowWriterCost(jpeg, 100000, 100000, false), 0) << "refused before libjpeg starts";
}

TEST(Admission, StreamCostsCannotOverflow) {
  EXPECT_EQ(streamCost(0, 0), streamCost(1, 0));
  EXPECT_EQ(streamCost(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()),
            streamCost(qint64(1) << 32, qint64(1) << 40));
  EXPECT_GT(streamCost(qint64(1) << 32, 0), streamCost(100000, 0));
}

}  // namespace
}  // namespace pelorin::cli
