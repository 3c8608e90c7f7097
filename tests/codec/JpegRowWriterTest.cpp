// SPDX-License-Identifier: MIT
// The JPEG band writer against writeJpeg: the same file, byte for byte, the same refusals and failures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "codec/JpegWriter.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

namespace pelorin::codec {
namespace {

// Builds test pictures, encodes each one whole with writeJpeg and again through a RowWriter, and
// compares the results. The whole and inBands helpers return the two files as bytes, and feed
// drives the writer through its call order: writes from the top row down, then one finish. Further
// suites swap the output for a device that runs full, pass settings that must be refused, feed a
// wrong number of rows, and cap the memory around the figure jpegCoefficientBytes gives. In the
// device and refusal suites the expected value is a complete Outcome, so the detail has to match
// as well as the status.
enum class Kind { Photo, Mask, GreyRamp };

QImage picture(Kind kind, int width, int height) {
  switch (kind) {
    case Kind::Photo:
      return test::photoLikePicture(width, height, 7);
    case Kind::Mask:
      return test::maskPicture(width, height);
    case Kind::GreyRamp:
      break;
  }
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The ramp runs from 0 to 255 across the row and shifts by 7 a row, wrapping at 256: at
      // width 17, x = 16 gives 255 in row 0 and 262 & 0xFF = 6 in row 1. The max keeps a picture
      // one pixel wide from dividing by zero.
      const int v = (x * 255 / std::max(1, width - 1) + y * 7) & 0xFF;
      image.setPixel(x, y, qRgb(v, v, v));
    }
  return image;
}

QByteArray whole(const QImage& image, const JpegOptions& options) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeJpeg(image, options, buffer);
  // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a value;
  // on failure the caller still gets whatever bytes were written.
  EXPECT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
  return bytes;
}

// Feeds the picture in bands of bandRows rows, each from a padded scratch buffer that is spoilt
// once the call returns.
Outcome feed(RowWriter& writer, const QImage& image, int bandRows) {
  // Four bytes a pixel plus 12 of padding, so 17 pixels give a stride of 80, not 68. A writer that
  // took the rows as packed would drift from the second row of a band on.
  const qsizetype stride = qsizetype(image.width()) * 4 + 12;
  std::vector<uchar> scratch(std::size_t(stride) * std::size_t(bandRows));
  for (int y = 0; y < image.height(); y += bandRows) {
    // The last band may be short: 9 rows in bands of 7 go as 7 and 2.
    const int count = std::min(bandRows, image.height() - y);
    for (int i = 0; i < count; ++i)
      std::memcpy(scratch.data() + qsizetype(i) * stride, image.constScanLine(y + i),
                  std::size_t(image.width()) * 4);
    // The first failure ends the feed without calling finish, so a caller can still call finish
    // itself and see what a failed writer answers.
    if (Outcome outcome = writer.write(scratch.data(), stride, count); !outcome.ok()) return outcome;
    // A writer that kept the pointer instead of using or copying the pixels would now encode 0x3C,
    // and the comparison would show it. From the second band on the padding holds this value too.
    std::fill(scratch.begin(), scratch.end(), uchar(0x3C));
  }
  return writer.finish();
}

// Here grey is the caller's promise about the pixels, handed to the factory because the writer
// can't see the whole picture beforehand. writeJpeg gets no such flag, so the two files match only
// if the promise agrees with what it chose.
QByteArray inBands(const QImage& image, const JpegOptions& options, bool grey, int bandRows) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const std::unique_ptr<RowWriter> writer =
      makeJpegRowWriter(buffer, image.width(), image.height(), options, grey);
  EXPECT_TRUE(writer);
  const Outcome outcome = feed(*writer, image, bandRows);
  EXPECT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
  return bytes;
}

// Components in the file's frame header.
int components(const QByteArray& jpeg) {
  // Starts after the two-byte start marker and walks from segment to segment.
  qsizetype i = 2;
  // The bound makes index i + 9, the farthest one read below, valid. The walk also ends where a
  // segment doesn't begin with 0xFF.
  while (i + 10 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
    const int marker = std::uint8_t(jpeg[i + 1]);
    // 0xC0 is the baseline frame and 0xC2 the progressive one. The component count follows marker
    // (2), length (2), precision (1), height (2) and width (2), hence offset 9.
    if (marker == 0xC0 || marker == 0xC2) return std::uint8_t(jpeg[i + 9]);
    // The length is big-endian and counts its own two bytes but not the marker's: 00 10 means 16,
    // so a segment at 2 is followed by one at 20.
    i += 2 + (std::uint8_t(jpeg[i + 2]) << 8 | std::uint8_t(jpeg[i + 3]));
  }
  // No frame header found; 0 matches neither of the counts the tests expect, 1 and 3.
  return 0;
}

struct Size {
  int width;
  int height;
};

using Param = std::tuple<Kind, Size, int, bool>;

std::string nameOf(const testing::TestParamInfo<Param>& info) {
  const auto& [kind, size, quality, progressive] = info.param;
  // Indexed by the value of Kind, so the order must follow the enum. A full name reads
  // photo_17x9_q50_baseline; gtest takes only letters, digits and underscores here.
  const char* kinds[] = {"photo", "mask", "grey"};
  return std::string(kinds[int(kind)]) + "_" + std::to_string(size.width) + "x" +
         std::to_string(size.height) + "_q" + std::to_string(quality) +
         (progressive ? "_progressive" : "_baseline");
}

class JpegRowWriterBytes : public testing::TestWithParam<Param> {};

TEST_P(JpegRowWriterBytes, SameFileAsWriteJpegInBandsOfAnySize) {
  const auto& [kind, size, quality, progressive] = GetParam();
  const QImage image = picture(kind, size.width, size.height);
  const JpegOptions options{quality, progressive};
  const QByteArray expected = whole(image, options);
  const bool grey = kind != Kind::Photo;
  // Settles first that writeJpeg chose one component for the mask and the ramp and three for the
  // photo, so a wrong grey flag shows up here and not as an unexplained difference in bytes.
  ASSERT_EQ(components(expected), grey ? 1 : 3);
  // JPEG codes blocks of 8 rows, so bands of 1, 2, 3, 7 or 17 rows leave blocks split between
  // calls. The last value hands over the picture in one call.
  for (const int bandRows : {1, 2, 3, 7, 16, 17, size.height}) {
    SCOPED_TRACE("bands of " + std::to_string(bandRows));
    const QByteArray bytes = inBands(image, options, grey, bandRows);
    ASSERT_EQ(bytes.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both files.
    EXPECT_TRUE(bytes == expected);
  }
}

// Apart from 1x1 these sides are also no multiples of 8, so the blocks at the right and bottom
// edges are partly filled. That makes 3 x 4 x 3 x 2 = 72 cases.
INSTANTIATE_TEST_SUITE_P(Pictures, JpegRowWriterBytes,
                         testing::Combine(testing::Values(Kind::Photo, Kind::Mask, Kind::GreyRamp),
                                          testing::Values(Size{1, 1}, Size{17, 9}, Size{61, 45},
                                                          Size{33, 130}),
                                          testing::Values(1, 50, 100), testing::Bool()),
                         nameOf);

// Takes `room` bytes, then fails as a full disk does.
class FullDevice : public QIODevice {
 public:
  // Opens itself, since QIODevice turns down writes to a device that isn't open.
  FullDevice(qint64 room, int error) : room_(room), error_(error) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    // A write that doesn't fit is refused whole and not counted. With room for 70000, a first
    // write of 65536 bytes passes and a second would reach 131072, so it fails.
    if (written_ + size > room_) {
      setErrorString(QStringLiteral("ディスクがいっぱいです"));
      // Set last, because library calls such as storing the error text may change errno
      // themselves.
      errno = error_;
      return -1;
    }
    written_ += size;
    return size;
  }

 private:
  qint64 room_;
  int error_;
  qint64 written_ = 0;
};

using DeviceParam = std::tuple<qint64, int, bool>;

class JpegRowWriterDevice : public testing::TestWithParam<DeviceParam> {};

TEST_P(JpegRowWriterDevice, AFailingDeviceGivesWriteJpegsOutcome) {
  const auto& [room, error, progressive] = GetParam();
  // Over the writer's 64 KB buffer, so that a room of 70,000 bytes fails in the middle.
  const QImage image = picture(Kind::Photo, 640, 480);
  FullDevice wholeDevice(room, error);
  const Outcome expected = writeJpeg(image, {100, progressive}, wholeDevice);
  // Without a failure here the comparison below would prove nothing about failing devices.
  ASSERT_NE(expected.status, Status::Ok);
  ASSERT_GT(whole(image, {100, progressive}).size(), 2 * 65536);
  // A fresh device, because the first one has already used up its room.
  FullDevice bandDevice(room, error);
  const std::unique_ptr<RowWriter> writer =
      makeJpegRowWriter(bandDevice, 640, 480, {100, progressive}, false);
  // The failure may surface in a write or only in finish; feed returns whichever comes first, and
  // both count as the same outcome.
  const Outcome outcome = feed(*writer, image, 5);
  EXPECT_EQ(outcome, expected) << test::describe(outcome.detail);
  // Failed once, failed for good.
  EXPECT_EQ(writer->finish(), expected);
}

// Room 0 fails at the first byte, 1000 within the first 64 KB. An errno of 0 stands for a device
// that fails without giving a system reason, next to a full disk and a spent quota.
INSTANTIATE_TEST_SUITE_P(Failures, JpegRowWriterDevice,
                         testing::Combine(testing::Values(0, 1000, 70000), testing::Values(0, ENOSPC, EDQUOT),
                                          testing::Bool()));

struct Refusal {
  const char* name;
  qint64 width;
  qint64 height;
  int quality;
  Outcome expected;
};

class JpegRowWriterRefusals : public testing::TestWithParam<Refusal> {};

// The factory never fails: the refusal comes from the first write or from finish, and nothing is written.
TEST_P(JpegRowWriterRefusals, WriteJpegsRefusalsFromWriteAndFinish) {
  const Refusal& param = GetParam();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const std::unique_ptr<RowWriter> writer =
      makeJpegRowWriter(buffer, param.width, param.height, {param.quality, false}, false);
  ASSERT_TRUE(writer);
  // One row of 8 pixels, 32 bytes. The Wide case declares far more pixels than that, so write has
  // to refuse before it reads the row.
  const std::vector<uchar> row(4 * 8, 0xFF);
  EXPECT_EQ(writer->write(row.data(), 32, 1), param.expected) << test::describe(param.expected.detail);
  EXPECT_EQ(writer->finish(), param.expected);
  EXPECT_TRUE(bytes.isEmpty());
  // Only the two quality cases get here: NoRows has no height to make an image of, and the Wide
  // and Tall sides are beyond 8.
  if (param.width > 0 && param.height > 0 && param.width <= 8 && param.height <= 8) {
    const QImage image(int(param.width), int(param.height), QImage::Format_RGB32);
    EXPECT_EQ(writeJpeg(image, {param.quality, false}, buffer), param.expected);
  }
}

// Qualities 0 and 101 lie just outside the 1 to 100 that the byte comparison accepts, and the
// sides are one past kMaxJpegSide. The limit's detail carries the limit and both sides asked for.
INSTANTIATE_TEST_SUITE_P(
    Refusals, JpegRowWriterRefusals,
    testing::Values(
        Refusal{"QualityZero",
                8,
                8,
                0,
                {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::JpegQuality}}},
        Refusal{"Quality101",
                8,
                8,
                101,
                {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::JpegQuality, .value = 101}}},
        Refusal{"NoRows", 8, 0, 88, {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}}},
        Refusal{"Wide",
                kMaxJpegSide + 1,
                8,
                88,
                {Status::TooLargeForFormat, LimitDetail{.of = LimitDetail::Of::JpegSide,
                                                        .value = kMaxJpegSide,
                                                        .width = kMaxJpegSide + 1,
                                                        .height = 8}}},
        Refusal{"Tall",
                8,
                kMaxJpegSide + 1,
                88,
                {Status::TooLargeForFormat, LimitDetail{.of = LimitDetail::Of::JpegSide,
                                                        .value = kMaxJpegSide,
                                                        .width = 8,
                                                        .height = kMaxJpegSide + 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer fed the wrong number of rows fails rather than writing a file of another picture.
TEST(JpegRowWriter, TooFewRowsOrTooManyFail) {
  const QImage image = picture(Kind::Photo, 16, 11);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const std::unique_ptr<RowWriter> short_ = makeJpegRowWriter(buffer, 16, 11, {88, false}, false);
  // Ten rows of eleven are no error yet, as more could follow; only finish can tell that one is
  // missing.
  EXPECT_EQ(short_->write(image.constBits(), image.bytesPerLine(), 10).status, Status::Ok);
  EXPECT_EQ(short_->finish().status, Status::WriteFailed) << "one row short";

  const std::unique_ptr<RowWriter> long_ = makeJpegRowWriter(buffer, 16, 10, {88, false}, false);
  EXPECT_EQ(long_->write(image.constBits(), image.bytesPerLine(), 6).status, Status::Ok);
  // 6 + 5 = 11 rows against the 10 declared: the band that crosses the end is refused, and finish
  // keeps to the failure.
  EXPECT_EQ(long_->write(image.constScanLine(6), image.bytesPerLine(), 5).status, Status::WriteFailed);
  EXPECT_EQ(long_->finish().status, Status::WriteFailed);

  const std::unique_ptr<RowWriter> twice = makeJpegRowWriter(buffer, 16, 11, {88, false}, false);
  EXPECT_EQ(twice->write(image.constBits(), image.bytesPerLine(), 11).status, Status::Ok);
  EXPECT_EQ(twice->finish().status, Status::Ok);
  // A finished writer takes no more rows, even after a success.
  EXPECT_EQ(twice->write(image.constBits(), image.bytesPerLine(), 1).status, Status::WriteFailed);
}

using MemoryParam = std::tuple<Size, bool, bool>;

class JpegRowWriterMemory : public testing::TestWithParam<MemoryParam> {};

// What jpegCoefficientBytes tells is what libjpeg takes: a little less memory fails, a little more
// (a few rows and its tables) writes the same file.
TEST_P(JpegRowWriterMemory, TheCoefficientsAreWhatLibjpegHolds) {
  const auto& [size, grey, progressive] = GetParam();
  const QImage image = picture(grey ? Kind::GreyRamp : Kind::Photo, size.width, size.height);
  // The figure doesn't depend on progressive, so it has to hold for baseline files as well.
  const qint64 coefficients = jpegCoefficientBytes(size.width, size.height, grey);
  // Multiplied before dividing to keep the integer precision. The upper margin for a width of 1000
  // is 64000 + 65536 = 129536 bytes.
  for (const qint64 memory : {coefficients * 98 / 100, coefficients + 64 * qint64(size.width) + 65536}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto writer = detail::makeJpegRowWriter(buffer, size.width, size.height, {80, progressive}, grey,
                                                  std::size_t(memory));
    const Outcome outcome = feed(*writer, image, 16);
    if (memory < coefficients) {
      EXPECT_FALSE(outcome.ok()) << "in " << memory << " bytes";
    } else {
      EXPECT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
      EXPECT_TRUE(bytes == whole(image, {80, progressive}));
    }
  }
}

// One large picture, one tall with odd sides, and one wide with only 17 rows, where an error in
// rounding up to whole blocks weighs most.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegRowWriterMemory,
                         testing::Combine(testing::Values(Size{1000, 700}, Size{333, 1001}, Size{2000, 17}),
                                          testing::Bool(), testing::Bool()));

}  // namespace
}  // namespace pelorin::codec
