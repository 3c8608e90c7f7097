// SPDX-License-Identifier: MIT
// Transparency out of pelorin-cli: --write transparent and --keep-alpha, each output read back by
// the format's own library (libpng, libtiff, libwebp) rather than by our readers.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "support/LibtiffRgba.h"

namespace {

// What one run leaves behind. cli() fills it by position, so the order of the two fields matters.
struct CliResult {
  int exitCode;
  QString err;
};

// Runs the built binary once and blocks until it ends. The arguments go over as a list, without a
// shell, so spaces and special characters need no quoting.
CliResult cli(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  // LC_ALL outranks LANG, so an inherited value would undo the line above.
  env.remove(QStringLiteral("LC_ALL"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  // EXPECT and not ASSERT: gtest's ASSERT macros return nothing and so do not compile in a
  // function that returns a value.
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Gives an empty array for a file that cannot be opened, which the decoders below then turn down.
QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// White around a red square and a few other colours; `ramp` adds 300 greys (past a palette).
QImage scene(bool ramp) {
  QImage image(40, 24, QImage::Format_RGB32);
  // A new QImage holds uninitialised memory, so the fill has to come before the single pixels are
  // set.
  image.fill(qRgb(255, 255, 255));
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  image.setPixel(20, 10, qRgb(0, 0, 255));
  // The ramp takes rows 14 to 21, the last pixel (i = 299) at 19,21. Its 300 colours are distinct:
  // i = 0 and i = 256 share red 0 but have green 0 and 128. With white, red and blue that makes
  // 303.
  if (ramp)
    for (int i = 0; i < 300; ++i) image.setPixel(i % 40, 14 + i / 40, qRgb(i % 256, i / 2 % 256, 7));
  return image;
}

// The scene with white cleared: what --write transparent must give.
QImage cleared(const QImage& image) {
  // The conversion gives the opaque source alpha 255, so white is 0xFFFFFFFF below. It is replaced
  // by 0, which clears the colour as well as the alpha, and the picture compares in the tests look
  // at both.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) == 0xFFFFFFFFu) out.setPixel(x, y, 0);
  return out;
}

// The defaults are what a failed decode leaves: -1 is no PNG colour type and the picture is null,
// so the expectations fail instead of passing by chance.
struct PngRead {
  int colourType = -1;
  bool trns = false;
  QImage picture;
};

// Uses libpng's simplified API in two steps: begin parses the header and gives the size, finish
// decodes into memory that the caller has laid out from that size.
PngRead readWithLibpng(const QByteArray& file) {
  PngRead read;
  png_image image{};
  // libpng checks the version first and refuses the structure if it is not set.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.constData(), std::size_t(file.size()))) return read;
  // Has to stand between begin and finish: begin puts the file's own format here, and finish
  // converts to what it finds. Palette and RGBA files thus compare alike.
  image.format = PNG_FORMAT_BGRA;  // QRgb's bytes
  QImage picture(int(image.width), int(image.height), QImage::Format_ARGB32);
  // The stride counts components, not bytes; at 8 bits a component the two are the same.
  if (!png_image_finish_read(&image, nullptr, picture.bits(), int(picture.bytesPerLine()), nullptr))
    return read;
  read.picture = picture;
  // IHDR's colour type is byte 25; a tRNS chunk's name anywhere before the image data.
  read.colourType = uchar(file.at(25));
  read.trns = file.left(file.indexOf("IDAT")).contains("tRNS");
  return read;
}

QImage readWithLibwebp(const QByteArray& file) {
  int w = 0, h = 0;
  uint8_t* bgra =
      WebPDecodeBGRA(reinterpret_cast<const uint8_t*>(file.constData()), std::size_t(file.size()), &w, &h);
  if (!bgra) return {};
  QImage picture(bgra, w, h, w * 4, QImage::Format_ARGB32);
  // The first image only borrows libwebp's buffer, so the deep copy must be made before WebPFree.
  QImage copy = picture.copy();
  WebPFree(bgra);
  return copy;
}

TEST(CliAlpha, TransparentWritesThePngThatHoldsThePixelsInTheFewestBytes) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  struct Case {
    const char* name;
    bool ramp;
    int colourType;  // 3 palette, 6 RGBA
    bool trns;
  };
  for (const Case& c : {Case{"few colours: palette and tRNS", false, 3, true},
                        Case{"past 256 colours: RGBA", true, 6, false}}) {
    const QImage input = scene(c.ramp);
    const QString in = dir.filePath(QStringLiteral("in.png"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(QImageWriter(in, "png").write(input));
    // Both cases use the same file names, so the second run needs --force to replace the first
    // one's output.
    const CliResult r = cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("white"),
                             QStringLiteral("--write"), QStringLiteral("transparent"),
                             QStringLiteral("--force"), QStringLiteral("-o"), out, in});
    // Stops here on failure, since reading on could pick up the output of the case before.
    ASSERT_EQ(r.exitCode, 0) << c.name << r.err.toStdString();
    const PngRead read = readWithLibpng(bytes(out));
    EXPECT_EQ(read.colourType, c.colourType) << c.name;
    EXPECT_EQ(read.trns, c.trns) << c.name;
    EXPECT_EQ(read.picture, cleared(input)) << c.name;
    // Qt's reader, the second decoder, sees the same.
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_ARGB32), cleared(input)) << c.name;
  }
}

// The words none and transparent must give the same picture. The pixels are compared exactly, so
// the WebP has to be lossless for this to hold.
TEST(CliAlpha, TransparentTiffAndWebP) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QImage input = scene(true);
  const QString in = dir.filePath(QStringLiteral("in.png"));
  ASSERT_TRUE(QImageWriter(in, "png").write(input));
  for (const char* name : {"out.tif", "out.webp", "none.webp"}) {
    const QString out = dir.filePath(QString::fromUtf8(name));
    const QString word =
        QString::fromUtf8(name).startsWith(u"none") ? QStringLiteral("none") : QStringLiteral("transparent");
    const CliResult r = cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("white"),
                             QStringLiteral("--write"), word, QStringLiteral("-o"), out, in});
    ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
    // libtiff's RGBA reading premultiplies: exact for alpha 0 and 255, which is all these pictures hold.
    const QImage read = out.endsWith(u".tif") ? pelorin::test::libtiffRgba(out) : readWithLibwebp(bytes(out));
    EXPECT_EQ(read, cleared(input)) << name;
  }
}

// The input and options are good for other formats; only the output's extension makes them a usage
// error, status 2, and no file may be left behind.
TEST(CliAlpha, TransparentIntoBmpOrJpegIsAUsageError) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString in = dir.filePath(QStringLiteral("in.png"));
  ASSERT_TRUE(QImageWriter(in, "png").write(scene(false)));
  for (const char* name : {"out.bmp", "out.jpg"}) {
    const QString out = dir.filePath(QString::fromUtf8(name));
    const CliResult r =
        cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("white"),
             QStringLiteral("--write"), QStringLiteral("transparent"), QStringLiteral("-o"), out, in});
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_TRUE(r.err.contains(QStringLiteral("transparency"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out)) << name;
  }
}

// A TIFF of its own alpha: half-transparent red, opaque blue, clear green.
QString alphaTiff(const QDir& dir) {
  const QString path = dir.filePath(QStringLiteral("alpha.tif"));
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // Unassociated alpha means the colours are stored unmultiplied: the half-transparent red stays
  // 255,0,0 with alpha 128.
  const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  uint8_t row[12] = {255, 0, 0, 128, 0, 0, 255, 255, 0, 255, 0, 0};
  TIFFWriteScanline(tif, row, 0, 0);
  // Closing writes the TIFF directory, so it must come before the file is read.
  TIFFClose(tif);
  return path;
}

// With alpha 128 over white, green and blue become 255 * (255 - 128) / 255 = 127 while red stays
// 255, hence the colour searched for. One input is run with and without --keep-alpha.
TEST(CliAlpha, KeepAlphaCarriesTheInputsOwnAlphaAndMatchesAsShownOverWhite) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString in = alphaTiff(dir);
  const QString out = dir.filePath(QStringLiteral("kept.png"));
  // Half-transparent red looks like 255,127,127 over white: found so, written blue with its alpha.
  CliResult r = cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("255,127,127"),
                     QStringLiteral("--write"), QStringLiteral("0,0,255"), QStringLiteral("--keep-alpha"),
                     QStringLiteral("-o"), out, in});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const PngRead kept = readWithLibpng(bytes(out));
  ASSERT_EQ(kept.picture.size(), QSize(3, 1));
  EXPECT_EQ(kept.picture.pixel(0, 0), qRgba(0, 0, 255, 128));
  EXPECT_EQ(kept.picture.pixel(1, 0), qRgba(0, 0, 255, 255));
  // Only the alpha is checked, as a fully clear pixel shows no colour.
  EXPECT_EQ(qAlpha(kept.picture.pixel(2, 0)), 0);
  // Three pixels fit a palette, so the kept alpha does not force RGBA.
  EXPECT_EQ(kept.colourType, 3);
  // Without it, as before: opaque, over white.
  const QString flat = dir.filePath(QStringLiteral("flat.png"));
  r = cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("255,127,127"),
           QStringLiteral("--write"), QStringLiteral("0,0,255"), QStringLiteral("-o"), flat, in});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const PngRead opaque = readWithLibpng(bytes(flat));
  EXPECT_EQ(opaque.picture.pixel(0, 0), qRgb(0, 0, 255));
  // The clear green pixel shows nothing of its own, so flattening leaves the white beneath it.
  EXPECT_EQ(opaque.picture.pixel(2, 0), qRgb(255, 255, 255));
  EXPECT_FALSE(opaque.trns);
}

}  // namespace
