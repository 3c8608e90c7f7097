// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <vector>

#include "TiffFixtures.h"
#include "codec/PictureFormat.h"
#include "codec/TiffReader.h"
#include "core/OverWhite.h"
#include "support/Files.h"
#include "support/LibtiffRgba.h"

namespace pelorin::codec {
namespace {

using namespace fixtures;

// The colour our rules give for the samples at (x, y), as QRgb over white.
QRgb expected(const TiffKind& k, int x, int y) {
  const uint32_t max = (1u << k.bits) - 1;
  // 16-bit samples round to the nearest of 256 levels, so 65535 gives 255. For fewer bits the
  // division is exact, as 255 is a multiple of 1, 3, 15 and 255: a 4-bit 9 becomes 9 * 255 / 15 =
  // 153.
  auto to8 = [&](uint32_t v) { return k.bits == 16 ? (v + 128) / 257 : v * 255 / max; };
  uint32_t c[4] = {};
  for (int s = 0; s < k.colours; ++s) c[s] = to8(sampleAt(k, x, y, s));
  // Grey is the starting point; the branches below replace it for other photometrics. YCbCr has no
  // branch, and its kind is lossy, so it is not compared with this.
  uint32_t r = c[0], g = c[0], b = c[0];
  if (k.photometric == PHOTOMETRIC_MINISWHITE) r = g = b = 255 - c[0];
  if (k.photometric == PHOTOMETRIC_RGB) r = c[0], g = c[1], b = c[2];
  if (k.photometric == PHOTOMETRIC_PALETTE) {
    // A palette sample is an index, so it is taken as stored and not scaled by to8.
    const int i = int(sampleAt(k, x, y, 0));
    r = paletteEntry(i, 0) >> 8, g = paletteEntry(i, 1) >> 8, b = paletteEntry(i, 2) >> 8;
  }
  if (k.photometric == PHOTOMETRIC_SEPARATED) {
    auto ink = [&](uint32_t v) { return (v * (255 - c[3]) + 127) / 255; };  // exact rounding of v x k / 255
    // Each colour is what its ink leaves, darkened by black. With cyan 55 and black 155, red is
    // (200 * 100 + 127) / 255 = 78.
    r = ink(255 - c[0]), g = ink(255 - c[1]), b = ink(255 - c[2]);
  }
  if (k.alpha) {
    const uint32_t a = to8(sampleAt(k, x, y, k.colours));
    if (k.alpha == EXTRASAMPLE_UNASSALPHA) {
      // Unassociated alpha leaves the colours unmultiplied, so they still have to be weighted by
      // alpha, which overWhite is given along with the colour.
      r = overWhite(int(r), int(a)), g = overWhite(int(g), int(a)), b = overWhite(int(b), int(a));
    } else {
      // Associated colours already carry their alpha, so only the white showing through is added:
      // a sample of 4 with alpha 7 gives 4 + 255 - 7 = 252. Adding 255 before subtracting keeps
      // the unsigned sum from going below zero.
      r = std::min(255u, r + 255 - a), g = std::min(255u, g + 255 - a), b = std::min(255u, b + 255 - a);
    }
  }
  return qRgb(int(r), int(g), int(b));
}

// libtiff's own RGBA reading, rows as stored, flattened over white: its alpha is premultiplied.
QImage libtiffPicture(const QString& path) {
  const QImage rgba = test::libtiffRgba(path);
  // A null picture is passed on, and it then differs from any picture the reader gives, so the
  // comparison fails instead of passing unnoticed.
  if (rgba.isNull()) return {};
  QImage image(rgba.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(rgba.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(from[x]);
      // The same sum as for associated alpha in expected(), with the result kept to 255.
      auto flat = [a](int c) { return std::min(255, c + 255 - a); };
      to[x] = qRgb(flat(qRed(from[x])), flat(qGreen(from[x])), flat(qBlue(from[x])));
    }
  }
  return image;
}

// A file that cannot be opened gives ReadFailed without reaching readTiff, so a wrong path is not
// mistaken for a damaged TIFF.
Outcome readFile(const QString& path, QImage* picture, TiffRead* about = nullptr, bool keepAlpha = false) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {Status::ReadFailed, {}};
  return readTiff(file, picture, about, keepAlpha);
}

class TiffKinds : public testing::TestWithParam<TiffKind> {};

// Two independent answers are used: expected() for kinds that are not lossy, and libtiff's RGBA
// reading for kinds without ourRule. A kind with both flags would have only its size, format and
// page flag checked.
TEST_P(TiffKinds, ReadsThePixelsOfOurRulesAndOfLibtiff) {
  const TiffKind& k = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kind.tif"));
  ASSERT_TRUE(writeKind(k, path));
  QImage picture;
  TiffRead about;
  const Outcome outcome = readFile(path, &picture, &about);
  ASSERT_EQ(outcome.status, Status::Ok);
  ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  EXPECT_FALSE(about.severalPages);
  if (!k.lossy) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(picture.pixel(x, y), expected(k, x, y)) << "at " << x << "," << y;
  }
  if (!k.ourRule) {
    EXPECT_EQ(picture, libtiffPicture(path)) << "libtiff's TIFFReadRGBAImage differs";
  }
}

// One test for each entry of kKinds; a new entry there is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Generated, TiffKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<TiffKind>& info) {
                           return std::string(info.param.name);
                         });

TEST(TiffReader, KeepsItsOwnAlphaWhenAsked) {
  // Both kinds have 8-bit samples, so the pixels can be compared with sampleAt directly, without
  // scaling.
  const TiffKind kinds[] = {{.name = "rgba8", .alpha = EXTRASAMPLE_UNASSALPHA},
                            {.name = "grey8_alpha",
                             .photometric = PHOTOMETRIC_MINISBLACK,
                             .colours = 1,
                             .alpha = EXTRASAMPLE_UNASSALPHA}};
  for (const TiffKind& k : kinds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alpha.tif"));
    ASSERT_TRUE(writeKind(k, path));
    QImage picture;
    ASSERT_EQ(readFile(path, &picture, nullptr, true).status, Status::Ok);
    // ARGB32 is not premultiplied, so the colours must come back as stored even where alpha is 0.
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const QRgb p = picture.pixel(x, y);
        const int v = int(sampleAt(k, x, y, 0));
        ASSERT_EQ(qAlpha(p), int(sampleAt(k, x, y, k.colours))) << k.name;
        ASSERT_EQ(qRed(p), v) << k.name;
        // In a grey file the one colour sample has to appear in blue as well as in red.
        ASSERT_EQ(qBlue(p), k.colours == 1 ? v : int(sampleAt(k, x, y, 2))) << k.name;
      }
  }
}

// Reading and probing must agree on whether pages follow. The first file has three full pages; in
// the second, the other directory is marked as a reduced image and does not count.
TEST(TiffReader, SaysWhenPagesFollowButNotForReducedCopies) {
  QTemporaryDir dir;
  const TiffKind k{.name = "rgb8"};
  const QString pages = dir.filePath(QStringLiteral("pages.tif"));
  const QString pyramid = dir.filePath(QStringLiteral("pyramid.tif"));
  ASSERT_TRUE(writeKind(k, pages, 3));
  ASSERT_TRUE(writeKind(k, pyramid, 2, true));
  for (const auto& [path, several] : {std::pair{pages, true}, std::pair{pyramid, false}}) {
    QImage picture;
    TiffRead about;
    ASSERT_EQ(readFile(path, &picture, &about).status, Status::Ok);
    EXPECT_EQ(about.severalPages, several) << path.toStdString();
    // The later pages hold the same pixels, so this shows that a picture was decoded, not which
    // page it came from.
    EXPECT_EQ(picture.pixel(3, 4), expected(k, 3, 4));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TiffHeader header;
    ASSERT_TRUE(probeTiff(file, &header).ok());
    EXPECT_EQ(header.width, kWidth);
    EXPECT_EQ(header.height, kHeight);
    EXPECT_EQ(header.severalPages, several);
  }
}

// QBuffer accepts new data only while closed, so setData has to come before open.
Outcome readBytes(const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readTiff(buffer, picture);
}

// Private tags that libtiff does not know, as GeoTIFF's: libtiff warns of them, we ignore them.
TEST(TiffReader, IgnoresPrivateTags) {
  RawTiff t;
  // These tags are larger than the nine that rawTiff writes itself, so they end up last in the
  // directory, in both SHORT and LONG form.
  t.extra = {{33550, 3, 7}, {33922, 3, 1}, {34735, 3, 1}, {65000, 4, 12345}};
  QImage picture;
  const Outcome outcome = readBytes(rawTiff(t), &picture);
  ASSERT_EQ(outcome.status, Status::Ok);
  // Pixel (5, 6) is 5 * 16 + 6 = 86, so the longer directory has not shifted the strips.
  EXPECT_EQ(picture.pixel(5, 6), qRgb(86, 86, 86));
}

TEST(TiffReader, RefusesOrMarksDamagedFiles) {
  const QByteArray whole = rawTiff(RawTiff());
  // The pixels are the last 192 bytes of the file, which puts their start at 338 - 192 = 146.
  const qsizetype dataAt = whole.size() - 16 * 12;
  QByteArray libtiffWritten;
  {
    // The block ends the temporary folder's life, so the bytes are read into memory before it
    // closes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.tif"));
    ASSERT_TRUE(writeKind({.name = "rgb8_lzw", .compression = COMPRESSION_LZW}, path));
    libtiffWritten = test::fileBytes(path);
  }
  struct Case {
    const char* name;
    QByteArray bytes;
    Status status;
    int rowsKept;  // rows with the file's pixels when it loads
  };
  RawTiff shifted;
  // Far past the 338 bytes of the file, so not even the first strip can be read.
  shifted.stripShift = 100000;
  // The cut after 6 rows leaves the first strip whole and the second with 2 of its 4 rows. Only 4
  // rows count as kept, since a strip is used whole or not at all.
  const Case cases[] = {
      {"whole", whole, Status::Ok, 12},
      {"header only", whole.left(8), Status::Truncated, 0},
      {"no magic number", QByteArray("II\x29\0\x08\0\0\0", 8) + whole.mid(8), Status::Corrupt, 0},
      {"cut in the second strip", whole.left(dataAt + 16 * 6), Status::Incomplete, 4},
      {"cut before the strips", whole.left(dataAt), Status::Truncated, 0},
      {"strips past the end", rawTiff(shifted), Status::Truncated, 0},
      {"cut before the directory (libtiff writes it last)", libtiffWritten.left(libtiffWritten.size() / 2),
       Status::Truncated, 0},
  };
  for (const Case& c : cases) {
    QImage picture;
    const Outcome outcome = readBytes(c.bytes, &picture);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // A picture is there exactly when the outcome is ok, so a refused file must not leave a partly
    // filled one behind.
    ASSERT_EQ(picture.isNull(), !outcome.ok()) << c.name;
    if (picture.isNull()) continue;
    for (int y = 0; y < picture.height(); ++y) {
      // Column 5 holds 80 + y: in the file cut in its second strip, row 3 is 83 and rows 4 to 11
      // are 0.
      const int v = y < c.rowsKept ? 5 * 16 + y : 0;  // what follows a bad strip stays black
      EXPECT_EQ(picture.pixel(5, y), qRgb(v, v, v)) << c.name << " row " << y;
    }
  }
}

TEST(TiffReader, TiffAndWebPAreToldByTheirFirstBytes) {
  // The lengths are given because the literals contain zero bytes, where a plain C string would
  // end. The WAVE case shows that RIFF alone is not enough, and the last one that three bytes are
  // too few.
  const std::pair<QByteArray, PictureFormat> cases[] = {
      {QByteArray("II*\0\x08\0\0\0", 8), PictureFormat::Tiff},
      {QByteArray("MM\0*\0\0\0\x08", 8), PictureFormat::Tiff},
      {QByteArray("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16), PictureFormat::Tiff},  // BigTIFF
      {QByteArray("MM\0+\0\x08\0\0", 8), PictureFormat::Tiff},
      {QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16), PictureFormat::Webp},
      {QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), PictureFormat::Unknown},
      {QByteArray("II*", 3), PictureFormat::Unknown},
  };
  for (const auto& [head, format] : cases)
    EXPECT_EQ(sniffPictureFormat(head), format) << head.toHex().constData();
}

TEST(TiffReader, RefusesSizesPastTheLimitBeforeDecoding) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.tif"));
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100000);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // One strip is declared for the whole picture, but only one row of 100000 / 8 = 12500 bytes is
  // written, so the file stays tiny.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100000);
  std::vector<uint8_t> row(12500, 0);
  ASSERT_GE(TIFFWriteScanline(tif, row.data(), 0, 0), 0);
  TIFFClose(tif);
  QImage picture;
  const Outcome outcome = readFile(path, &picture);
  // The strip lacks nearly all its rows, so decoding it first would end in another status than
  // TooLarge.
  EXPECT_EQ(outcome.status, Status::TooLarge);
  EXPECT_EQ(outcome.detail, Detail(SizeDetail{100000, 100000}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TiffHeader header;
  // Probing refuses the size too, yet must still fill in the header.
  EXPECT_EQ(probeTiff(file, &header).status, Status::TooLarge);
  EXPECT_EQ(header.width, 100000);  // for a reader in bands, which takes it
  EXPECT_EQ(header.height, 100000);
  // At least 12500 * 100000 = 1.25 billion bytes, since a compressed strip is counted by its
  // decoded size and not by its size in the file.
  EXPECT_GE(header.decoderBytes, qint64(12500) * 100000) << "its one strip, decoded";
}

// The file is well formed and small, so the refusal can only come from its 32-bit floating-point
// samples, and the status must be Unsupported, not one for damage.
TEST(TiffReader, RefusesSamplesItCannotShow) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("float.tif"));
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  const float row[4] = {0.f, 0.25f, 0.5f, 1.f};
  // TIFFWriteScanline takes a pointer to non-const data, hence the cast. Both rows hold the same
  // values.
  ASSERT_GE(TIFFWriteScanline(tif, const_cast<float*>(row), 0, 0), 0);
  ASSERT_GE(TIFFWriteScanline(tif, const_cast<float*>(row), 1, 0), 0);
  TIFFClose(tif);
  QImage picture;
  const Outcome outcome = readFile(path, &picture);
  EXPECT_EQ(outcome.status, Status::Unsupported);
  // The detail names the format.
  EXPECT_EQ(outcome.detail, Detail(FormatDetail{QStringLiteral("TIFF")}));
  EXPECT_TRUE(picture.isNull());
}

}  // namespace
}  // namespace pelorin::codec
