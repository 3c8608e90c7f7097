// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <vector>

#include "codec/PictureFormat.h"
#include "codec/TiffReader.h"
#include "core/OverWhite.h"
#include "support/Files.h"

namespace pelorin::codec {
namespace {

// One kind of TIFF file, made by libtiff in the test.
struct TiffKind {
  const char* name;
  uint16_t photometric = PHOTOMETRIC_RGB;
  int bits = 8;
  int colours = 3;     // colour samples a pixel
  uint16_t alpha = 0;  // EXTRASAMPLE_* of one extra sample, or 0 for none
  uint16_t compression = COMPRESSION_NONE;
  bool separate = false;  // one plane a sample
  bool tiled = false;
  const char* mode = "w";  // "w8": BigTIFF, "wb": big-endian
  uint16_t predictor = PREDICTOR_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool ourRule = false;  // libtiff's RGBA routines round otherwise: compare with our rule only
  bool lossy = false;    // JPEG: compare with libtiff's decoding only
};

void PrintTo(const TiffKind& kind, std::ostream* os) { *os << kind.name; }

constexpr int kWidth = 37;  // not a multiple of the tile size, nor of 8 pixels
constexpr int kHeight = 29;

int samplesOf(const TiffKind& k) { return k.colours + (k.alpha ? 1 : 0); }

// A sample value that runs through the whole range of its bits.
uint32_t sampleAt(const TiffKind& k, int x, int y, int s) {
  const uint32_t max = (1u << k.bits) - 1;
  if (k.alpha && s == k.colours) {  // alpha: every value, 0 and the maximum among them
    const uint32_t a = uint32_t(x * 7 + y * 11) % 256;
    return k.bits == 16 ? a * 257 + (a < 255 && (x & 1) ? 100 : 0) : a;  // rounds back to a
  }
  uint32_t v = uint32_t(x * 5 + y * 3 + s * 71) & max;
  if (k.bits == 16) v = uint32_t(x * 1777 + y * 2011 + s * 999) & 0xFFFF;
  if (k.photometric == PHOTOMETRIC_PALETTE) v %= 20;
  if (k.alpha == EXTRASAMPLE_ASSOCALPHA) v = v * sampleAt(k, x, y, k.colours) / max;  // at most alpha
  return v;
}

uint16_t paletteEntry(int i, int channel) { return uint16_t(((i * 37 + channel * 90) % 256) * 257); }

// The colour our rules give for the samples at (x, y), as QRgb over white.
QRgb expected(const TiffKind& k, int x, int y) {
  const uint32_t max = (1u << k.bits) - 1;
  auto to8 = [&](uint32_t v) { return k.bits == 16 ? (v + 128) / 257 : v * 255 / max; };
  uint32_t c[4] = {};
  for (int s = 0; s < k.colours; ++s) c[s] = to8(sampleAt(k, x, y, s));
  uint32_t r = c[0], g = c[0], b = c[0];
  if (k.photometric == PHOTOMETRIC_MINISWHITE) r = g = b = 255 - c[0];
  if (k.photometric == PHOTOMETRIC_RGB) r = c[0], g = c[1], b = c[2];
  if (k.photometric == PHOTOMETRIC_PALETTE) {
    const int i = int(sampleAt(k, x, y, 0));
    r = paletteEntry(i, 0) >> 8, g = paletteEntry(i, 1) >> 8, b = paletteEntry(i, 2) >> 8;
  }
  if (k.photometric == PHOTOMETRIC_SEPARATED) {
    auto ink = [&](uint32_t v) { return (v * (255 - c[3]) + 127) / 255; };  // exact rounding of v x k / 255
    r = ink(255 - c[0]), g = ink(255 - c[1]), b = ink(255 - c[2]);
  }
  if (k.alpha) {
    const uint32_t a = to8(sampleAt(k, x, y, k.colours));
    if (k.alpha == EXTRASAMPLE_UNASSALPHA) {
      r = overWhite(int(r), int(a)), g = overWhite(int(g), int(a)), b = overWhite(int(b), int(a));
    } else {
      r = std::min(255u, r + 255 - a), g = std::min(255u, g + 255 - a), b = std::min(255u, b + 255 - a);
    }
  }
  return qRgb(int(r), int(g), int(b));
}

// Writes the kind's samples, row by row or tile by tile, into path.
bool writeKind(const TiffKind& k, const QString& path, int pages = 1, bool reducedSecond = false) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), k.mode);
  if (!tif) return false;
  const int spp = samplesOf(k);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
    if (page == 1 && reducedSecond) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    if (pages > 1 && !reducedSecond) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (k.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, k.predictor);
    if (k.alpha) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &k.alpha);
    if (k.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (k.compression == COMPRESSION_JPEG) {
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
      if (k.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (k.photometric == PHOTOMETRIC_PALETTE) {
      std::vector<uint16_t> map[3];
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < (1 << k.bits); ++i) map[c].push_back(paletteEntry(i, c));
      TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const int bytes = k.bits == 16 ? 2 : 1;
    // Samples of one plane (or all of them) for the rectangle [x0, x0 + w) x [y0, y0 + h).
    auto pack = [&](int x0, int y0, int w, int h, int plane) {
      const int per = k.separate ? 1 : spp;
      const std::size_t rowBytes = (std::size_t(w) * per * k.bits + 7) / 8;
      std::vector<uint8_t> out(rowBytes * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int s = 0; s < per; ++s) {
            const int sample = k.separate ? plane : s;
            const uint32_t v = x0 + x < kWidth && y0 + y < kHeight ? sampleAt(k, x0 + x, y0 + y, sample) : 0;
            const std::size_t i = std::size_t(x) * per + s;
            uint8_t* row = out.data() + rowBytes * y;
            if (bytes == 2) {
              reinterpret_cast<uint16_t*>(row)[i] = uint16_t(v);
            } else if (k.bits == 8) {
              row[i] = uint8_t(v);
            } else {
              const std::size_t bit = i * k.bits;
              row[bit / 8] |= uint8_t(v << (8 - k.bits - bit % 8));
            }
          }
      return out;
    };
    const int planes = k.separate ? spp : 1;
    bool ok = true;
    if (k.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < kHeight; y += 16)
          for (int x = 0; x < kWidth; x += 16) {
            std::vector<uint8_t> tile = pack(x, y, 16, 16, plane);
            ok = ok && TIFFWriteTile(tif, tile.data(), x, y, 0, uint16_t(plane)) >= 0;
          }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.compression == COMPRESSION_JPEG ? 16 : 8);
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < kHeight; ++y) {
          std::vector<uint8_t> row = pack(0, y, kWidth, 1, plane);
          ok = ok && TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
        }
    }
    if (!ok || !TIFFWriteDirectory(tif)) {
      TIFFClose(tif);
      return false;
    }
  }
  TIFFClose(tif);
  return true;
}

// libtiff's own RGBA reading, rows as stored, flattened over white: its alpha is premultiplied.
QImage libtiffPicture(const QString& path) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tif) return {};
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(std::size_t(w) * h);
  const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  if (!ok) return {};
  QImage image(int(w), int(h), QImage::Format_RGB32);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = raster[y * w + x];
      const int a = int(TIFFGetA(p));
      auto flat = [a](uint32_t c) { return std::min(255, int(c) + 255 - a); };
      image.setPixel(int(x), int(y), qRgb(flat(TIFFGetR(p)), flat(TIFFGetG(p)), flat(TIFFGetB(p))));
    }
  return image;
}

Outcome readFile(const QString& path, QImage* picture, TiffRead* about = nullptr, bool keepAlpha = false) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {Status::ReadFailed, {}};
  return readTiff(file, picture, about, keepAlpha);
}

class TiffKinds : public testing::TestWithParam<TiffKind> {};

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

// Every kind a scanner, a map tool or an editor writes.
const TiffKind kKinds[] = {
    {.name = "grey1", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 1, .colours = 1},
    {.name = "grey1_white_is_zero_packbits",
     .photometric = PHOTOMETRIC_MINISWHITE,
     .bits = 1,
     .colours = 1,
     .compression = COMPRESSION_PACKBITS},
    {.name = "grey2", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 2, .colours = 1},
    {.name = "grey4_lzw",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 4,
     .colours = 1,
     .compression = COMPRESSION_LZW},
    {.name = "grey8_deflate",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .compression = COMPRESSION_ADOBE_DEFLATE},
    {.name = "grey16", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 16, .colours = 1, .ourRule = true},
    {.name = "grey16_big_endian",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 16,
     .colours = 1,
     .mode = "wb",
     .ourRule = true},
    {.name = "grey8_alpha",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .ourRule = true},
    {.name = "grey16_alpha_lzw",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 16,
     .colours = 1,
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_LZW,
     .ourRule = true},
    {.name = "palette1", .photometric = PHOTOMETRIC_PALETTE, .bits = 1, .colours = 1},
    {.name = "palette2", .photometric = PHOTOMETRIC_PALETTE, .bits = 2, .colours = 1},
    {.name = "palette4_packbits",
     .photometric = PHOTOMETRIC_PALETTE,
     .bits = 4,
     .colours = 1,
     .compression = COMPRESSION_PACKBITS},
    {.name = "palette8_lzw_tiled",
     .photometric = PHOTOMETRIC_PALETTE,
     .colours = 1,
     .compression = COMPRESSION_LZW,
     .tiled = true},
    {.name = "rgb8"},
    {.name = "rgb8_lzw_predictor", .compression = COMPRESSION_LZW, .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgb8_deflate_predictor",
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgb8_packbits_tiled", .compression = COMPRESSION_PACKBITS, .tiled = true},
    {.name = "rgb8_planes", .separate = true},
    {.name = "rgb8_bigtiff_big_endian", .mode = "w8b"},
    {.name = "rgb8_bigtiff_tiled_deflate",
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .tiled = true,
     .mode = "w8"},
    {.name = "rgb16", .bits = 16},
    {.name = "rgb16_big_endian_deflate",
     .bits = 16,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .mode = "wb",
     .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgba8", .alpha = EXTRASAMPLE_UNASSALPHA},
    {.name = "rgba8_associated", .alpha = EXTRASAMPLE_ASSOCALPHA},
    {.name = "rgba8_planes_lzw",
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_LZW,
     .separate = true},
    {.name = "rgba8_tiled_deflate",
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .tiled = true},
    {.name = "rgba16", .bits = 16, .alpha = EXTRASAMPLE_UNASSALPHA},
    {.name = "cmyk8", .photometric = PHOTOMETRIC_SEPARATED, .colours = 4, .ourRule = true},
    {.name = "cmyk8_lzw_tiled",
     .photometric = PHOTOMETRIC_SEPARATED,
     .colours = 4,
     .compression = COMPRESSION_LZW,
     .tiled = true,
     .ourRule = true},
    {.name = "ycbcr_jpeg", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG, .lossy = true},
    {.name = "rgb_jpeg_tiled", .compression = COMPRESSION_JPEG, .tiled = true, .lossy = true},
    {.name = "grey_jpeg",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .compression = COMPRESSION_JPEG,
     .lossy = true},
    // The orientation tag changes nothing: rows as stored, as EXIF orientation elsewhere.
    {.name = "rgb8_bottom_right", .orientation = ORIENTATION_BOTRIGHT, .ourRule = true},
    {.name = "grey8_left_top",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .orientation = ORIENTATION_LEFTTOP,
     .ourRule = true},
};

INSTANTIATE_TEST_SUITE_P(Generated, TiffKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<TiffKind>& info) {
                           return std::string(info.param.name);
                         });

TEST(TiffReader, KeepsItsOwnAlphaWhenAsked) {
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
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const QRgb p = picture.pixel(x, y);
        const int v = int(sampleAt(k, x, y, 0));
        ASSERT_EQ(qAlpha(p), int(sampleAt(k, x, y, k.colours))) << k.name;
        ASSERT_EQ(qRed(p), v) << k.name;
        ASSERT_EQ(qBlue(p), k.colours == 1 ? v : int(sampleAt(k, x, y, 2))) << k.name;
      }
  }
}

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

// An 8-bit grey TIFF of our own making, little-endian, its directory before its strips (as libtiff
// does not write them), so that a cut in the strips keeps the directory. Pixel (x, y) is x * 16 + y.
struct RawTiff {
  int width = 16;
  int height = 12;
  int rowsPerStrip = 4;
  qint64 stripShift = 0;                // added to every strip offset
  QList<std::array<quint32, 3>> extra;  // more entries: tag, type (3 SHORT, 4 LONG), one value
};

QByteArray rawTiff(const RawTiff& t) {
  const int strips = (t.height + t.rowsPerStrip - 1) / t.rowsPerStrip;
  QList<std::array<quint32, 3>> entries = {{256, 4, quint32(t.width)},
                                           {257, 4, quint32(t.height)},
                                           {258, 3, 8},
                                           {259, 3, 1},
                                           {262, 3, 1},
                                           {273, 4, 0},
                                           {277, 3, 1},
                                           {278, 4, quint32(t.rowsPerStrip)},
                                           {279, 4, 0}};
  entries += t.extra;
  std::sort(entries.begin(), entries.end());
  const quint32 ifdEnd = 8 + 2 + 12 * quint32(entries.size()) + 4;
  const quint32 offsetsAt = ifdEnd, countsAt = ifdEnd + 4 * strips, dataAt = ifdEnd + 8 * strips;
  QByteArray out;
  auto put16 = [&](quint32 v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
  auto put32 = [&](quint32 v) { put16(v & 0xFFFF), put16(v >> 16); };
  out += "II";
  put16(42);
  put32(8);
  put16(quint32(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    put16(tag);
    put16(type);
    const bool array = (tag == 273 || tag == 279) && strips > 1;
    put32(tag == 273 || tag == 279 ? quint32(strips) : 1);
    if (tag == 273)
      put32(array ? offsetsAt : quint32(dataAt + t.stripShift));
    else if (tag == 279)
      put32(array ? countsAt : quint32(t.width * t.rowsPerStrip));
    else if (type == 3)
      put16(value), put16(0);
    else
      put32(value);
  }
  put32(0);
  if (strips > 1) {
    for (int i = 0; i < strips; ++i) put32(quint32(dataAt + t.stripShift + i * t.width * t.rowsPerStrip));
    for (int i = 0; i < strips; ++i)
      put32(quint32(t.width * std::min(t.rowsPerStrip, t.height - i * t.rowsPerStrip)));
  }
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) out += char(x * 16 + y);
  return out;
}

Outcome readBytes(const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readTiff(buffer, picture);
}

// Private tags that libtiff does not know, as GeoTIFF's: libtiff warns of them, we ignore them.
TEST(TiffReader, IgnoresPrivateTags) {
  RawTiff t;
  t.extra = {{33550, 3, 7}, {33922, 3, 1}, {34735, 3, 1}, {65000, 4, 12345}};
  QImage picture;
  const Outcome outcome = readBytes(rawTiff(t), &picture);
  ASSERT_EQ(outcome.status, Status::Ok);
  EXPECT_EQ(picture.pixel(5, 6), qRgb(86, 86, 86));
}

TEST(TiffReader, RefusesOrMarksDamagedFiles) {
  const QByteArray whole = rawTiff(RawTiff());
  const qsizetype dataAt = whole.size() - 16 * 12;
  QByteArray libtiffWritten;
  {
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
  shifted.stripShift = 100000;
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
    ASSERT_EQ(picture.isNull(), !outcome.ok()) << c.name;
    if (picture.isNull()) continue;
    for (int y = 0; y < picture.height(); ++y) {
      const int v = y < c.rowsKept ? 5 * 16 + y : 0;  // what follows a bad strip stays black
      EXPECT_EQ(picture.pixel(5, y), qRgb(v, v, v)) << c.name << " row " << y;
    }
  }
}

TEST(TiffReader, TiffAndWebPAreToldByTheirFirstBytes) {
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
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100000);
  std::vector<uint8_t> row(12500, 0);
  ASSERT_GE(TIFFWriteScanline(tif, row.data(), 0, 0), 0);
  TIFFClose(tif);
  QImage picture;
  const Outcome outcome = readFile(path, &picture);
  EXPECT_EQ(outcome.status, Status::TooLarge);
  EXPECT_EQ(outcome.detail, Detail(SizeDetail{100000, 100000}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TiffHeader header;
  EXPECT_EQ(probeTiff(file, &header).status, Status::TooLarge);
}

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
  ASSERT_GE(TIFFWriteScanline(tif, const_cast<float*>(row), 0, 0), 0);
  ASSERT_GE(TIFFWriteScanline(tif, const_cast<float*>(row), 1, 0), 0);
  TIFFClose(tif);
  QImage picture;
  const Outcome outcome = readFile(path, &picture);
  EXPECT_EQ(outcome.status, Status::Unsupported);
  EXPECT_EQ(outcome.detail, Detail(FormatDetail{QStringLiteral("TIFF")}));
  EXPECT_TRUE(picture.isNull());
}

}  // namespace
}  // namespace pelorin::codec
