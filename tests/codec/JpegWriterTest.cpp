// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "codec/JpegReader.h"
#include "codec/JpegWriter.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using namespace pelorin::codec;

namespace {

// Writes pictures with writeJpeg and checks both the pixels that come back and the marker segments
// of the bytes. encode() makes the file in memory; segments() cuts its head into pieces, from
// which hasMarker(), frameComponents() and the Huffman test read. Pixels come back through Qt's
// own JPEG reader in the first test and through readJpeg, by way of readBack(), in the later ones.
// The refusal and device failure tests call writeJpeg directly, since encode() expects success.
QByteArray encode(const QImage& image, JpegOptions options) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeJpeg(image, options, buffer);
  EXPECT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  return bytes;
}

struct Segment {
  int marker;
  QByteArray body;
};

// The marker segments of a JPEG file up to its first scan.
std::vector<Segment> segments(const QByteArray& jpeg) {
  std::vector<Segment> out;
  // The casts matter: where char is signed, a byte of 0xFF would compare as -1. A file without the
  // start marker FF D8 gives an empty list.
  if (jpeg.size() < 4 || std::uint8_t(jpeg[0]) != 0xFF || std::uint8_t(jpeg[1]) != 0xD8) return out;
  qsizetype i = 2;
  while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
    const int marker = std::uint8_t(jpeg[i + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. With 00 43 it is
    // 67: the body is the 65 bytes from i + 4, and the next marker lies at i + 69.
    const int length = std::uint8_t(jpeg[i + 2]) << 8 | std::uint8_t(jpeg[i + 3]);
    out.push_back({marker, jpeg.mid(i + 4, length - 2)});
    // The scan header itself is kept. Entropy-coded data follows it, which has no length to step
    // over.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return out;
}

// Sees only what stands before the first scan, so a table written between progressive scans would
// not be found.
bool hasMarker(const QByteArray& jpeg, int marker) {
  for (const Segment& s : segments(jpeg))
    if (s.marker == marker) return true;
  return false;
}

TEST(JpegWriter, KeepsTheSizeAndComesBackClose) {
  // Neither side is a multiple of 8 (203 = 25 * 8 + 3, 77 = 9 * 8 + 5), so the right and bottom
  // edges need filled-up blocks.
  const QImage picture = test::photoLikePicture(203, 77);
  for (bool progressive : {false, true}) {
    const QImage back = QImage::fromData(encode(picture, {95, progressive}), "JPEG");
    ASSERT_EQ(back.size(), picture.size()) << progressive;
    EXPECT_LT(test::meanDifference(back.convertToFormat(QImage::Format_RGB32), picture), 3.0) << progressive;
  }
}

// The component count of the file's frame header, 0 where it has none.
int frameComponents(const QByteArray& jpeg) {
  for (const Segment& s : segments(jpeg))
    if ((s.marker == 0xC0 || s.marker == 0xC2) && s.body.size() >= 6) return std::uint8_t(s.body[5]);
  return 0;
}

// Copies green into red and blue. The picture must have 32-bit pixels for the row cast to hold;
// scanLine() detaches the copy, so the caller's picture stays as it was.
QImage greyOf(const QImage& picture) {
  QImage grey = picture;
  for (int y = 0; y < grey.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) row[x] = qRgb(qGreen(row[x]), qGreen(row[x]), qGreen(row[x]));
  }
  return grey;
}

QImage withOnePixel(QImage picture, QPoint at, QRgb colour) {
  picture.setPixel(at, colour);
  return picture;
}

QImage readBack(const QByteArray& jpeg) {
  QByteArray copy = jpeg;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImage picture;
  const Outcome outcome = readJpeg(buffer, &picture);
  EXPECT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  // One fixed 32-bit format whatever the reader chose, which greyOf() needs for its row cast.
  return picture.convertToFormat(QImage::Format_RGB32);
}

struct GreyCase {
  const char* name;
  QImage picture;
  int components;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.name; }

class JpegComponents : public ::testing::TestWithParam<GreyCase> {};

// Grey pictures take one component and come back as close as in colour; one pixel of colour keeps all three.
TEST_P(JpegComponents, GreyOnlyWhereEveryPixelIsGrey) {
  const QImage& picture = GetParam().picture;
  for (bool progressive : {false, true}) {
    const QByteArray jpeg = encode(picture, {90, progressive});
    EXPECT_EQ(frameComponents(jpeg), GetParam().components) << progressive;
    const QImage back = readBack(jpeg);
    ASSERT_EQ(back.size(), picture.size()) << progressive;
    EXPECT_LT(test::meanDifference(back, picture), 3.0) << progressive;
    // Compression may shift a grey's brightness but must not tint it: back equals greyOf(back)
    // only if red, green and blue agree in every pixel.
    if (GetParam().components == 1) {
      EXPECT_EQ(back, greyOf(back)) << progressive;
    }
  }
}

// The red pixel is the very last of 160 x 600, so a check for grey that stops early would miss it.
// The blue one is off by a single level, 254 against 255, so near-grey does not count as grey.
// Case names become part of the test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pictures, JpegComponents,
    ::testing::Values(
        GreyCase{"mask", test::maskPicture(203, 77), 1},
        GreyCase{"greyPhoto", greyOf(test::photoLikePicture(160, 600)), 1},
        GreyCase{"photo", test::photoLikePicture(160, 120), 3},
        GreyCase{"flat", test::flatPicture(480, 360), 3},
        GreyCase{"greyWithOneRedPixel",
                 withOnePixel(greyOf(test::photoLikePicture(160, 600)), {159, 599}, qRgb(200, 0, 0)), 3},
        GreyCase{"greyWithOneBarelyBluePixel",
                 withOnePixel(test::maskPicture(64, 64), {0, 0}, qRgb(255, 255, 254)), 3}),
    [](const ::testing::TestParamInfo<GreyCase>& info) { return std::string(info.param.name); });

// Grey pictures in one component are smaller than in three and come back as close. The colour file
// is the one pixel of colour away, so the rest of it is what the writer made of grey pictures before.
TEST(JpegWriter, GreyFileIsSmallerAndAsClose) {
  for (const QImage& grey : {test::maskPicture(400, 300), greyOf(test::photoLikePicture(400, 300))}) {
    // Flipping blue's lowest bit moves it by one level and never out of range: 255 becomes 254, 0
    // becomes 1.
    const QImage colour = withOnePixel(
        grey, {0, 0}, qRgb(qRed(grey.pixel(0, 0)), qGreen(grey.pixel(0, 0)), qBlue(grey.pixel(0, 0)) ^ 1));
    for (bool progressive : {false, true}) {
      const QByteArray greyFile = encode(grey, {88, progressive});
      const QByteArray colourFile = encode(colour, {88, progressive});
      EXPECT_LT(greyFile.size(), colourFile.size()) << progressive;
      // Both files are measured against the grey picture, with 0.05 of slack for rounding that
      // differs between the two.
      EXPECT_LE(test::meanDifference(readBack(greyFile), grey),
                test::meanDifference(readBack(colourFile), grey) + 0.05)
          << progressive;
    }
  }
}

TEST(JpegWriter, ProgressiveHasAProgressiveFrameAndBaselineHasNot) {
  const QImage picture = test::flatPicture(120, 90);
  const QByteArray baseline = encode(picture, {88, false});
  const QByteArray progressive = encode(picture, {88, true});
  // Each file is checked for its own frame marker and for the absence of the other.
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
  // Baseline, so that the tables looked for stand before the first scan, where segments() ends.
  const QByteArray jpeg = encode(test::maskPicture(200, 100), {88, false});
  bool sawLuminanceDc = false;
  for (const Segment& s : segments(jpeg)) {
    if (s.marker != 0xC4) continue;
    // A DHT segment may hold several tables: class/id byte, 16 counts, then the symbols.
    for (qsizetype i = 0; i + 17 <= s.body.size();) {
      const int classAndId = std::uint8_t(s.body[i]);
      const QByteArray bits = s.body.mid(i + 1, 16);
      // The 16 counts say how many codes there are of each length, so their sum is the number of
      // symbol bytes that follow. The standard table's counts add up to 12, which makes it 17 + 12
      // = 29 bytes long.
      int symbols = 0;
      for (char c : bits) symbols += std::uint8_t(c);
      // The high four bits are the class (0 for DC), the low four the table's id.
      if (classAndId == 0x00) {
        sawLuminanceDc = true;
        EXPECT_NE(bits, standardDcBits);
      }
      i += 17 + symbols;
    }
  }
  // Without this the test would pass on a file in which no such table was found.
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
  // 0 and 101 lie just outside the range of 1 to 100.
  for (int quality : {0, 101, -5}) {
    const Outcome outcome = writeJpeg(picture, {quality, false}, buffer);
    EXPECT_EQ(outcome.status, Status::BadSettings) << quality;
    EXPECT_EQ(outcome.detail, Detail(SettingDetail{.of = SettingDetail::Of::JpegQuality, .value = quality}))
        << test::describe(outcome.detail);
  }
  // One pixel too wide and a single row high, which keeps the picture small in memory. Its pixels
  // are left unset, as the size alone must decide.
  EXPECT_EQ(writeJpeg(QImage(kMaxJpegSide + 1, 1, QImage::Format_RGB32), {88, false}, buffer).status,
            Status::TooLargeForFormat);
  EXPECT_EQ(writeJpeg(QImage(), {88, false}, buffer).status, Status::BadSettings);
  // All the refused calls share this buffer, so a single byte written before any of the refusals
  // would show here.
  EXPECT_TRUE(bytes.isEmpty());
}

// A device that takes room bytes and then fails with an error text of its own, as a full disk
// would.
class FullDevice : public QIODevice {
 public:
  explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    // A write that does not fit is refused whole and not counted: with 900 of 1000 bytes written,
    // 200 more give -1 and written_ stays 900.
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
    // Far less room than a 300 x 300 photo needs, so the failure comes while the file is being
    // written.
    FullDevice device(1000);
    const Outcome outcome = writeJpeg(test::photoLikePicture(300, 300), {88, progressive}, device);
    EXPECT_EQ(outcome.status, Status::WriteFailed);
    EXPECT_TRUE(test::reasonOf(outcome).contains(QStringLiteral("ディスクがいっぱいです")))
        << test::describe(outcome.detail);
  }
}

}  // namespace
