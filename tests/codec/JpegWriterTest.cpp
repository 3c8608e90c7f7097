// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "codec/JpegWriter.h"
#include "fixtures/TestPictures.h"

using namespace pelorin;
using namespace pelorin::codec;

namespace {

QByteArray encode(const QImage& image, JpegOptions options) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeJpeg(image, options, buffer);
  EXPECT_TRUE(outcome.ok()) << outcome.detail.toStdString();
  return bytes;
}

struct Segment {
  int marker;
  QByteArray body;
};

// The marker segments of a JPEG file up to its first scan.
std::vector<Segment> segments(const QByteArray& jpeg) {
  std::vector<Segment> out;
  if (jpeg.size() < 4 || std::uint8_t(jpeg[0]) != 0xFF || std::uint8_t(jpeg[1]) != 0xD8) return out;
  qsizetype i = 2;
  while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
    const int marker = std::uint8_t(jpeg[i + 1]);
    const int length = std::uint8_t(jpeg[i + 2]) << 8 | std::uint8_t(jpeg[i + 3]);
    out.push_back({marker, jpeg.mid(i + 4, length - 2)});
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return out;
}

bool hasMarker(const QByteArray& jpeg, int marker) {
  for (const Segment& s : segments(jpeg))
    if (s.marker == marker) return true;
  return false;
}

TEST(JpegWriter, KeepsTheSizeAndComesBackClose) {
  const QImage picture = test::photoLikePicture(203, 77);
  for (bool progressive : {false, true}) {
    const QImage back = QImage::fromData(encode(picture, {95, progressive}), "JPEG");
    ASSERT_EQ(back.size(), picture.size()) << progressive;
    EXPECT_LT(test::meanDifference(back.convertToFormat(QImage::Format_RGB32), picture), 3.0) << progressive;
  }
}

TEST(JpegWriter, ProgressiveHasAProgressiveFrameAndBaselineHasNot) {
  const QImage picture = test::flatPicture(120, 90);
  const QByteArray baseline = encode(picture, {88, false});
  const QByteArray progressive = encode(picture, {88, true});
  EXPECT_TRUE(hasMarker(baseline, 0xC0));
  EXPECT_FALSE(hasMarker(baseline, 0xC2));
  EXPECT_TRUE(hasMarker(progressive, 0xC2));
  EXPECT_FALSE(hasMarker(progressive, 0xC0));
}

TEST(JpegWriter, LowerQualityMakesASmallerFile) {
  const QImage picture = test::photoLikePicture(160, 120);
  for (bool progressive : {false, true})
    EXPECT_LT(encode(picture, {10, progressive}).size(), encode(picture, {90, progressive}).size())
        << progressive;
}

TEST(JpegWriter, HuffmanTablesAreOptimisedForThePicture) {
  // The standard luminance DC table of the JPEG standard (Annex K) lists these code counts.
  const QByteArray standardDcBits = QByteArray::fromHex("00010501010101010100000000000000");
  const QByteArray jpeg = encode(test::maskPicture(200, 100), {88, false});
  bool sawLuminanceDc = false;
  for (const Segment& s : segments(jpeg)) {
    if (s.marker != 0xC4) continue;
    // A DHT segment may hold several tables: class/id byte, 16 counts, then the symbols.
    for (qsizetype i = 0; i + 17 <= s.body.size();) {
      const int classAndId = std::uint8_t(s.body[i]);
      const QByteArray bits = s.body.mid(i + 1, 16);
      int symbols = 0;
      for (char c : bits) symbols += std::uint8_t(c);
      if (classAndId == 0x00) {
        sawLuminanceDc = true;
        EXPECT_NE(bits, standardDcBits);
      }
      i += 17 + symbols;
    }
  }
  EXPECT_TRUE(sawLuminanceDc);
}

TEST(JpegWriter, SameInputSameBytes) {
  const QImage picture = test::photoLikePicture(64, 48);
  EXPECT_EQ(encode(picture, {50, true}), encode(picture, {50, true}));
}

TEST(JpegWriter, RefusesWhatItCannotWrite) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QImage picture = test::flatPicture(8, 8);
  for (int quality : {0, 101, -5}) {
    const Outcome outcome = writeJpeg(picture, {quality, false}, buffer);
    EXPECT_EQ(outcome.status, Status::BadSettings) << quality;
    EXPECT_TRUE(outcome.detail.contains(QString::number(quality))) << outcome.detail.toStdString();
  }
  EXPECT_EQ(writeJpeg(QImage(kMaxJpegSide + 1, 1, QImage::Format_RGB32), {88, false}, buffer).status,
            Status::TooLargeForFormat);
  EXPECT_EQ(writeJpeg(QImage(), {88, false}, buffer).status, Status::BadSettings);
  EXPECT_TRUE(bytes.isEmpty());
}

class FullDevice : public QIODevice {
 public:
  explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    if (written_ + size > room_) {
      setErrorString(QStringLiteral("ディスクがいっぱいです"));
      return -1;
    }
    written_ += size;
    return size;
  }

 private:
  qint64 room_;
  qint64 written_ = 0;
};

TEST(JpegWriter, DeviceFailureIsReportedWithTheDevicesReason) {
  for (bool progressive : {false, true}) {
    FullDevice device(1000);
    const Outcome outcome = writeJpeg(test::photoLikePicture(300, 300), {88, progressive}, device);
    EXPECT_EQ(outcome.status, Status::WriteFailed);
    EXPECT_TRUE(outcome.detail.contains(QStringLiteral("ディスクがいっぱいです")))
        << outcome.detail.toStdString();
  }
}

}  // namespace
