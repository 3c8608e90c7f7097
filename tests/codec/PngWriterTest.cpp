#include <gtest/gtest.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <QBuffer>
#include <QImage>
#include <functional>

#include "codec/PngReader.h"
#include "codec/PngWriter.h"
#include "codec/ZopfliStream.h"
#include "support/TestPictures.h"

using namespace pelorin;
using namespace pelorin::codec;
using pelorin::test::opaqueRgb;

namespace {

QByteArray encode(const QImage& image, PngCompression compression) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_TRUE(writePng(image, compression, buffer, &error)) << error.toStdString();
  return bytes;
}

// Colour type and bit depth from the header of a PNG file.
std::pair<int, int> colourTypeAndDepth(const QByteArray& png) {
  if (png.size() < 26) return {-1, -1};
  return {std::uint8_t(png[25]), std::uint8_t(png[24])};
}

// A picture whose pixels run through the given colours, row by row.
QImage pictureOf(const std::vector<QRgb>& colours, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colours[i++ % colours.size()]);
  return image;
}

std::vector<QRgb> greys(std::initializer_list<int> levels) {
  std::vector<QRgb> out;
  for (int v : levels) out.push_back(qRgb(v, v, v));
  return out;
}

std::vector<QRgb> distinctColours(int count) {
  std::vector<QRgb> out;
  for (int i = 0; i < count; ++i) out.push_back(qRgb(i % 256, (i * 7) / 256 * 40, 100));
  return out;
}

struct LayoutCase {
  const char* name;
  std::function<QImage()> picture;
  PngLayout::Kind kind;
  int depth;
  int pngColourType;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class PngLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayoutTest, SmallestExactLayoutIsChosenAndWritten) {
  const LayoutCase& c = GetParam();
  const QImage picture = c.picture();
  const PngLayout layout = choosePngLayout(picture);
  EXPECT_EQ(layout.kind, c.kind);
  EXPECT_EQ(layout.bitDepth, c.depth);
  if (layout.kind == PngLayout::Kind::Palette) {
    // Every colour once, in order of first appearance.
    QList<QRgb> expected;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb p = picture.pixel(x, y) & 0xFFFFFFu;
        if (!expected.contains(p)) expected << p;
      }
    QList<QRgb> got;
    for (QRgb p : layout.palette) got << (p & 0xFFFFFFu);
    EXPECT_EQ(got, expected);
  }
  for (PngCompression compression :
       {PngCompression::Normal, PngCompression::Fast, PngCompression::Smallest}) {
    const QByteArray png = encode(picture, compression);
    EXPECT_EQ(colourTypeAndDepth(png), std::make_pair(c.pngColourType, c.depth)) << int(compression);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngLayoutTest,
    testing::Values(
        LayoutCase{"mask", [] { return test::maskPicture(97, 41); }, PngLayout::Kind::Grey, 1, 0},
        LayoutCase{"all white", [] { return pictureOf(greys({255}), 9, 9); }, PngLayout::Kind::Grey, 1, 0},
        LayoutCase{"one colour", [] { return pictureOf({qRgb(200, 40, 40)}, 9, 9); },
                   PngLayout::Kind::Palette, 1, 3},
        LayoutCase{"two colours",
                   [] {
                     return pictureOf({qRgb(1, 2, 3), qRgb(4, 5, 6)}, 9, 9);
                   },
                   PngLayout::Kind::Palette, 1, 3},
        LayoutCase{"four even greys",
                   [] {
                     return pictureOf(greys({0, 85, 170, 255}), 7, 5);
                   },
                   PngLayout::Kind::Grey, 2, 0},
        LayoutCase{"sixteen greys by 17",
                   [] {
                     return pictureOf(
                         greys({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}), 13,
                         5);
                   },
                   PngLayout::Kind::Grey, 4, 0},
        LayoutCase{"three uneven greys",
                   [] {
                     return pictureOf(greys({10, 20, 200}), 7, 5);
                   },
                   PngLayout::Kind::Palette, 2, 3},
        LayoutCase{"every grey",
                   [] {
                     std::vector<QRgb> all;
                     for (int v = 0; v < 256; ++v) all.push_back(qRgb(v, v, v));
                     return pictureOf(all, 64, 8);
                   },
                   PngLayout::Kind::Grey, 8, 0},
        LayoutCase{"flat drawing", [] { return test::flatPicture(203, 77); }, PngLayout::Kind::Palette, 4, 3},
        LayoutCase{"seventeen colours", [] { return pictureOf(distinctColours(17), 17, 3); },
                   PngLayout::Kind::Palette, 8, 3},
        LayoutCase{"256 colours", [] { return pictureOf(distinctColours(256), 32, 9); },
                   PngLayout::Kind::Palette, 8, 3},
        LayoutCase{"257 colours", [] { return pictureOf(distinctColours(257), 32, 9); }, PngLayout::Kind::Rgb,
                   8, 2},
        LayoutCase{"photo", [] { return test::photoLikePicture(61, 37); }, PngLayout::Kind::Rgb, 8, 2}));

struct RoundTripCase {
  const char* name;
  std::function<QImage()> picture;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) { return os << c.name; }

class PngRoundTripTest : public testing::TestWithParam<std::tuple<RoundTripCase, PngCompression>> {};

TEST_P(PngRoundTripTest, PixelsComeBackExactly) {
  const auto& [c, compression] = GetParam();
  const QImage picture = opaqueRgb(c.picture());
  const QByteArray png = encode(picture, compression);

  const QImage byQt = QImage::fromData(png, "PNG");
  ASSERT_FALSE(byQt.isNull());
  EXPECT_EQ(opaqueRgb(byQt), picture);

  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImage byOwnReader;
  ASSERT_TRUE(readPng(buffer, &byOwnReader).ok());
  EXPECT_EQ(opaqueRgb(byOwnReader), picture);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngRoundTripTest,
    testing::Combine(
        testing::Values(RoundTripCase{"photo", [] { return test::photoLikePicture(61, 37); }},
                        RoundTripCase{"flat", [] { return test::flatPicture(203, 77); }},
                        RoundTripCase{"mask", [] { return test::maskPicture(203, 77); }},
                        RoundTripCase{"four greys odd width",
                                      [] {
                                        return pictureOf(greys({0, 85, 170, 255}), 5, 3);
                                      }},
                        RoundTripCase{
                            "three colours odd width",
                            [] {
                              return pictureOf({qRgb(9, 8, 7), qRgb(1, 2, 3), qRgb(250, 0, 0)}, 11, 4);
                            }},
                        RoundTripCase{"257 colours", [] { return pictureOf(distinctColours(257), 32, 9); }},
                        RoundTripCase{"one pixel", [] { return pictureOf({qRgb(3, 2, 1)}, 1, 1); }},
                        RoundTripCase{"one column", [] { return test::photoLikePicture(1, 50); }},
                        RoundTripCase{"one row", [] { return test::flatPicture(50, 1); }}),
        testing::Values(PngCompression::Normal, PngCompression::Fast, PngCompression::Smallest)),
    [](const auto& info) {
      std::string name = std::get<0>(info.param).name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name + "_" + std::to_string(int(std::get<1>(info.param)));
    });

TEST(PngWriter, AlphaIsDroppedNotBlended) {
  QImage picture(4, 2, QImage::Format_ARGB32);
  picture.fill(qRgba(10, 20, 30, 0));
  const QImage back = QImage::fromData(encode(picture, PngCompression::Normal), "PNG");
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(0, 0), qRgb(10, 20, 30));
}

TEST(PngWriter, SmallestIsNoLargerThanNormal) {
  for (const QImage& picture :
       {test::photoLikePicture(300, 200), test::flatPicture(600, 400), test::maskPicture(600, 400)}) {
    const qsizetype normal = encode(picture, PngCompression::Normal).size();
    const qsizetype smallest = encode(picture, PngCompression::Smallest).size();
    EXPECT_LE(smallest, normal);
  }
}

// Several zopfli parts: the flat drawing's rows exceed a megabyte, so the parts are joined.
TEST(PngWriter, SmallestSpanningSeveralPartsIsExactAndRepeatable) {
  const QImage picture = opaqueRgb(test::flatPicture(2400, 900));
  const QByteArray first = encode(picture, PngCompression::Smallest);
  EXPECT_EQ(opaqueRgb(QImage::fromData(first, "PNG")), picture);
  EXPECT_EQ(encode(picture, PngCompression::Smallest), first);
}

TEST(PngWriter, SameInputSameBytes) {
  const QImage picture = test::photoLikePicture(120, 80);
  for (PngCompression compression : {PngCompression::Normal, PngCompression::Fast, PngCompression::Smallest})
    EXPECT_EQ(encode(picture, compression), encode(picture, compression)) << int(compression);
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_FALSE(writePng(QImage(), PngCompression::Normal, buffer, &error));
  EXPECT_FALSE(error.isEmpty());
  error.clear();
  EXPECT_FALSE(writePng(test::flatPicture(8, 8), PngCompression(3), buffer, &error));
  EXPECT_TRUE(error.contains(u'3'));
  EXPECT_TRUE(bytes.isEmpty());
}

// A device that takes a given number of bytes and then refuses.
class FullDevice : public QIODevice {
 public:
  explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
  QByteArray written;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (qint64(written.size()) + size > room_) {
      setErrorString(QStringLiteral("ディスクがいっぱいです"));
      return -1;
    }
    written.append(data, size);
    return size;
  }

 private:
  qint64 room_;
};

TEST(PngWriter, DeviceFailureIsReportedWithTheDevicesReason) {
  for (PngCompression compression :
       {PngCompression::Normal, PngCompression::Fast, PngCompression::Smallest}) {
    FullDevice device(100);
    QString error;
    EXPECT_FALSE(writePng(test::photoLikePicture(64, 64), compression, device, &error)) << int(compression);
    EXPECT_TRUE(error.contains(QStringLiteral("ディスクがいっぱいです"))) << error.toStdString();
  }
}

TEST(ZopfliStream, JoinedPartsEqualZopflisOwnStream) {
  // 2.5 MB of rows that repeat with changes, so matches cross the part boundaries.
  std::vector<std::uint8_t> data(2'500'000);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = i >= 3000 && (state >> 16) % 8 != 0 ? data[i - 3000] : std::uint8_t(state >> 24);
  }
  const auto streams = detail::zopfliZlib({{data.data(), data.size()}, {data.data(), 1000}}, 1);
  ASSERT_EQ(streams.size(), 2u);

  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = 1;
  unsigned char* own = nullptr;
  std::size_t ownSize = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, data.data(), data.size(), &own, &ownSize);
  const std::vector<std::uint8_t> expected(own, own + ownSize);
  std::free(own);
  EXPECT_EQ(streams[0], expected);

  std::vector<std::uint8_t> back(1000);
  uLongf backSize = back.size();
  ASSERT_EQ(uncompress(back.data(), &backSize, streams[1].data(), uLong(streams[1].size())), Z_OK);
  EXPECT_EQ(backSize, 1000u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

}  // namespace
