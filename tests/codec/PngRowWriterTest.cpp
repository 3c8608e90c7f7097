// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "codec/PngBands.h"
#include "codec/PngReader.h"
#include "codec/PngRowWriter.h"
#include "codec/PngRows.h"
#include "codec/PngWriter.h"
#include "fixtures/TestPictures.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using namespace pelorin::codec;

namespace {

// The picture's rows a little apart, with bytes between them that the writer must not take.
struct PaddedRows {
  // Each row is followed by 20 bytes, five pixels' worth, of 0x5A. A writer that took width * 4
  // for the step between rows, or read past the width, would put them into the file and fail the
  // byte comparison.
  explicit PaddedRows(const QImage& image) : stride(qsizetype(image.width()) * 4 + 20) {
    bytes.assign(std::size_t(stride) * std::size_t(image.height()), 0x5A);
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(row(y), image.constScanLine(y), std::size_t(image.width()) * 4);
  }
  uchar* row(int y) { return bytes.data() + std::size_t(y) * std::size_t(stride); }
  qsizetype stride;
  std::vector<uchar> bytes;
};

// The rows written through a band writer `band` rows at a time, and what write and finish said.
struct Streamed {
  QByteArray bytes;
  Outcome outcome;
};

// Drives the writer in the order it needs: write for consecutive bands from the top, then finish,
// and nothing more after the first outcome that is not ok. The outcome returned is therefore that
// first failure, or finish's own. The layout comes from the same picture, so here it fits.
Streamed streamed(const QImage& image, PngCompression compression, int band, int threads,
                  const detail::PngBandSizes& sizes, QIODevice* device = nullptr) {
  Streamed out;
  QBuffer buffer(&out.bytes);
  buffer.open(QIODevice::WriteOnly);
  QIODevice& target = device ? *device : buffer;
  PaddedRows rows(image);
  const std::unique_ptr<RowWriter> writer = detail::makePngRowWriter(
      target, image.width(), image.height(), choosePngLayout(image), compression, threads, sizes);
  if (!writer) {
    out.outcome = {Status::BadSettings, {}};
    return out;
  }
  // The last band is cut to the rows that are left: 23 rows in bands of 7 go out as 7, 7, 7 and 2.
  for (int y = 0; y < image.height() && out.outcome.ok(); y += band)
    out.outcome = writer->write(rows.row(y), rows.stride, std::min(band, image.height() - y));
  if (out.outcome.ok()) out.outcome = writer->finish();
  return out;
}

// The other side of each comparison: the picture goes to writePng in one call. Band and chunk
// sizes must be those given to streamed, or the two files could be cut into chunks differently.
Streamed whole(const QImage& image, PngCompression compression, int threads,
               const detail::PngBandSizes& sizes, QIODevice* device = nullptr) {
  Streamed out;
  QBuffer buffer(&out.bytes);
  buffer.open(QIODevice::WriteOnly);
  out.outcome = detail::writePng(image, compression, device ? *device : buffer, threads, sizes);
  return out;
}

// Runs of one colour of every length from 1 to 19, through the colours in turn, so that runs start
// and end at every place in a packed byte.
QImage stripes(const std::vector<QRgb>& colours, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // The first pixel already brings left to 0, so the picture opens with two pixels of the second
  // colour. Lengths then go 2, 3 and on to 19, and back to 1.
  int run = 1, left = 1;
  std::size_t colour = 0;
  // Neither run nor left is reset at a row's end, so a run goes on into the next row and the rows
  // begin at different points of the pattern.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (--left == 0) {
        run = run % 19 + 1;
        left = run;
        colour = (colour + 1) % colours.size();
      }
      image.setPixel(x, y, colours[colour]);
    }
  return image;
}

// Tiny bands and chunks: even a small picture crosses many band and chunk edges, and a window wider
// than several bands.
constexpr detail::PngBandSizes kTiny{.bandBytes = 64, .chunkBytes = 50};

// Kind and depth are the layout that choosePngLayout is expected to find, so a case cannot drift
// to another packing than it was made for. The picture is a function, so it is built when its test
// runs and not when the tests are registered.
struct PictureCase {
  const char* name;
  std::function<QImage()> picture;
  PngLayout::Kind kind;
  int depth;
  detail::PngBandSizes sizes = kTiny;
};

struct StreamCase {
  PictureCase picture;
  PngCompression compression;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.picture.name << " " << int(c.compression); }

class PngRowWriterTest : public testing::TestWithParam<StreamCase> {};

// The file of rows written in bands of any size, on one thread or all, is writePng's byte for byte.
TEST_P(PngRowWriterTest, FileIsTheWholePicturesByteForByte) {
  const StreamCase& c = GetParam();
  const QImage image = c.picture.picture();
  const PngLayout layout = choosePngLayout(image);
  ASSERT_EQ(layout.kind, c.picture.kind);
  ASSERT_EQ(layout.bitDepth, c.picture.depth);
  const Streamed expected = whole(image, c.compression, 1, c.picture.sizes);
  ASSERT_TRUE(expected.outcome.ok()) << test::describe(expected.outcome.detail);
  // Both paths pack rows alike: libpng must find the very pixels in the file.
  QBuffer file;
  file.setData(expected.bytes);
  file.open(QIODevice::ReadOnly);
  QImage decoded;
  ASSERT_EQ(detail::readPngWithLibpng(file, &decoded).status, Status::Ok);
  ASSERT_TRUE(test::opaqueRgb(decoded) == test::opaqueRgb(image));
  for (int threads : {1, 0})
    for (int band : {1, 2, 3, 7, 11, image.height()}) {
      SCOPED_TRACE(testing::Message() << band << " rows a band on " << threads << " threads");
      const Streamed got = streamed(image, c.compression, band, threads, c.picture.sizes);
      ASSERT_TRUE(got.outcome.ok()) << test::describe(got.outcome.detail);
      ASSERT_EQ(got.bytes.size(), expected.bytes.size());
      EXPECT_TRUE(got.bytes == expected.bytes);
    }
}

// In the cases of under 8 bits the widths are odd, so rows end inside a byte: 61 pixels of 1 bit
// fill 7 bytes and 5 bits, 13 of 2 bits fill 3 bytes and 2 bits, 7 of 4 bits fill 3 bytes and 4
// bits.
const PictureCase kPictures[] = {
    {"mask_61_wide", [] { return test::maskPicture(61, 23); }, PngLayout::Kind::Grey, 1},
    {"mask_1_wide",
     [] {
       return test::pictureOf(test::greys({0, 255, 255}), 1, 19);
     },
     PngLayout::Kind::Grey, 1},
    {"grey_2_bits_13_wide",
     [] {
       return test::pictureOf(test::greys({0, 85, 170, 255, 85}), 13, 17);
     },
     PngLayout::Kind::Grey, 2},
    {"grey_4_bits_7_wide",
     [] {
       // With 4 bits the levels are 255 / 15 = 17 apart, and all sixteen occur.
       return test::pictureOf(
           test::greys({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}), 7, 21);
     },
     PngLayout::Kind::Grey, 4},
    {"grey_8_bits",
     [] {
       std::vector<QRgb> all;
       // Steps of 3 give 86 greys, and values such as 3 that are no multiple of 17 need the full 8
       // bits.
       for (int v = 0; v < 256; v += 3) all.push_back(qRgb(v, v, v));
       return test::pictureOf(all, 37, 19);
     },
     PngLayout::Kind::Grey, 8},
    {"palette_1_bit",
     [] {
       return test::pictureOf({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(4, 5, 6)}, 9, 15);
     },
     PngLayout::Kind::Palette, 1},
    {"palette_2_bits_11_wide", [] { return test::pictureOf(test::distinctColours(3), 11, 9); },
     PngLayout::Kind::Palette, 2},
    {"palette_4_bits_45_wide", [] { return test::flatPicture(45, 31); }, PngLayout::Kind::Palette, 4},
    {"grey_2_bits_stripes",
     [] {
       return stripes(test::greys({0, 85, 170, 255}), 37, 13);
     },
     PngLayout::Kind::Grey, 2},
    {"grey_4_bits_stripes",
     [] {
       return stripes(test::greys({0, 17, 34, 51, 68, 255}), 43, 11);
     },
     PngLayout::Kind::Grey, 4},
    {"palette_1_bit_stripes", [] { return stripes(test::distinctColours(2), 53, 12); },
     PngLayout::Kind::Palette, 1},
    {"palette_2_bits_stripes", [] { return stripes(test::distinctColours(3), 29, 14); },
     PngLayout::Kind::Palette, 2},
    {"palette_4_bits_stripes", [] { return stripes(test::distinctColours(9), 31, 13); },
     PngLayout::Kind::Palette, 4},
    {"palette_8_bits_stripes", [] { return stripes(test::distinctColours(40), 33, 9); },
     PngLayout::Kind::Palette, 8},
    {"palette_8_bits", [] { return test::pictureOf(test::distinctColours(200), 29, 23); },
     PngLayout::Kind::Palette, 8},
    {"rgb_photo", [] { return test::photoLikePicture(41, 29); }, PngLayout::Kind::Rgb, 8},
    // Rows so long that the window holds only a few of them.
    {"rgb_wide_photo", [] { return test::photoLikePicture(3000, 16); }, PngLayout::Kind::Rgb, 8,
     detail::PngBandSizes{.bandBytes = 20000, .chunkBytes = 5000}},
    // The sizes of every file: three bands, two chunks.
    {"rgb_photo_usual_sizes", [] { return test::photoLikePicture(512, 1500); }, PngLayout::Kind::Rgb, 8,
     detail::PngBandSizes{}},
};

std::vector<StreamCase> streamCases() {
  // Smallest is left out because the row writer does not offer it: the factory returns null for
  // it.
  std::vector<StreamCase> cases;
  for (const PictureCase& p : kPictures)
    for (PngCompression compression : {PngCompression::Normal, PngCompression::Fast})
      cases.push_back({p, compression});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngRowWriterTest, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.picture.name) +
                                  (info.param.compression == PngCompression::Fast ? "_fast" : "_normal");
                         });

// A device that takes `room` bytes and then fails: with the disk full, or by taking fewer bytes
// than asked with no reason from the system.
class FailingDevice : public QIODevice {
 public:
  FailingDevice(qint64 room, bool diskFull) : room_(room), diskFull_(diskFull) { open(QIODevice::WriteOnly); }
  qint64 taken() const { return taken_; }
  int calls() const { return calls_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // With room 100 and 64 bytes taken, a write of 50 takes 36 and fails: it returns -1 with errno
  // ENOSPC when the disk is to be full, or else the short count 36. After that nothing more fits,
  // so later non-empty writes take 0.
  qint64 writeData(const char*, qint64 size) override {
    ++calls_;
    const qint64 part = std::min(size, room_ - taken_);
    taken_ += part;
    if (part == size) return size;
    setErrorString(QStringLiteral("the device is full"));
    if (!diskFull_) return part;
    // Set last, after setErrorString, since any call in between could change errno before the
    // writer reads it.
    errno = ENOSPC;
    return -1;
  }

 private:
  qint64 room_;
  bool diskFull_;
  qint64 taken_ = 0;
  int calls_ = 0;
};

// A device that fails anywhere in the file gives the outcome writePng gives, and the writer then
// stops: later calls give the same outcome and write nothing more.
TEST(PngRowWriterFailureTest, DeviceThatFailsGivesTheWholePathsOutcome) {
  const QImage image = test::photoLikePicture(41, 29);
  // The true file size places the failures below: size - 13 is one byte short of the end chunk,
  // size - 1 is one byte short of the whole file, and 20 falls inside the IHDR.
  const qsizetype size = whole(image, PngCompression::Normal, 1, kTiny).bytes.size();
  for (bool diskFull : {true, false})
    for (qint64 room : {qint64(0), qint64(5), qint64(20), qint64(40), qint64(size / 2), qint64(size - 13),
                        qint64(size - 1)}) {
      SCOPED_TRACE(testing::Message() << room << " bytes of room, disk full " << diskFull);
      FailingDevice forWhole(room, diskFull);
      const Outcome expected = whole(image, PngCompression::Normal, 1, kTiny, &forWhole).outcome;
      ASSERT_FALSE(expected.ok());
      FailingDevice forRows(room, diskFull);
      const Outcome got = streamed(image, PngCompression::Normal, 3, 0, kTiny, &forRows).outcome;
      EXPECT_EQ(got, expected) << test::describe(got.detail) << " / " << test::describe(expected.detail);
      EXPECT_EQ(got.status, diskFull ? Status::NoSpace : Status::WriteFailed);
    }
  // Small chunks go out while rows still come: the failure is write()'s, before the last row.
  FailingDevice device(100, true);
  PaddedRows rows(image);
  const auto writer = detail::makePngRowWriter(device, image.width(), image.height(), choosePngLayout(image),
                                               PngCompression::Fast, 1, kTiny);
  Outcome first;
  int y = 0;
  // The loop stops one row early, so a failure seen after it must have come from a write before
  // the last row, and y names the next row for the repeated call.
  for (; y < image.height() - 1 && first.ok(); ++y) first = writer->write(rows.row(y), rows.stride, 1);
  ASSERT_EQ(first.status, Status::NoSpace);
  const int calls = device.calls();
  EXPECT_EQ(writer->write(rows.row(y), rows.stride, 1), first);
  EXPECT_EQ(writer->finish(), first);
  // The same outcome alone could come from trying again; the unchanged count shows the device was
  // not asked.
  EXPECT_EQ(device.calls(), calls);
}

// What the writer is given wrongly is said by write and finish, never taken silently.
TEST(PngRowWriterFailureTest, WrongRowsAndSettingsAreRefused) {
  const QImage image = test::flatPicture(20, 10);
  const PngLayout layout = choosePngLayout(image);
  PaddedRows rows(image);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // For Smallest there is no writer at all, so callers must check for null. The wrong settings
  // below give a writer that refuses instead.
  EXPECT_EQ(makePngRowWriter(buffer, 20, 10, layout, PngCompression::Smallest, 0), nullptr);

  struct Case {
    const char* name;
    qint64 width, height;
    PngLayout layout;
    PngCompression compression;
    Outcome expected;
  };
  // The first two expectations come from writePng itself, so both paths must refuse with the same
  // detail. A palette of 1 bit can index 2 colours and is given 3; a width of 2^31 is one more
  // than 0x7FFFFFFF.
  const Case cases[] = {
      {"no rows", 20, 0, layout, PngCompression::Normal, writePng(QImage(), PngCompression::Normal, buffer)},
      {"choice out of range", 20, 10, layout, PngCompression(7), writePng(image, PngCompression(7), buffer)},
      {"RGBA",
       20,
       10,
       {PngLayout::Kind::Rgba, 8, {}},
       PngCompression::Fast,
       {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}}},
      {"grey of 16 bits",
       20,
       10,
       {PngLayout::Kind::Grey, 16, {}},
       PngCompression::Fast,
       {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}}},
      {"palette too long for its depth",
       20,
       10,
       {PngLayout::Kind::Palette, 1, {1, 2, 3}},
       PngCompression::Fast,
       {Status::BadSettings, SettingDetail{.of = SettingDetail::Of::Picture}}},
      {"wider than PNG",
       qint64(1) << 31,
       10,
       layout,
       PngCompression::Fast,
       {Status::TooLargeForFormat,
        LimitDetail{
            .of = LimitDetail::Of::RowPixels, .value = 0x7FFFFFFF, .width = qint64(1) << 31, .height = 10}}},
  };
  ASSERT_EQ(cases[0].expected.status, Status::BadSettings);
  ASSERT_EQ(cases[1].expected.status, Status::BadSettings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bytes.clear();
    // Clearing the array does not move the buffer, which would otherwise write at its old
    // position.
    buffer.seek(0);
    auto writer = makePngRowWriter(buffer, c.width, c.height, c.layout, c.compression, 0);
    ASSERT_NE(writer, nullptr);
    // Without rows, finish is the first call. The row passed has only 20 pixels, so the case of
    // 2^31 must be refused before its pixels are read.
    EXPECT_EQ(c.height > 0 ? writer->write(rows.row(0), rows.stride, 1) : writer->finish(), c.expected);
    EXPECT_EQ(writer->finish(), c.expected);
    EXPECT_TRUE(bytes.isEmpty());
  }

  // A layout found on another picture (the file changed after its survey) is never written wrongly.
  struct Mismatch {
    const char* name;
    PngLayout layout;
    QRgb stray;
  };
  const Mismatch mismatches[] = {
      {"colour not in the palette", layout, qRgb(1, 2, 3)},
      {"colour in black and white", blackAndWhitePngLayout(), qRgb(255, 0, 0)},
      {"grey between black and white", blackAndWhitePngLayout(), qRgb(128, 128, 128)},
      {"grey between the levels of 2 bits", {PngLayout::Kind::Grey, 2, {}}, qRgb(100, 100, 100)},
      {"grey not in a grey palette",
       {PngLayout::Kind::Palette, 2, {qRgb(0, 0, 0), qRgb(9, 9, 9)}},
       qRgb(10, 10, 10)},
  };
  // In 23 columns, five groups of four cover 0 to 19: column 13 lies in 12 to 15, column 22 among
  // the three left over.
  for (const Mismatch& m : mismatches)
    for (int column : {13, 22}) {  // among four pixels looked at together, and among the last few
      SCOPED_TRACE(testing::Message() << m.name << " in column " << column);
      // The ground is a colour the layout can hold, so the stray pixel is the only reason to
      // refuse; the alpha bits are set whatever the palette entry holds.
      const QRgb ground =
          m.layout.kind == PngLayout::Kind::Palette ? m.layout.palette.at(0) | 0xFF000000u : qRgb(0, 0, 0);
      QImage picture = test::pictureOf(std::vector<QRgb>(1, ground), 23, 10);
      picture.setPixel(column, 6, m.stray);
      PaddedRows strayRows(picture);
      auto writer = makePngRowWriter(buffer, 23, 10, m.layout, PngCompression::Fast, 0);
      // Rows 0 to 5 fit the layout. The stray is in row 6, the first of the next four, so that
      // write itself has to refuse and finish has to repeat its outcome.
      EXPECT_TRUE(writer->write(strayRows.row(0), strayRows.stride, 6).ok());
      const Outcome refused = writer->write(strayRows.row(6), strayRows.stride, 4);
      EXPECT_EQ(refused.status, Status::WriteFailed);
      EXPECT_EQ(writer->finish(), refused);
    }

  // Nine rows are taken and one is left, so a band of two is one too many; and with only nine of
  // ten given, finish fails.
  auto tooMany = makePngRowWriter(buffer, 20, 10, layout, PngCompression::Fast, 0);
  EXPECT_TRUE(tooMany->write(rows.row(0), rows.stride, 9).ok());
  EXPECT_EQ(tooMany->write(rows.row(0), rows.stride, 2).status, Status::WriteFailed);
  auto tooFew = makePngRowWriter(buffer, 20, 10, layout, PngCompression::Fast, 0);
  EXPECT_TRUE(tooFew->write(rows.row(0), rows.stride, 9).ok());
  EXPECT_EQ(tooFew->finish().status, Status::WriteFailed);
}

}  // namespace
