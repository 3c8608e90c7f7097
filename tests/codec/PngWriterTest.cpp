// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "codec/LibdeflateStream.h"
#include "codec/PngBands.h"
#include "codec/PngReader.h"
#include "codec/PngRows.h"
#include "codec/PngWriter.h"
#include "codec/ZlibStream.h"
#include "codec/ZopfliStream.h"
#include "fixtures/BenchPictures.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using namespace pelorin::codec;
using pelorin::test::distinctColours;
using pelorin::test::greys;
using pelorin::test::opaqueRgb;
using pelorin::test::pictureOf;

namespace {

QByteArray encode(const QImage& image, PngCompression compression, int threads = 0) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  const Outcome outcome = writePng(image, compression, buffer, threads);
  EXPECT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  return bytes;
}

// The pixels as libpng decodes the file, as opaque RGB32; null if libpng refuses it.
QImage decodedByLibpng(const QByteArray& png) {
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, png.constData(), std::size_t(png.size()))) return {};
  info.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(info));
  if (!png_image_finish_read(&info, nullptr, rgb.data(), 0, nullptr)) return {};
  QImage image(int(info.width), int(info.height), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* p = rgb.data() + (std::size_t(y) * info.width + std::size_t(x)) * 3;
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image;
}

// Colour type and bit depth from the header of a PNG file.
std::pair<int, int> colourTypeAndDepth(const QByteArray& png) {
  if (png.size() < 26) return {-1, -1};
  return {std::uint8_t(png[25]), std::uint8_t(png[24])};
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

// The layout is gathered in parts of about a million pixels on all cores: colours first seen in a
// later part, or spread so that no part but the whole holds more than 256, must come out as one pass
// over the rows would find them.
TEST(PngLayoutPartsTest, PartsJoinAsOnePassWouldFindThem) {
  struct Case {
    const char* name;
    int step;  // each part of 512 rows starts this many colours further on, 100 to a part
    PngLayout::Kind kind;
  };
  for (const Case& c : {Case{"palette over parts", 60, PngLayout::Kind::Palette},
                        Case{"257th colour in the last part", 100, PngLayout::Kind::Rgb}}) {
    const std::vector<QRgb> colours = distinctColours(400);
    QImage picture(2048, 1100, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        line[x] = colours[std::size_t((y / 512) * c.step + (x * 7 + y) % 100)];
    }
    QList<QRgb> expected;
    std::vector<bool> seen(colours.size());
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const std::size_t i = std::size_t((y / 512) * c.step + (x * 7 + y) % 100);
        if (!seen[i]) expected << (colours[i] & 0xFFFFFFu);
        seen[i] = true;
      }
    for (int threads : {1, 3, 0}) {
      const PngLayout layout = choosePngLayout(picture, threads);
      EXPECT_EQ(layout.kind, c.kind) << c.name << " on " << threads;
      if (c.kind == PngLayout::Kind::Palette) {
        EXPECT_EQ(layout.palette, expected) << c.name << " on " << threads;
      }
    }
  }
}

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

  EXPECT_EQ(decodedByLibpng(png), picture);

  const QImage byQt = QImage::fromData(png, "PNG");
  ASSERT_FALSE(byQt.isNull());
  EXPECT_EQ(opaqueRgb(byQt), picture);

  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImage byOwnReader;
  const Outcome read = readPng(buffer, &byOwnReader);
  ASSERT_EQ(read.status, Status::Ok) << test::describe(read.detail);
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

// Several bands: the flat drawing's rows exceed two bands, so zopfli's pieces are joined.
// Repeatable bytes of this choice: ThreadCountNeverChangesTheBytes (zopfli over megabytes takes long).
TEST(PngWriter, SmallestSpanningSeveralBandsIsExact) {
  const QImage picture = opaqueRgb(test::flatPicture(2400, 2000));
  const QByteArray first = encode(picture, PngCompression::Smallest);
  EXPECT_EQ(opaqueRgb(QImage::fromData(first, "PNG")), picture);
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
  EXPECT_EQ(writePng(QImage(), PngCompression::Normal, buffer).status, Status::BadSettings);
  const Outcome badChoice = writePng(test::flatPicture(8, 8), PngCompression(3), buffer);
  EXPECT_EQ(badChoice.status, Status::BadSettings);
  EXPECT_EQ(badChoice.detail, Detail(SettingDetail{.of = SettingDetail::Of::PngChoice, .value = 3}));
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
    const Outcome outcome = writePng(test::photoLikePicture(64, 64), compression, device);
    EXPECT_EQ(outcome.status, Status::WriteFailed) << int(compression);
    EXPECT_TRUE(test::reasonOf(outcome).contains(QStringLiteral("ディスクがいっぱいです")))
        << test::describe(outcome.detail);
  }
}

// Each colour type and depth the writer makes, on a picture several bands tall, through libpng.
TEST_P(PngLayoutTest, LibpngReadsTheExactPixelsOfEveryChoice) {
  const LayoutCase& c = GetParam();
  const QImage small = c.picture();
  // The same pixels tiled to at least 400 wide and well past two bands tall (a partial last band).
  const QImage from = opaqueRgb(small);
  const int width = std::max(from.width(), 400);
  const int rowBytes = int(detail::packedRowBytes(choosePngLayout(from), width)) + 1;
  const int height = std::max(from.height(), int(2.5 * double(detail::kBandBytes) / rowBytes));
  QImage tall(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y % from.height()));
    auto* out = reinterpret_cast<QRgb*>(tall.scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = in[x % from.width()];
  }
  ASSERT_EQ(choosePngLayout(tall), choosePngLayout(from));
  // The smallest choice is checked on small pictures (zopfli over megabytes takes long).
  for (PngCompression compression : {PngCompression::Normal, PngCompression::Fast}) {
    const QByteArray png = encode(tall, compression);
    EXPECT_EQ(colourTypeAndDepth(png), std::make_pair(c.pngColourType, c.depth)) << int(compression);
    EXPECT_EQ(decodedByLibpng(png), opaqueRgb(tall)) << int(compression);
  }
}

// The image data chunks joined, inflated by zlib itself: it checks the stream's structure and its
// Adler-32. Returns the inflated bytes; fails the test where zlib does not reach the stream's end.
std::vector<std::uint8_t> inflateImageData(const QByteArray& png) {
  QByteArray idat;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    if (png.mid(at + 4, 4) == "IDAT") idat += png.mid(at + 8, length);
    at += length + 12;
  }
  std::vector<std::uint8_t> out;
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(idat.data());
  z.avail_in = uInt(idat.size());
  std::vector<std::uint8_t> buffer(1 << 16);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
  inflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> inflateZlib(const std::vector<std::uint8_t>& stream) {
  QByteArray png = QByteArray(8, '\0');
  QByteArray length(4, '\0');
  qToBigEndian(quint32(stream.size()), length.data());
  png += length + "IDAT" +
         QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size())) +
         QByteArray(4, '\0');
  return inflateImageData(png);
}

// libdeflate's pieces end their stream: open, they must hand over to the next piece on a byte
// boundary wherever their last block ended. Inputs of every length up to 300 end the pieces at every
// bit of a byte; the last piece is zlib's, primed with what came before.
TEST(LibdeflatePiece, OpenPiecesJoinWithTheNext) {
  std::mt19937 random(7);
  for (std::size_t n = 0; n < 300; ++n) {
    std::vector<std::uint8_t> first(n), second(n / 2 + 1), third(40);
    for (auto* part : {&first, &second, &third})
      for (std::uint8_t& v : *part) v = std::uint8_t(random() % (n % 3 == 0 ? 4 : 256));
    std::vector<std::uint8_t> stream = {0x78, 0xDA};
    std::vector<std::uint8_t> all;
    for (const auto* part : {&first, &second}) {
      const std::vector<std::uint8_t> piece = detail::libdeflatePiece(part->data(), part->size(), false);
      ASSERT_FALSE(piece.empty()) << n;
      stream.insert(stream.end(), piece.begin(), piece.end());
      all.insert(all.end(), part->begin(), part->end());
    }
    const std::vector<std::uint8_t> last =
        detail::deflatePiece(all.data(), all.size(), third.data(), third.size(), 9, Z_DEFAULT_STRATEGY, true);
    stream.insert(stream.end(), last.begin(), last.end());
    all.insert(all.end(), third.begin(), third.end());
    const std::uint32_t adler = detail::adler32Of(all.data(), all.size());
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
    EXPECT_EQ(inflateZlib(stream), all) << n;
  }
}

struct ZopfliCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> data;
  std::size_t start;  // bytes before it are the window
  std::size_t part;
  int iterations;
};

std::ostream& operator<<(std::ostream& os, const ZopfliCase& c) { return os << c.name; }

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned values, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(n);
  for (std::uint8_t& v : out) v = std::uint8_t(random() % values);
  return out;
}

// The rows of a bench picture as the smallest choice's filters leave them.
std::vector<std::uint8_t> filteredRows(bench::BenchPicture picture, int width, int height,
                                       detail::FilterStrategy filter) {
  const QImage image = opaqueRgb(bench::benchPicture(picture, width, height));
  const PngLayout layout = choosePngLayout(image);
  const detail::PngRowSource rows(image, layout);
  std::vector<std::uint8_t> out;
  rows.filterRows(
      0, rows.height(), [filter](int) { return filter; }, out);
  return out;
}

// Without zopfli's match cache, zopfliPiece parses alone and writes the blocks itself; zopfli's own
// call, a part at a time, is what it must write, bit for bit.
class ZopfliPieceTest : public testing::TestWithParam<ZopfliCase> {};

TEST_P(ZopfliPieceTest, WritesWhatZopflisOwnCallWrites) {
  const ZopfliCase& c = GetParam();
  const std::vector<std::uint8_t> data = c.data();
  ASSERT_LE(c.start, data.size());
  for (const bool last : {true, false}) {
    const auto piece = [&](detail::ZopfliMemory memory) {
      return detail::zopfliPiece(data.data(), c.start, data.size(), c.iterations, last, c.part, memory);
    };
    const std::vector<std::uint8_t> small = piece(detail::ZopfliMemory::Small);
    EXPECT_EQ(small, piece(detail::ZopfliMemory::Cached)) << last;
    // Both sides stand on zopfli's internals: a zopfli that changed their meaning could change both
    // alike, so the stream must also inflate back to the input.
    if (last && c.start == 0) {
      std::vector<std::uint8_t> stream{0x78, 0x01};
      stream.insert(stream.end(), small.begin(), small.end());
      const std::uint32_t adler = detail::adler32Of(data.data(), data.size());
      for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
      EXPECT_EQ(inflateZlib(stream), data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZopfliPieceTest,
    testing::Values(
        ZopfliCase{
            "photo_rows",
            [] { return filteredRows(bench::BenchPicture::Photo, 96, 64, detail::FilterStrategy::Up); }, 0,
            1 << 20, 2},
        ZopfliCase{"empty", [] { return std::vector<std::uint8_t>(); }, 0, 1 << 20, 5},
        ZopfliCase{"one_byte", [] { return std::vector<std::uint8_t>{42}; }, 0, 1 << 20, 5},
        ZopfliCase{"few_symbols_fixed_codes", [] { return randomBytes(300, 256, 1); }, 0, 1 << 20, 15},
        ZopfliCase{"noise_in_stored_blocks", [] { return randomBytes(70000, 256, 2); }, 0, 1 << 20, 1},
        ZopfliCase{"zeros", [] { return std::vector<std::uint8_t>(100000, 0); }, 0, 1 << 20, 5},
        ZopfliCase{"four_values", [] { return randomBytes(8000, 4, 3); }, 0, 1 << 20, 5},
        ZopfliCase{"after_a_window_in_parts", [] { return randomBytes(90000, 16, 4); }, 40000, 20000, 2},
        ZopfliCase{
            "flat_rows",
            [] { return filteredRows(bench::BenchPicture::Flat, 200, 150, detail::FilterStrategy::Up); }, 0,
            1 << 20, 5},
        ZopfliCase{
            "gradient_rows",
            [] { return filteredRows(bench::BenchPicture::Gradient, 64, 48, detail::FilterStrategy::Paeth); },
            0, 1 << 20, 2},
        ZopfliCase{"screenshot_rows_in_parts",
                   [] {
                     return filteredRows(bench::BenchPicture::Screenshot, 160, 120,
                                         detail::FilterStrategy::MinSum);
                   },
                   1000, 16384, 5},
        ZopfliCase{
            "mask_rows",
            [] { return filteredRows(bench::BenchPicture::Mask, 320, 240, detail::FilterStrategy::None); }, 0,
            1 << 20, 15}),
    [](const testing::TestParamInfo<ZopfliCase>& info) { return std::string(info.param.name); });

struct BandCase {
  const char* name;
  bench::BenchPicture picture;
  int rowsPerBand;
  bool mixed;  // each band its own filter and way, zopfli among them, so that pieces join unaligned
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) { return os << c.name; }

class PngBandsTest : public testing::TestWithParam<BandCase> {};

TEST_P(PngBandsTest, JoinedStreamInflatesToTheRowsAndNeverDependsOnThreads) {
  const BandCase& c = GetParam();
  const QImage image = opaqueRgb(bench::benchPicture(c.picture, 90, 61));
  const PngLayout layout = choosePngLayout(image);
  const detail::PngRowSource rows(image, layout);
  const std::size_t bands = std::size_t((image.height() + c.rowsPerBand - 1) / c.rowsPerBand);
  std::vector<detail::BandWay> ways;
  for (std::size_t b = 0; b < bands; ++b) {
    if (!c.mixed) {
      ways.push_back({.filter = detail::FilterStrategy::MinSum, .zlib = {{6, 1}}});
      continue;
    }
    const auto filter = detail::kAllFilterStrategies[b % detail::kAllFilterStrategies.size()];
    // Zopfli alone on some bands, so its unaligned end meets the next band; stored blocks alone
    // on others.
    if (b % 3 == 0)
      ways.push_back({.filter = filter, .zopfliIterations = 1});
    else if (b % 4 == 1)
      ways.push_back({.filter = filter, .stored = true});
    else if (b % 5 == 2)  // libdeflate alone, its final mark cleared
      ways.push_back({.filter = filter, .nearOptimal = true});
    else
      ways.push_back(
          {.filter = filter, .zlib = {{int(b % 9) + 1, int(b % 4)}}, .zopfliIterations = b % 2 ? 0 : 1});
  }
  std::vector<std::uint8_t> expected;
  rows.filterRows(
      0, image.height(), [&](int y) { return ways[std::size_t(y / c.rowsPerBand)].filter; }, expected);

  const std::vector<std::uint8_t> one = detail::encodeBands(rows, c.rowsPerBand, ways, 0x78DA, 1).joined();
  EXPECT_EQ(inflateZlib(one), expected);
  for (int threads : {2, 5, 0})
    EXPECT_EQ(detail::encodeBands(rows, c.rowsPerBand, ways, 0x78DA, threads).joined(), one);
}

INSTANTIATE_TEST_SUITE_P(Bands, PngBandsTest,
                         testing::Values(BandCase{"one_band", bench::BenchPicture::Photo, 1000, false},
                                         BandCase{"row_per_band", bench::BenchPicture::Screenshot, 1, false},
                                         BandCase{"uneven_bands", bench::BenchPicture::Gradient, 7, false},
                                         BandCase{"mixed_rgb", bench::BenchPicture::Photo, 4, true},
                                         BandCase{"mixed_palette", bench::BenchPicture::Flat, 5, true},
                                         BandCase{"mixed_one_bit", bench::BenchPicture::Mask, 3, true},
                                         BandCase{"mixed_noise", bench::BenchPicture::Noise, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class PngBenchSetTest : public testing::TestWithParam<bench::BenchPicture> {};

// The promises of the three choices, on small versions of the benchmark pictures.
TEST_P(PngBenchSetTest, ChoicesKeepTheirSizeOrder) {
  const QImage image = bench::benchPicture(GetParam(), 600, 400);
  const QByteArray normal = encode(image, PngCompression::Normal);
  const QByteArray fast = encode(image, PngCompression::Fast);
  const QByteArray smallest = encode(image, PngCompression::Smallest);
  EXPECT_LE(normal.size(), fast.size());
  EXPECT_LE(double(fast.size()), 1.3 * double(normal.size()));
  EXPECT_LE(smallest.size(), normal.size());
  for (const QByteArray& png : {normal, fast, smallest}) {
    EXPECT_EQ(decodedByLibpng(png), opaqueRgb(image));
    EXPECT_FALSE(inflateImageData(png).empty());
  }
  // Drawn pictures pack to a few kilobytes a megabyte, where zopfli gains most over zlib.
  if (GetParam() == bench::BenchPicture::Flat || GetParam() == bench::BenchPicture::Mask) {
    EXPECT_LE(double(smallest.size()), 0.9 * double(normal.size()));
  }
  // Never more than stored blocks (shortest on noise): 5 bytes for each 65535 of rows, the zlib
  // stream's 6 and the chunks' bytes.
  const std::size_t rows = inflateImageData(smallest).size();
  EXPECT_LE(std::size_t(smallest.size()), rows + 5 * (rows / 65535 + 1) + 6 + 8 + 25 + 12 + 12);
}

// The normal choice tries the fast choice's pick wherever its own ways left it out, so none of its
// bands is longer than the fast choice's; here its ways are only the two fastest, so where the pick
// is the middle level (drawings, text) nothing but the pick itself keeps that true.
TEST_P(PngBenchSetTest, BandsBesideThePickAreNeverLongerThanThePickAlone) {
  const QImage image = opaqueRgb(bench::benchPicture(GetParam(), 600, 400));
  const PngLayout layout = choosePngLayout(image);
  const detail::PngRowSource rows(image, layout);
  constexpr int kRowsPerBand = 37;
  const std::size_t bands = std::size_t((image.height() + kRowsPerBand - 1) / kRowsPerBand);
  const std::vector<detail::ZlibSetting> pick = {
      {1, Z_RLE}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}};
  const detail::FilterStrategy filter = detail::FilterStrategy::MinSum;
  const detail::ZlibPieces alone = detail::encodeBands(
      rows, kRowsPerBand, std::vector<detail::BandWay>(bands, {.filter = filter, .pickOneOf = pick}), 0x789C,
      0);
  const detail::ZlibPieces beside = detail::encodeBands(
      rows, kRowsPerBand,
      std::vector<detail::BandWay>(bands, {.filter = filter, .zlib = {pick[0], pick[1]}, .pickOneOf = pick}),
      0x789C, 0);
  ASSERT_EQ(beside.parts.size(), alone.parts.size());
  for (std::size_t b = 1; b + 1 < alone.parts.size(); ++b)
    EXPECT_LE(beside.parts[b].size(), alone.parts[b].size()) << "band " << b - 1;
  std::vector<std::uint8_t> expected;
  rows.filterRows(
      0, image.height(), [&](int) { return filter; }, expected);
  EXPECT_EQ(inflateZlib(alone.joined()), expected);
  EXPECT_EQ(inflateZlib(beside.joined()), expected);
}

// A picture of several bands: one thread and every core write the same file.
TEST_P(PngBenchSetTest, ThreadCountNeverChangesTheBytes) {
  const QImage image = bench::benchPicture(GetParam(), 700, 1100);
  for (PngCompression compression : {PngCompression::Normal, PngCompression::Fast}) {
    const QByteArray one = encode(image, compression, 1);
    EXPECT_EQ(encode(image, compression, 3), one) << int(compression);
    EXPECT_EQ(encode(image, compression, 0), one) << int(compression);
  }
  // The slowest choice on one thread takes long on the detailed pictures; its bands are joined by
  // the same code, so the pictures zopfli is quick on show it.
  if (GetParam() == bench::BenchPicture::Flat || GetParam() == bench::BenchPicture::Mask) {
    const QByteArray one = encode(image, PngCompression::Smallest, 1);
    EXPECT_EQ(encode(image, PngCompression::Smallest, 0), one);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngBenchSetTest, testing::ValuesIn(bench::kBenchPictures),
                         [](const auto& info) { return std::string(bench::benchPictureName(info.param)); });

// The bytes of the image data chunks together: the zlib stream's length.
std::size_t imageDataBytes(const QByteArray& png) {
  std::size_t total = 0;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    if (png.mid(at + 4, 4) == "IDAT") total += std::size_t(length);
    at += length + 12;
  }
  return total;
}

// Noise over the top rows, the flat picture under them: bands that do not compress beside bands
// that compress well, in one picture.
QImage noiseOverFlat(int width, int height, int noiseRows) {
  QImage image = opaqueRgb(bench::benchPicture(bench::BenchPicture::Flat, width, height));
  const QImage noise = opaqueRgb(bench::benchPicture(bench::BenchPicture::Noise, width, noiseRows));
  for (int y = 0; y < noiseRows; ++y)
    std::memcpy(image.scanLine(y), noise.constScanLine(y), std::size_t(width) * 4);
  return image;
}

struct SkipCase {
  const char* name;
  std::function<QImage()> picture;
  bool skips;  // some band does not compress
};

std::ostream& operator<<(std::ostream& os, const SkipCase& c) { return os << c.name; }

class SmallestSkipTest : public testing::TestWithParam<SkipCase> {};

// Rows that do not compress get stored blocks alone, with no slow way tried on them: the file is
// never larger than every way the smallest choice has (zlib's best level in each strategy, stored
// blocks, libdeflate's slowest level, and zopfli where zlib packs below a tenth) on the same bands
// and filters would make.
TEST_P(SmallestSkipTest, NeverLargerThanEveryWayOnTheSameBands) {
  const QImage image = GetParam().picture();
  const QByteArray smallest = encode(image, PngCompression::Smallest);
  EXPECT_EQ(decodedByLibpng(smallest), opaqueRgb(image));

  const PngLayout layout = choosePngLayout(image);
  const detail::PngRowSource rows(image, layout);
  const int perBand = detail::rowsPerBand(rows.streamRowBytes());
  const std::vector<detail::BandChoice> choices = detail::bestFiltersPerBand(rows, perBand, 0);
  ASSERT_GT(choices.size(), 1u);
  const bool skips =
      std::any_of(choices.begin(), choices.end(), [](const auto& c) { return c.incompressible; });
  EXPECT_EQ(skips, GetParam().skips);
  const int iterations = rows.streamRowBytes() * std::size_t(rows.height()) < 200'000 ? 15 : 5;
  std::vector<detail::BandWay> every;
  for (const detail::BandChoice& c : choices)
    every.push_back({.filter = c.filter,
                     .zlib = {{9, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED}, {9, Z_RLE}},
                     .zopfliIterations = double(c.deflated) < 0.1 * double(c.bytes) ? iterations : 0,
                     .stored = true,
                     .nearOptimal = true});
  EXPECT_LE(imageDataBytes(smallest), detail::encodeBands(rows, perBand, every, 0x78DA, 0).size());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SmallestSkipTest,
    testing::Values(
        SkipCase{"noise", [] { return bench::benchPicture(bench::BenchPicture::Noise, 700, 1100); }, true},
        SkipCase{"flat", [] { return bench::benchPicture(bench::BenchPicture::Flat, 1500, 1400); }, false},
        SkipCase{"noise_over_flat", [] { return noiseOverFlat(700, 1100, 500); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
