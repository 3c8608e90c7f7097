// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "codec/PngWriter.h"
#include "codec/TiffWriter.h"
#include "codec/WebpWriter.h"

namespace pelorin::codec {
namespace {

// Checks the TIFF, WebP and alpha PNG writers by decoding their output with libtiff, libwebp and
// libpng, not with the project's own readers. Small helpers draw pictures from formulas, so each
// pixel is predictable, and others encode them into memory. The tests then compare the decoded
// pixels and the format fields chosen for each picture, and check that pictures or settings a
// format can't take are refused.
QImage photoLike(int width, int height, bool alpha) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(
          x, y,
          qRgba((x * 7 + y) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF, alpha ? (x * 11 + y * 3) & 0xFF : 255));
  return image;
}

// Pure black and white in blocks three pixels wide and two rows high, which the TIFF writer is
// expected to store at one bit a pixel.
QImage maskLike(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, (x / 3 + y / 2) % 3 == 0 ? 0xFF000000u : 0xFFFFFFFFu);
  return image;
}

// The smallest picture. Its colour alone decides whether the TIFF comes out as RGB or as one bit a
// pixel.
QImage onePixel(QRgb colour) {
  QImage image(1, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, colour);
  return image;
}

QByteArray tiffBytes(const QImage& image, int threads = 0) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeTiff(image, buffer, threads);
  EXPECT_EQ(outcome.status, Status::Ok);
  return bytes;
}

// What libtiff reads from the file: its fields and its samples as stored, one QRgb a pixel.
struct LibtiffRead {
  // All stay 0, and the picture null, if the file can't be opened, so the comparisons in the test
  // fail instead of passing by chance.
  uint16_t bits = 0, samples = 0, compression = 0, predictor = 0, photometric = 0;
  QImage picture;
};

LibtiffRead readWithLibtiff(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.tif"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // The data must be on disk before libtiff opens the same path by itself.
  file.close();
  LibtiffRead read;
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tif) return read;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // The defaulted form fills in the standard value when a tag is not in the file, so a file
  // without a predictor tag reads as PREDICTOR_NONE.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &read.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &read.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &read.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &read.predictor);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &read.photometric);
  QImage picture(int(w), int(h), read.samples == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Size of one decoded row: 903 bytes for 301 RGB pixels, 38 for 301 pixels of one bit.
  std::vector<uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
      // The picture is handed over only after the last row, so a failed row leaves it null and the
      // comparison fails.
      TIFFClose(tif);
      return read;
    }
    for (uint32_t x = 0; x < w; ++x) {
      QRgb p = 0;
      if (read.bits == 1) {
        // The leftmost pixel is the highest bit. Pixel 10 is in byte 10 / 8 = 1, shifted right by
        // 7 - 2 = 5. A set bit is white, as PHOTOMETRIC_MINISBLACK has it.
        p = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
      } else {
        const uint8_t* s = &row[std::size_t(x) * read.samples];
        p = qRgba(s[0], s[1], s[2], read.samples == 4 ? s[3] : 255);
      }
      picture.setPixel(int(x), int(y), p);
    }
  }
  TIFFClose(tif);
  read.picture = picture;
  return read;
}

TEST(TiffWriter, WritesWhatLibtiffReadsBackSampleForSample) {
  struct Case {
    const char* name;
    QImage image;
    uint16_t bits, samples, photometric, predictor;
  };
  // The two one-pixel pictures show that the layout follows the colours and not the size: (200,
  // 10, 30) needs RGB, black fits in one bit.
  const Case cases[] = {
      {"rgb", photoLike(301, 97, false), 8, 3, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL},
      {"rgba", photoLike(64, 33, true), 8, 4, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL},
      {"mask: 1 bit a pixel", maskLike(301, 1200), 1, 1, PHOTOMETRIC_MINISBLACK, PREDICTOR_NONE},
      {"one pixel", onePixel(qRgb(200, 10, 30)), 8, 3, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL},
      {"one black pixel", onePixel(qRgb(0, 0, 0)), 1, 1, PHOTOMETRIC_MINISBLACK, PREDICTOR_NONE},
  };
  for (const Case& c : cases) {
    const LibtiffRead read = readWithLibtiff(tiffBytes(c.image));
    EXPECT_EQ(read.compression, COMPRESSION_ADOBE_DEFLATE) << c.name;
    EXPECT_EQ(read.bits, c.bits) << c.name;
    EXPECT_EQ(read.samples, c.samples) << c.name;
    EXPECT_EQ(read.photometric, c.photometric) << c.name;
    EXPECT_EQ(read.predictor, c.predictor) << c.name;
    EXPECT_EQ(read.picture, c.image) << c.name;
  }
}

TEST(TiffWriter, GivesTheSameBytesOnAnyNumberOfThreads) {
  const QImage image = photoLike(1000, 700, false);
  // One thread against the default of 0. The work may be divided differently, the file may not
  // differ.
  EXPECT_EQ(tiffBytes(image, 1), tiffBytes(image, 0));
  // An opaque ARGB32 picture is an RGB one.
  EXPECT_EQ(tiffBytes(image.convertToFormat(QImage::Format_ARGB32)), tiffBytes(image));
}

TEST(TiffWriter, RefusesNoPicture) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_EQ(writeTiff(QImage(), buffer).status, Status::BadSettings);
}

QByteArray webpBytes(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const Outcome outcome = writeWebp(image, quality, buffer);
  EXPECT_EQ(outcome.status, Status::Ok);
  return bytes;
}

QImage decodedByLibwebp(const QByteArray& bytes) {
  int w = 0, h = 0;
  // libwebp allocates the pixels, four bytes each with no padding between rows, and they must be
  // released with WebPFree. A null result means the data could not be decoded.
  uint8_t* rgba =
      WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()), &w, &h);
  if (!rgba) return {};
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgba + (std::size_t(y) * w + x) * 4;
      image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
  WebPFree(rgba);
  return image;
}

TEST(WebpWriter, LosslessKeepsEveryPixelAndItsAlpha) {
  for (const bool alpha : {false, true}) {
    // With alpha, pixel (23, 1) has alpha 256 & 0xFF = 0 but colour (162, 5, 23). The comparison
    // covers all four bytes, so the colour under clear pixels must survive too.
    const QImage image = photoLike(123, 45, alpha);
    const QByteArray bytes = webpBytes(image, kWebpLossless);
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                              &features),
              VP8_STATUS_OK);
    // libwebp reports 2 for a lossless stream and 1 for a lossy one.
    EXPECT_EQ(features.format, 2) << "lossless";
    EXPECT_EQ(decodedByLibwebp(bytes), image.convertToFormat(QImage::Format_ARGB32)) << alpha;
  }
}

TEST(WebpWriter, LossyAtAQuality) {
  const QImage image = photoLike(200, 120, false);
  const QByteArray low = webpBytes(image, 10);
  const QByteArray high = webpBytes(image, 95);
  WebPBitstreamFeatures features;
  ASSERT_EQ(
      WebPGetFeatures(reinterpret_cast<const uint8_t*>(low.constData()), std::size_t(low.size()), &features),
      VP8_STATUS_OK);
  EXPECT_EQ(features.format, 1) << "lossy";
  EXPECT_LT(low.size(), high.size());
  // Lossy pixels differ from the source, so only the dimensions can be compared.
  EXPECT_EQ(decodedByLibwebp(high).size(), image.size());
}

TEST(WebpWriter, RefusesWhatWebPCannotHold) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // One pixel too wide and one row high, which goes past the side limit with hardly any memory.
  // The pixels are never set, as the size alone must decide.
  const Outcome wide = writeWebp(QImage(kMaxWebpSide + 1, 1, QImage::Format_RGB32), kWebpLossless, buffer);
  EXPECT_EQ(wide.status, Status::TooLargeForFormat);
  EXPECT_EQ(
      wide.detail,
      Detail(LimitDetail{
          .of = LimitDetail::Of::WebpSide, .value = kMaxWebpSide, .width = kMaxWebpSide + 1, .height = 1}));
  EXPECT_EQ(writeWebp(photoLike(4, 4, false), 101, buffer).status, Status::BadSettings);
  EXPECT_EQ(writeWebp(QImage(), kWebpLossless, buffer).status, Status::BadSettings);
  // All three refusals share this buffer, so its size of 0 shows that none of them wrote anything
  // first.
  EXPECT_EQ(buffer.size(), 0);
}

// A picture of n colours (alpha included), the first one clear.
QImage withAlpha(int colours, int width = 50, int height = 9) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Colour numbers run on from row to row, so the picture needs at least as many pixels as
      // colours: 300 by 9 gives 2700, enough for 257.
      const int c = (x + y * width) % colours;
      // Red differs for each c from 0 to 255, since 3 is odd, and blue sets 256 apart from 0.
      // Alpha is 255 for odd numbers and 100 for even ones other than 0.
      image.setPixel(x, y, c == 0 ? 0u : qRgba(c * 3 % 256, c % 7 * 30, c / 256, c % 2 ? 255 : 100));
    }
  return image;
}

TEST(PngWithAlpha, PaletteWithTransparencyInTheFewestBitsElseRgba) {
  struct Case {
    int colours, colourType, bitDepth;
  };
  // The counts sit on the edges: 16 colours still fit in 4 bits, 17 need 8, and 257 are one more
  // than a palette can hold. Colour type 3 is palette, 6 is RGBA.
  for (const Case& c :
       {Case{2, 3, 1}, Case{4, 3, 2}, Case{16, 3, 4}, Case{17, 3, 8}, Case{256, 3, 8}, Case{257, 6, 8}}) {
    const QImage image = withAlpha(c.colours, 300, 9);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(writePngWithAlpha(image, PngCompression::Normal, buffer).status, Status::Ok);
    // After the 8-byte signature come the chunk's length and type and the width and height, 4
    // bytes each, so the bit depth is byte 24 and the colour type byte 25.
    EXPECT_EQ(int(uchar(bytes.at(24))), c.bitDepth) << c.colours;
    EXPECT_EQ(int(uchar(bytes.at(25))), c.colourType) << c.colours;
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, bytes.constData(), std::size_t(bytes.size())));
    // The byte order of an ARGB32 pixel in little-endian memory, so libpng can write straight into
    // the picture.
    read.format = PNG_FORMAT_BGRA;
    QImage back(image.size(), QImage::Format_ARGB32);
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.bits(), int(back.bytesPerLine()), nullptr));
    EXPECT_EQ(back, image) << c.colours;
  }
  // Opaque: as writePng writes it.
  const QImage opaque = photoLike(30, 20, false);
  QByteArray a, b;
  QBuffer da(&a), db(&b);
  da.open(QIODevice::WriteOnly);
  db.open(QIODevice::WriteOnly);
  ASSERT_TRUE(
      writePngWithAlpha(opaque.convertToFormat(QImage::Format_ARGB32), PngCompression::Normal, da).ok());
  ASSERT_TRUE(writePng(opaque, PngCompression::Normal, db).ok());
  // An alpha channel that is 255 throughout must not change the file in any byte.
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace pelorin::codec
