// SPDX-License-Identifier: MIT
// The TIFF band reader and writer against the whole-picture ones, at every band size: the same
// pixels and outcome, the same bytes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TiffFixtures.h"
#include "codec/CodecLimits.h"
#include "codec/TiffReader.h"
#include "codec/TiffWriter.h"
#include "support/Files.h"
#include "support/OutcomeText.h"

namespace pelorin::codec {
namespace {

using namespace fixtures;

// Holds reading and writing TIFF by bands of rows against doing it with the whole picture. Files
// that are generated, damaged or kept from fuzzing go through readTiff and then
// detail::readTiffRows at several band sizes, where a JoiningTarget puts the bands together for
// comparison. For writing, writeInBands feeds rows to a RowWriter and the bytes must equal those
// of writeTiff, while BigTIFF output is read back instead. Further tests cover limits, targets
// that refuse or stop, and a device that fills up.
constexpr RowLimits kTiffLimits{
    .maxWidth = 0xFFFFFFFF, .maxHeight = 0xFFFFFFFF, .maxPixels = qint64(1) << 40};

// Joins the bands into a picture, checking what a reader owes its target.
class JoiningTarget : public RowTarget {
 public:
  // A bandRows of 0 means the reader picks its own band, so take() then has no upper bound to
  // check.
  explicit JoiningTarget(int bandRows) : bandRows_(bandRows) {}

  Outcome start(qint64 width, qint64 height) override {
    // A second start would replace the picture and lose the rows already joined, while next kept
    // its old place.
    EXPECT_FALSE(started_) << "started twice";
    started_ = true;
    picture = QImage(int(width), int(height), QImage::Format_RGB32);
    return {};
  }

  Outcome take(uchar* rows, qsizetype stride, int count) override {
    EXPECT_TRUE(started_);
    EXPECT_GE(count, 1);
    if (bandRows_ > 0) {
      EXPECT_LE(count, bandRows_);
    }
    // Checked before any copying, since next still points at the first row of this band.
    EXPECT_LE(next + count, picture.height());
    // The stride may be longer than four bytes a pixel but never shorter. Rows are found by stride
    // and copied by width, so padding never reaches the picture.
    EXPECT_GE(stride, qsizetype(picture.width()) * 4);
    // The second condition repeats the height check as a real bound: EXPECT_LE only records a
    // failure and goes on, and scanLine past the last row would let memcpy write outside the
    // picture.
    for (int r = 0; r < count && next < picture.height(); ++r, ++next) {
      auto* row = reinterpret_cast<const QRgb*>(rows + stride * r);
      // RGB32 rows must carry 255 in the alpha byte. A reader that left it at 0 could still look
      // right, because comparing RGB32 pictures ignores that byte.
      for (int x = 0; x < picture.width(); ++x) EXPECT_EQ(qAlpha(row[x]), 255) << "row " << next;
      std::memcpy(picture.scanLine(next), row, std::size_t(picture.width()) * 4);
    }
    return {};
  }

  QImage picture;
  // Rows received so far, which is also the index of the next one to fill. After a complete read
  // it equals the picture's height.
  int next = 0;

 private:
  int bandRows_ = 0;
  bool started_ = false;
};

struct Whole {
  Outcome outcome;
  QImage picture;
  bool severalPages = false;
};

// Gives the reference result. The buffer is opened anew on each call, so reading starts at the
// first byte.
Whole readWhole(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  Whole whole;
  TiffRead about;
  whole.outcome = readTiff(buffer, &whole.picture, &about);
  whole.severalPages = about.severalPages;
  return whole;
}

// Reads bytes in bands of bandRows and expects what the whole-page reader gives.
void expectAsWhole(const QByteArray& bytes, int bandRows) {
  // Both reads get the same bytes but a buffer each, because the first leaves its device's
  // position wherever it stopped.
  const Whole whole = readWhole(bytes);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  JoiningTarget target(bandRows);
  bool severalPages = false;
  const Outcome outcome = detail::readTiffRows(buffer, target, kTiffLimits, &severalPages, bandRows);
  // The full outcomes are compared, detail included. A failed ASSERT leaves only this function, so
  // a caller that loops over bands still tries the next one.
  ASSERT_EQ(outcome, whole.outcome);
  // After a failure the rows handed on depend on the band size, so pixels are compared only for
  // reads that succeed.
  if (!outcome.ok()) return;
  EXPECT_EQ(target.next, whole.picture.height()) << "rows handed on";
  EXPECT_EQ(target.picture, whole.picture);
  EXPECT_EQ(severalPages, whole.severalPages);
}

// Writes the kind into a temporary file and returns its bytes, or an empty array if writing fails.
// The directory goes away on return, so the bytes are taken while it still exists.
QByteArray kindBytes(const TiffKind& k, int pages = 1) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kind.tif"));
  if (!writeKind(k, path, pages)) return {};
  return test::fileBytes(path);
}

// With strips of 5 rows, bands of 2 split a strip and a band of 7 crosses from one strip into the
// next. The 0 leaves the size to the reader.
constexpr int kBands[] = {1, 2, 3, 7, 0};

// Strip heights and tile sides around the band sizes, and one strip for the whole page.
const TiffKind kLayouts[] = {
    {.name = "rgb8_strips_of_1", .rowsPerStrip = 1},
    {.name = "rgb8_lzw_strips_of_3", .compression = COMPRESSION_LZW, .rowsPerStrip = 3},
    {.name = "grey4_strips_of_5",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 4,
     .colours = 1,
     .rowsPerStrip = 5},
    {.name = "rgba16_deflate_one_strip",
     .bits = 16,
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .rowsPerStrip = kHeight},
    {.name = "grey1_one_strip",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 1,
     .colours = 1,
     .rowsPerStrip = kHeight},
    {.name = "palette4_lzw_one_strip",
     .photometric = PHOTOMETRIC_PALETTE,
     .bits = 4,
     .colours = 1,
     .compression = COMPRESSION_LZW,
     .rowsPerStrip = kHeight},
    {.name = "rgba8_planes_deflate_one_strip",
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .separate = true,
     .rowsPerStrip = kHeight},
    {.name = "cmyk8_strips_past_the_end",
     .photometric = PHOTOMETRIC_SEPARATED,
     .colours = 4,
     .rowsPerStrip = 64},
    {.name = "rgba8_planes_strips_of_2",
     .alpha = EXTRASAMPLE_ASSOCALPHA,
     .separate = true,
     .rowsPerStrip = 2},
    {.name = "rgb_jpeg_strips_of_8", .compression = COMPRESSION_JPEG, .lossy = true, .rowsPerStrip = 8},
    {.name = "grey16_tiles_of_32",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 16,
     .colours = 1,
     .tiled = true,
     .tileSide = 32},
    {.name = "rgb8_planes_tiled", .separate = true, .tiled = true},
    {.name = "palette8_bigtiff_big_endian_tiled",
     .photometric = PHOTOMETRIC_PALETTE,
     .colours = 1,
     .tiled = true,
     .mode = "w8b"},
};

struct RowsCase {
  TiffKind kind;
  int band = 0;  // 0: the reader's own
};

// GoogleTest finds this by the argument's type and prints it in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.kind.name << " in bands of " << c.band; }

// Pairs each kind, the shared ones and the layouts above, with each band size, so every pair
// becomes a test of its own.
std::vector<RowsCase> rowsCases() {
  std::vector<RowsCase> cases;
  std::vector<TiffKind> kinds(std::begin(kKinds), std::end(kKinds));
  kinds.insert(kinds.end(), std::begin(kLayouts), std::end(kLayouts));
  for (const TiffKind& kind : kinds)
    for (int band : kBands) cases.push_back({kind, band});
  return cases;
}

class TiffRows : public testing::TestWithParam<RowsCase> {};

TEST_P(TiffRows, GiveTheWholeReadersPixels) {
  const QByteArray bytes = kindBytes(GetParam().kind);
  // kindBytes answers a failed write with no bytes. Without this check both readers could refuse
  // the empty input alike, and the test would pass without having read a picture.
  ASSERT_FALSE(bytes.isEmpty());
  expectAsWhole(bytes, GetParam().band);
}

INSTANTIATE_TEST_SUITE_P(Generated, TiffRows, testing::ValuesIn(rowsCases()),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. The band is part of the name because each kind comes up once
                           // per band, as in rgb8_strips_of_1_band_3.
                           return std::string(info.param.kind.name) + "_band_" +
                                  std::to_string(info.param.band);
                         });

// YCbCr stored as is, two by two pixels to a block: libtiff puts its strips whole.
QByteArray subsampledYcbcr(int rowsPerStrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ycbcr.tif"));
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  // Blocks are two pixels wide, so an odd width rounds up and its last block reaches one pixel
  // past the edge.
  const int blocksAcross = (kWidth + 1) / 2;
  for (int y = 0, strip = 0; y < kHeight; y += rowsPerStrip, ++strip) {
    // The last strip may have fewer rows than the others, and an odd number of rows still needs a
    // full row of blocks: 6 rows make (6 + 1) / 2 = 3, and a single row left over makes (1 + 1) /
    // 2 = 1.
    const int blockRows = (std::min(rowsPerStrip, kHeight - y) + 1) / 2;
    std::vector<uint8_t> data;
    for (int b = 0; b < blockRows * blocksAcross; ++b) {
      // Each block is six bytes: four brightness samples, then one Cb and one Cr. Brightness stays
      // within 16 to 235, since the remainder is at most 219. The first block of the picture
      // starts 16, 66, 116, 166.
      for (int i = 0; i < 4; ++i) data.push_back(uint8_t(16 + (b * 7 + i * 50 + y) % 220));
      // Cb stays within 83 to 172, and Cr in the next line within 94 to 163, so neither wraps
      // around in a byte.
      data.push_back(uint8_t(128 + (b * 13) % 90 - 45));
      data.push_back(uint8_t(128 - (b * 5 + y) % 70 + 35));
    }
    // The raw call stores the bytes as they are, so the block layout built here is exactly what
    // the file holds.
    if (TIFFWriteRawStrip(tif, uint32_t(strip), data.data(), tmsize_t(data.size())) < 0) {
      TIFFClose(tif);
      return {};
    }
  }
  // The result is kept until after TIFFClose, because the file must be closed before its bytes are
  // read back.
  const bool ok = TIFFWriteDirectory(tif);
  TIFFClose(tif);
  return ok ? test::fileBytes(path) : QByteArray();
}

// Cut and damaged files, and every input the fuzzers kept.
std::vector<std::pair<std::string, QByteArray>> damagedFiles() {
  std::vector<std::pair<std::string, QByteArray>> files;
  const QByteArray raw = rawTiff(RawTiff());
  // Takes the last 16 * 12 = 192 bytes of the file as its pixel data. The three cuts below keep
  // 96, 32 and none of them.
  const qsizetype dataAt = raw.size() - 16 * 12;
  files.push_back({"cut_in_the_second_strip", raw.left(dataAt + 16 * 6)});
  files.push_back({"cut_in_the_first_strip", raw.left(dataAt + 16 * 2)});
  files.push_back({"cut_before_the_strips", raw.left(dataAt)});
  // A TIFF header holds 42 (0x2A) after the byte order mark; here it is 41. The length 8 is given
  // because the literal contains zero bytes, which would otherwise end it early.
  files.push_back({"no_magic_number", QByteArray("II\x29\0\x08\0\0\0", 8) + raw.mid(8)});
  // Leaves the header readable and moves only the place where the strips are said to be, so the
  // fault shows when pixels are fetched.
  RawTiff shifted;
  shifted.stripShift = 100000;
  files.push_back({"strips_past_the_end", rawTiff(shifted)});
  const TiffKind packed[] = {
      {.name = "deflate", .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 3},
      {.name = "lzw_tiled", .compression = COMPRESSION_LZW, .tiled = true},
  };
  for (const TiffKind& k : packed) {
    QByteArray bytes = kindBytes(k);
    // Bytes in the middle of the pixel data, which libtiff writes before its directory.
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 12; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    files.push_back({std::string("damaged_") + k.name, bytes});
  }
  // This file is whole. It is here for the severalPages flag, which must come out the same from
  // both readers.
  files.push_back({"three_pages", kindBytes({.name = "rgb8"}, 3)});
  // Strips of one block row, of three, and a single strip declared one row taller than the
  // picture.
  for (int rows : {2, 6, kHeight + 1}) {
    const QByteArray ycbcr = subsampledYcbcr(rows);
    // Shows that the uncut file reads well, so that whatever happens to its cut half comes from
    // the cut.
    EXPECT_EQ(readWhole(ycbcr).outcome, Outcome()) << "YCbCr in strips of " << rows;
    files.push_back({"ycbcr_subsampled_strips_of_" + std::to_string(rows), ycbcr});
    files.push_back({"ycbcr_subsampled_cut_" + std::to_string(rows), ycbcr.left(ycbcr.size() / 2)});
  }
  const QDir dir(QStringLiteral(PELORIN_FUZZ_REGRESSIONS_DIR "/tiff"));
  // Sorted by name, so the files come in the same order on every run.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    files.push_back({"fuzz_" + name.toStdString(), test::fileBytes(dir.filePath(name))});
  return files;
}

TEST(TiffRowsDamaged, GiveTheWholeReadersOutcomeAndPixels) {
  const auto files = damagedFiles();
  ASSERT_GT(files.size(), 8u);
  // Collects the whole reader's statuses, so that the last check can tell whether the set of files
  // still covers each kind of ending.
  std::set<Status> seen;
  for (const auto& [name, bytes] : files) {
    seen.insert(readWhole(bytes).outcome.status);
    for (int band : kBands) {
      // Names the file and band in any failure reported from inside expectAsWhole, whose own lines
      // are the same for all of them.
      SCOPED_TRACE(name + " band " + std::to_string(band));
      expectAsWhole(bytes, band);
    }
  }
  // The files reach every way a read ends.
  for (Status status : {Status::Ok, Status::Incomplete, Status::Truncated, Status::Corrupt})
    EXPECT_TRUE(seen.count(status)) << int(status);
}

// What the budget must know beside the rows: libtiff's strip or tile and a band's row of tiles.
TEST(TiffRowsLimits, TheProbeTellsWhatDecodingHoldsBesideTheRows) {
  // Bounds in bytes for header.decoderBytes. The lower one is what decoding must hold at the
  // least, the upper one leaves up to twice the strip or tile, or one more plane, and 64 bytes to
  // spare.
  struct Case {
    TiffKind kind;
    qint64 least;
    qint64 most;
  };
  // Bytes in one decoded row of 8-bit RGB. A strip of 3 rows therefore holds 3 * rgbRow, and
  // separate planes hold kWidth bytes a row each. For tiles of side 32, one tile is 32 * 32 * 3 =
  // 3072 bytes, and the row of tiles adds 32 rows of four-byte pixels.
  const qint64 rgbRow = qint64(kWidth) * 3;
  const Case cases[] = {
      {{.name = "strips_of_3", .rowsPerStrip = 3}, 3 * rgbRow, 2 * 3 * rgbRow + 64},
      {{.name = "one_strip", .rowsPerStrip = kHeight}, kHeight * rgbRow, 2 * kHeight * rgbRow + 64},
      {{.name = "planes", .separate = true, .rowsPerStrip = 4}, 3 * 4 * kWidth, 4 * 4 * kWidth + 64},
      {{.name = "tiles", .tiled = true, .tileSide = 32},
       32 * 32 * 3 + 32 * kWidth * 4,
       2 * 32 * 32 * 3 + 32 * kWidth * 4 + 64},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = kindBytes(c.kind);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TiffHeader header;
    // A failed probe ends the test here, since the header would have nothing to compare.
    ASSERT_EQ(probeTiff(buffer, &header), Outcome()) << c.kind.name;
    EXPECT_GE(header.decoderBytes, c.least) << c.kind.name;
    EXPECT_LE(header.decoderBytes, c.most) << c.kind.name;
  }
}

// Refuses and stops as told.
class RefusingTarget : public RowTarget {
 public:
  Outcome start(qint64 width, qint64 height) override {
    ++starts;
    // Noted before refusing, so a test can see the size that was announced even when start fails.
    size = {width, height};
    return refuseStart ? Outcome{Status::NoMemory, {}} : Outcome{};
  }
  Outcome take(uchar*, qsizetype, int count) override {
    // The band is counted before the decision, so rows includes the one that was answered with a
    // failure.
    rows += count;
    return rows >= stopAfter ? Outcome{Status::WriteFailed, {}} : Outcome{};
  }
  int starts = 0;
  SizeDetail size;
  bool refuseStart = false;
  int rows = 0;
  // Far more rows than these tests read, so a target does not stop unless a test lowers it.
  int stopAfter = 1 << 30;
};

TEST(TiffRowsLimits, RefuseBeforeRowsAndStopWhenTheTargetSays) {
  const QByteArray bytes = kindBytes({.name = "rgb8"});
  // Opens a new buffer for each read and asks for bands of 4 rows. The null pointer stands where
  // other calls pass the severalPages flag.
  auto read = [&](RefusingTarget& target, const RowLimits& limits) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return detail::readTiffRows(buffer, target, limits, nullptr, 4);
  };
  // Each entry is one short in a single limit: width, height, then pixels. The other two fit
  // exactly, so only the short one can cause the refusal.
  const RowLimits tight[] = {{kWidth - 1, kHeight, kWidth * kHeight},
                             {kWidth, kHeight - 1, kWidth * kHeight},
                             {kWidth, kHeight, kWidth * kHeight - 1}};
  for (const RowLimits& limits : tight) {
    RefusingTarget target;
    const Outcome outcome = read(target, limits);
    EXPECT_EQ(outcome.status, Status::TooLarge);
    EXPECT_EQ(outcome.detail, Detail(SizeDetail{kWidth, kHeight}));
    // The limits must be checked before start is called, so that a target never makes room for a
    // picture that will be refused.
    EXPECT_EQ(target.starts, 0);
  }
  // The limits are inclusive: a picture exactly as large as they allow gets as far as start.
  const RowLimits exact{kWidth, kHeight, kWidth * kHeight};
  RefusingTarget refusing;
  refusing.refuseStart = true;
  EXPECT_EQ(read(refusing, exact).status, Status::NoMemory);
  EXPECT_EQ(refusing.size, (SizeDetail{kWidth, kHeight}));
  EXPECT_EQ(refusing.rows, 0);
  RefusingTarget stopping;
  // Bands of 4 bring the count to 4 and then 8, where take fails. A third call would raise rows to
  // 12, so the count of 8 shows that reading stopped at once.
  stopping.stopAfter = 8;
  EXPECT_EQ(read(stopping, exact).status, Status::WriteFailed);
  EXPECT_EQ(stopping.rows, 8);
}

// Past the whole reader's pixel limit, within the caller's: the header alone decides, and the
// reader's own band of a 100,000-pixel-wide page is one strip of two rows.
TEST(TiffRowsLimits, TakeSidesPastTheWholeReadersLimit) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("wide.tif"));
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(tif, nullptr);
  // 300 million pixels, but at one bit each a row is only 100000 / 8 = 12500 bytes, and repeated
  // rows deflate well.
  constexpr uint32_t kWide = 100000, kTall = 3000;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kTall);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<uint8_t> row(kWide / 8);
  for (uint32_t y = 0; y < kTall; ++y) {
    // In every third row each byte is 0xF0: four white pixels, then four black ones, as a 1 bit is
    // white here. Pixel 0 is white and pixel 99999, the last bit of its byte, is black. The other
    // rows are black throughout.
    std::fill(row.begin(), row.end(), uint8_t(y % 3 == 0 ? 0xF0 : 0x00));
    ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
  }
  // Closing writes out the last strip and the directory, so it has to come before the bytes are
  // read.
  TIFFClose(tif);
  const QByteArray bytes = test::fileBytes(path);
  EXPECT_EQ(readWhole(bytes).outcome.status, Status::TooLarge);

  class Checking : public RowTarget {
   public:
    Outcome start(qint64, qint64) override { return {}; }
    Outcome take(uchar* rows, qsizetype stride, int count) override {
      // 3000 rows divide evenly by 2, so there is no shorter band at the end to allow for.
      EXPECT_EQ(count, 2);
      for (int r = 0; r < count; ++r, ++next) {
        const auto* p = reinterpret_cast<const QRgb*>(rows + stride * r);
        const QRgb ink = next % 3 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        EXPECT_EQ(p[0], ink) << next;
        EXPECT_EQ(p[kWide - 1], 0xFF000000u) << next;
      }
      return {};
    }
    uint32_t next = 0;
  } target;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // No band size is passed here, so the reader chooses, and the target checks the choice.
  EXPECT_EQ(readTiffRows(buffer, target, kTiffLimits).status, Status::Ok);
  EXPECT_EQ(target.next, kTall);
}

// The band writer against writeTiff: pictures of one strip and of several, the last one short, odd
// widths, black and white and colour.
struct Written {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  int width;
  int height;
  bool blackAndWhite;
};

// The 700 rows make strips of 290, 290 and 120, the 1100 rows strips of 511, 511 and 78. Widths
// 4099 and 9 leave 3 bits and 1 bit in the last byte of a row. Later tests pick entries by index,
// so keep the order: 0 must stay a colour picture.
const Written kWritten[] = {
    {"colour_three_strips", 301, 700, false},  // 290 rows a strip
    {"colour_one_strip", 37, 29, false},      {"colour_one_pixel", 1, 1, false},
    {"colour_three_wide", 3, 2000, false},    {"bilevel_three_strips", 4099, 1100, true},  // 511 rows a strip
    {"bilevel_nine_wide", 9, 5, true},        {"bilevel_one_pixel", 1, 1, true},
};

void PrintTo(const Written& w, std::ostream* os) { *os << w.name; }

// Colour pictures hold colours other than black and white from their first pixel on.
QImage writtenPicture(const Written& w) {
  QImage image(w.width, w.height, QImage::Format_RGB32);
  for (int y = 0; y < w.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Pixel (0, 0) is qRgb(40, 0, 0) in colour, so even the one-pixel picture is not black and
    // white. In the two-tone pattern it is black, and x = 3 in the same row gives 1 % 3, which is
    // white.
    for (int x = 0; x < w.width; ++x)
      row[x] = w.blackAndWhite ? ((x / 3 + y / 2) % 3 == 0 ? 0xFF000000u : 0xFFFFFFFFu)
                               : qRgb((x * 7 + y + 40) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF);
  }
  return image;
}

// The reference bytes. writeTiff is not told whether the picture is black and white, it has only
// the pixels to go by.
QByteArray wholeTiff(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_EQ(writeTiff(image, buffer), Outcome());
  return bytes;
}

// Feeds the picture in bands of bandRows from a buffer of its own, scribbled over after every call:
// the writer may read rows during the call only.
Outcome writeInBands(RowWriter& writer, const QImage& image, int bandRows) {
  // Twelve bytes of padding after each row, so a writer that took the rows as packed, or used the
  // picture's own stride, would produce other bytes.
  const qsizetype stride = image.bytesPerLine() + 12;
  std::vector<uchar> band(std::size_t(stride) * std::size_t(bandRows));
  for (int y = 0; y < image.height(); y += bandRows) {
    // The last band holds what is left: 700 rows in bands of 3 end with a single row. bandRows
    // must be at least 1, or the loop would not advance.
    const int count = std::min(bandRows, image.height() - y);
    for (int r = 0; r < count; ++r)
      std::memcpy(band.data() + stride * r, image.constScanLine(y + r), image.bytesPerLine());
    // The first failure is returned as it is, and finish is not called.
    if (Outcome written = writer.write(band.data(), stride, count); !written.ok()) return written;
    std::fill(band.begin(), band.end(), uchar(0x5A));
  }
  return writer.finish();
}

class TiffRowWriter : public testing::TestWithParam<std::tuple<Written, int, int>> {};

TEST_P(TiffRowWriter, WritesTheBytesOfWriteTiff) {
  const auto& [w, bandRows, threads] = GetParam();
  const QImage image = writtenPicture(w);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  // The band writer must know before the first row whether to store one bit a pixel, so the flag
  // is passed in. It has to agree with the pixels for the bytes to match writeTiff's.
  const auto writer = makeTiffRowWriter(buffer, w.width, w.height, w.blackAndWhite, threads);
  // A band of 0 stands for the whole picture in one call.
  ASSERT_EQ(writeInBands(*writer, image, bandRows > 0 ? bandRows : w.height), Outcome());
  const QByteArray whole = wholeTiff(image);
  ASSERT_EQ(bytes.size(), whole.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
  EXPECT_TRUE(bytes == whole);
}

INSTANTIATE_TEST_SUITE_P(Generated, TiffRowWriter,
                         testing::Combine(testing::ValuesIn(kWritten), testing::Values(1, 2, 3, 7, 290, 0),
                                          testing::Values(1, 4)),
                         [](const auto& info) {
                           // Seven pictures, six band sizes and two thread counts make 84 tests. A
                           // band of 290 ends exactly where the strips of the first picture do.
                           return std::string(std::get<0>(info.param).name) + "_band_" +
                                  std::to_string(std::get<1>(info.param)) + "_threads_" +
                                  std::to_string(std::get<2>(info.param));
                         });

TEST(TiffRowWriterFile, WritesTheSameBytesIntoAFile) {
  const Written w = kWritten[0];
  const QImage image = writtenPicture(w);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bands.tif"));
  {
    // The block closes the file before it is read back. The writer is declared after the file, so
    // it is destroyed while the file still exists.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto writer = makeTiffRowWriter(file, w.width, w.height, false, 0);
    ASSERT_EQ(writeInBands(*writer, image, 5), Outcome());
  }
  EXPECT_TRUE(test::fileBytes(path) == wholeTiff(image));
}

// A device that takes only so many bytes, as a full disk does.
class FullDevice : public QBuffer {
 public:
  explicit FullDevice(qint64 room) : room_(room) {}

 protected:
  qint64 writeData(const char* data, qint64 size) override {
    // A write that would pass the limit is refused whole: with room for 4000 bytes, 100 bytes at
    // position 3950 would end at 4050 and none are stored. The position counts, not the total
    // written, so going back to overwrite earlier bytes still works.
    if (pos() + size > room_) {
      setErrorString(QStringLiteral("full"));
      // Set along with the error string, as a failed system write would leave it. The test expects
      // Status::NoSpace from this device.
      errno = ENOSPC;
      return -1;
    }
    return QBuffer::writeData(data, size);
  }

 private:
  qint64 room_;
};

TEST(TiffRowWriterFailures, SayWhatWentWrongAndTakeNothingMore) {
  const Written w = kWritten[0];
  const QImage image = writtenPicture(w);
  const Outcome badPicture{Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}};
  {
    FullDevice device(4000);
    ASSERT_TRUE(device.open(QIODevice::ReadWrite));
    const auto writer = makeTiffRowWriter(device, w.width, w.height, false, 2);
    const Outcome outcome = writeInBands(*writer, image, 64);
    EXPECT_EQ(outcome.status, Status::NoSpace) << outcome;
    // Calling finish again must repeat the first failure with its detail, not report success or a
    // new error.
    EXPECT_EQ(writer->finish(), outcome) << "a failure stays";
  }
  // Announces one size and hands over another number of rows in a single call. It returns the
  // first failure, from write or from finish, so the checks do not depend on which of the two
  // refuses.
  auto withRows = [&](qint64 width, qint64 height, int rows) {
    QBuffer device;
    device.open(QIODevice::ReadWrite);
    const auto writer = makeTiffRowWriter(device, width, height, false, 1);
    const Outcome written = writer->write(image.constBits(), image.bytesPerLine(), rows);
    return written.ok() ? writer->finish() : written;
  };
  EXPECT_EQ(withRows(w.width, w.height, w.height), Outcome());
  EXPECT_EQ(withRows(w.width, w.height, w.height - 1), badPicture) << "too few rows";
  // The picture itself has all these rows, so the surplus row is readable memory and only the
  // announced height is exceeded.
  EXPECT_EQ(withRows(w.width, w.height - 1, w.height), badPicture) << "too many rows";
  EXPECT_EQ(withRows(0, w.height, 0), badPicture) << "no width";
  EXPECT_EQ(withRows(w.width, 0, 0), badPicture) << "no height";
}

// What the writer makes past 4 GB, tried on small pictures: BigTIFF that reads back as written.
TEST(TiffRowWriterFormat, BigTiffReadsBackAsWritten) {
  // Colour in several strips, black and white in several strips, and a black and white row that
  // does not fill its last byte.
  for (const Written& w : {kWritten[0], kWritten[4], kWritten[5]}) {
    SCOPED_TRACE(w.name);
    const QImage image = writtenPicture(w);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    const auto writer = detail::makeBigTiffRowWriter(buffer, w.width, w.height, w.blackAndWhite);
    ASSERT_EQ(writeInBands(*writer, image, 7), Outcome());
    // Little-endian byte order, then 43, the character '+', which marks BigTIFF where classic TIFF
    // has 42.
    EXPECT_TRUE(bytes.startsWith(QByteArray("II+\0", 4)));
    const Whole read = readWhole(bytes);
    ASSERT_EQ(read.outcome, Outcome());
    EXPECT_EQ(read.picture, image);
  }
}

// Classic TIFF for every picture the whole path takes, BigTIFF only where 4 GB could be passed.
TEST(TiffRowWriterFormat, BigTiffOnlyPastWhatClassicTiffCouldHold) {
  // Classic TIFF uses 32-bit offsets, so a file ends below 4,294,967,296 bytes. Three bytes a
  // pixel put 30000 by 45000 at 4.05 billion, under that, and 40000 by 40000 at 4.8 billion, over
  // it. At one bit a pixel, 200000 by 200000 takes 5 billion.
  EXPECT_FALSE(detail::tiffNeedsBigTiff(16384, 16384, false, true));
  EXPECT_FALSE(detail::tiffNeedsBigTiff(1, kMaxPixels, false, true));
  EXPECT_FALSE(detail::tiffNeedsBigTiff(100000, 100000, true, false));  // 1.25 GB of samples
  EXPECT_FALSE(detail::tiffNeedsBigTiff(30000, 45000, false, false));   // 4.05 GB, and room to spare
  EXPECT_TRUE(detail::tiffNeedsBigTiff(40000, 40000, false, false));
  EXPECT_TRUE(detail::tiffNeedsBigTiff(200000, 200000, true, false));
  EXPECT_TRUE(detail::tiffNeedsBigTiff(0xFFFFFFFF, 2, false, false));
}

}  // namespace
}  // namespace pelorin::codec
