// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <cstring>

#include "codec/CodecLimits.h"
#include "load/ReadPicture.h"
#include "load/ReadRows.h"
#include "save/PictureWriter.h"
#include "support/BandFixtures.h"
#include "support/LoadFixtures.h"
#include "support/OutcomeText.h"

namespace pelorin {
namespace {

using codec::Outcome;
using codec::PictureFormat;
using codec::Status;
using namespace test;

// Gathers the bands into one picture, checking that they come as a reader must hand them.
class Collector : public codec::RowTarget {
 public:
  Outcome start(qint64 width, qint64 height) override {
    // Counted rather than flagged, so that a test can tell no start from one start and from a
    // repeated one.
    ++starts;
    picture = QImage(int(width), int(height), QImage::Format_RGB32);
    return {};
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    EXPECT_EQ(starts, 1);
    EXPECT_GT(count, 0);
    EXPECT_LE(next + count, picture.height());
    // The EXPECT above only records the failure and goes on, so this return is what keeps the copy
    // from running past the last row.
    if (next + count > picture.height()) return {Status::Corrupt};
    // Rows are copied one at a time because the stride of the band may be larger than the width ×
    // 4 bytes of pixels in a row.
    for (int i = 0; i < count; ++i)
      std::memcpy(picture.scanLine(next + i), rows + i * stride, std::size_t(picture.width()) * 4);
    next += count;
    ++bands;
    // The band is stored and counted before the refusal, so failAt = 2 means that two bands arrive
    // and the second is answered with failWith. At 0 the target never refuses.
    if (failAt > 0 && bands == failAt) return failWith;
    return {};
  }
  QImage picture;
  int starts = 0;
  int next = 0;
  int bands = 0;
  int failAt = 0;
  Outcome failWith;
};

struct RowsCase {
  const char* name;
  QByteArray bytes;
  PictureFormat format;
};

std::vector<RowsCase> rowsCases() {
  // 17 rows do not divide evenly by 2, 3 or 7, so the last band comes up short. With 7 the bands
  // are 7, 7 and 3 rows.
  const QImage noise = noiseImage(QSize(23, 17));
  const QImage flat = flatPicture(40, 31);
  const QByteArray jpeg = test::savedAs(noise, {SaveFormats::Jpeg, 90, 0});
  return {
      {"png", test::savedAs(noise, {SaveFormats::Png, 0, 0}), PictureFormat::Png},
      {"png_flat", test::savedAs(flat, {SaveFormats::Png, 0, 0}), PictureFormat::Png},
      {"bmp", test::savedAs(noise, {SaveFormats::Bmp, 0, 0}), PictureFormat::Bmp},
      {"jpeg", jpeg, PictureFormat::Jpeg},
      {"jpeg_cut", jpeg.left(jpeg.size() / 2), PictureFormat::Jpeg},
      {"tiff", test::savedAs(noise, {SaveFormats::Tiff, 0, 0}), PictureFormat::Tiff},
      {"webp", test::savedAs(noise, {SaveFormats::Webp, 0, 0}), PictureFormat::Webp},
      {"gif", tinyGif(), PictureFormat::Gif},
      {"png_cut", test::savedAs(noise, {SaveFormats::Png, 0, 0}).left(300), PictureFormat::Png},
      {"bmp_cut", test::savedAs(noise, {SaveFormats::Bmp, 0, 0}).left(700), PictureFormat::Bmp},
      {"not_picture", QByteArray("no picture here, just words"), PictureFormat::Unknown},
  };
}

class ReadRowsFile : public testing::TestWithParam<std::tuple<RowsCase, int>> {};

TEST_P(ReadRowsFile, GivesWhatTheWholeReaderGivesInBandsOfAnySize) {
  const auto& [file, bandRows] = GetParam();
  // QBuffer needs a pointer to a byte array it may modify, and the test parameter is const, so the
  // case works on its own copy.
  QByteArray bytes = file.bytes;
  QBuffer device(&bytes);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  const PictureRead whole = readPicture(device);
  // Both readers use the same device, and the first one moves its position, so it has to be
  // rewound before the second.
  ASSERT_TRUE(device.seek(0));
  Collector target;
  const RowsRead rows = detail::readPictureRows(device, target, rowLimitsFor(file.format), bandRows);
  EXPECT_EQ(rows.outcome, whole.outcome);
  EXPECT_EQ(rows.format, file.format);
  EXPECT_EQ(rows.severalFrames, whole.severalFrames);
  // For a refused file only the outcome, format and frame flag must agree. Bands may have been
  // delivered before the damage was met, so the target is not examined.
  if (!whole.outcome.ok()) return;
  EXPECT_EQ(target.starts, 1);
  // Bands are stored one after another, so next equals the height only if all the rows came, the
  // short last band included.
  EXPECT_EQ(target.next, whole.picture.height());
  EXPECT_EQ(target.picture, whole.picture);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRowsFile,
                         testing::Combine(testing::ValuesIn(rowsCases()), testing::Values(1, 2, 3, 7, 0)),
                         [](const auto& info) {
                           // Eleven files with five band heights make 55 tests, with names such as
                           // "png_cut_rows_3".
                           return std::string(std::get<0>(info.param).name) + "_rows_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(ReadRows, APicturePastTheLimitsIsRefusedBeforeTheTargetStarts) {
  struct Case {
    QByteArray bytes;
    codec::RowLimits limits;
    codec::SizeDetail size;
  };
  // Each side of the 100000 × 100000 claim is below these limits, so only the product of the two
  // can cause the refusal.
  const codec::RowLimits kWhole{codec::kMaxPixels, codec::kMaxPixels, codec::kMaxPixels};
  const QByteArray png = test::savedAs(noiseImage(QSize(30, 20)), {SaveFormats::Png, 0, 0});
  const QByteArray jpeg = test::savedAs(noiseImage(QSize(30, 20)), {SaveFormats::Jpeg, 80, 0});
  // A 30 × 20 picture has 600 pixels. Each set of limits is one short in a single respect: width
  // 29, height 19 or 599 pixels.
  for (const Case& c : {Case{png, {29, 100, 10000}, {30, 20}}, Case{png, {100, 19, 10000}, {30, 20}},
                        Case{png, {100, 100, 599}, {30, 20}}, Case{jpeg, {100, 100, 599}, {30, 20}},
                        Case{pngClaiming(100000, 100000), kWhole, {100000, 100000}}}) {
    QByteArray bytes = c.bytes;
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    Collector target;
    const RowsRead rows = readPictureRows(device, target, c.limits);
    EXPECT_EQ(rows.outcome, Outcome(Status::TooLarge, c.size));
    // A target may reserve memory or create a file in start(), so a picture that is too large must
    // be turned away before that call.
    EXPECT_EQ(target.starts, 0);
  }
}

TEST(ReadRows, TheTargetsRefusalStopsTheReadAndIsReturned) {
  QByteArray bytes = test::savedAs(noiseImage(QSize(9, 40)), {SaveFormats::Png, 0, 0});
  QBuffer device(&bytes);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  Collector target;
  target.failAt = 2;
  target.failWith = {Status::NoSpace, codec::ErrnoDetail{28}};
  // In bands of 3 rows the 40 rows would take 14 bands, so stopping at 2 shows that the read ended
  // early and not because it ran out of rows.
  const RowsRead rows = detail::readPictureRows(device, target, rowLimitsFor(PictureFormat::Png), 3);
  EXPECT_EQ(rows.outcome, target.failWith);
  EXPECT_EQ(target.bands, 2);
  EXPECT_EQ(rows.format, PictureFormat::Png);
}

TEST(ReadRows, LimitsAreTheFormatsOwnWhereItsRowsStreamAndTheWholeLimitElsewhere) {
  struct Case {
    PictureFormat format;
    // The zeros for GIF and WebP are not compared while those formats are read whole. If
    // readsInRows began to return true for them, the zero would fail against the real limit.
    qint64 side;
  };
  for (const Case& c : {Case{PictureFormat::Png, 0x7FFFFFFF}, Case{PictureFormat::Bmp, 0x7FFFFFFF},
                        Case{PictureFormat::Jpeg, 65535}, Case{PictureFormat::Tiff, 0xFFFFFFFF},
                        Case{PictureFormat::Gif, 0}, Case{PictureFormat::Webp, 0}}) {
    const codec::RowLimits limits = rowLimitsFor(c.format);
    if (readsInRows(c.format)) {
      EXPECT_EQ(limits.maxWidth, c.side) << int(c.format);
      EXPECT_EQ(limits.maxHeight, c.side) << int(c.format);
      EXPECT_GE(limits.maxPixels, codec::kMaxPixels) << int(c.format);
    } else {
      EXPECT_EQ(limits.maxPixels, codec::kMaxPixels) << int(c.format);
      EXPECT_EQ(limits.maxWidth, codec::kMaxPixels) << int(c.format);
    }
  }
  EXPECT_FALSE(readsInRows(PictureFormat::Unknown));
  EXPECT_FALSE(readsInRows(PictureFormat::Other));
}

TEST(ReadRows, BandsOfAboutAMegabyteAndAtLeastOneRow) {
  // A row of 1024 pixels takes 4096 bytes, and 256 such rows make 1,048,576 bytes.
  EXPECT_EQ(detail::bandRowsFor(1024), 256);
  // One such row is already 40,000,000 bytes, far above a megabyte, but a band of no rows would
  // never advance the read.
  EXPECT_EQ(detail::bandRowsFor(10'000'000), 1);
  // A zero width means a row of zero bytes, which must not lead to a division by zero or to an
  // empty band.
  EXPECT_GE(detail::bandRowsFor(0), 1);
}

}  // namespace
}  // namespace pelorin
