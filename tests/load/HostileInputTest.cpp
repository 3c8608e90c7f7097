// SPDX-License-Identifier: MIT
// Hostile and unusual inputs made by the test itself: GIF frames cut short or oversized, 16-bit BMP
// channels, sparse giants, and file names whose bytes are not UTF-8. Each has its one outcome.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <vector>

#include "codec/FileAccess.h"
#include "core/OverWhite.h"
#include "fixtures/TestPictures.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"
#include "save/PictureWriter.h"
#include "support/LoadFixtures.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using codec::Status;
using test::kTestData;

namespace {

// Output callback for giflib: UserData is the QByteArray given to EGifOpen, and returning the full
// length tells the encoder that the write succeeded.
int toBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// By default the frame fills a 4 x 3 screen. A negative transparent writes no graphics control
// block, and index must return 0 to 3, the entries of the four-colour map.
struct GifLayout {
  int screenWidth = 4;
  int screenHeight = 3;
  int left = 0, top = 0;
  int width = 4, height = 3;
  bool interlace = false;
  int transparent = -1;
  int background = 0;
  // The index at x, y of the frame.
  std::function<int(int, int)> index = [](int x, int y) { return (x + 2 * y) % 4; };
};

// A GIF made by giflib's encoder, with a four-colour global map.
QByteArray makeGif(const GifLayout& layout) {
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, toBytes, &error);
  EXPECT_NE(gif, nullptr);
  // Selects GIF89a, the version that defines the graphics control block written below.
  EGifSetGifVersion(gif, true);
  const GifColorType colours[4] = {{200, 0, 0}, {0, 150, 0}, {0, 0, 100}, {30, 60, 90}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EXPECT_EQ(EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 2, layout.background, map),
            GIF_OK);
  if (layout.transparent >= 0) {
    // The first byte sets the transparency flag, the next two are a zero delay, and the last is
    // the transparent index. The block applies to the image that follows, so it must go before the
    // descriptor.
    const GifByteType control[4] = {1, 0, 0, GifByteType(layout.transparent)};
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
  }
  EXPECT_EQ(
      EGifPutImageDesc(gif, layout.left, layout.top, layout.width, layout.height, layout.interlace, nullptr),
      GIF_OK);
  std::vector<GifPixelType> line(std::size_t(layout.width));
  // Interlaced rows go in their pass order.
  std::vector<int> order;
  if (layout.interlace) {
    // Each pair is a pass's first row and its step. For 19 rows the order is 0, 8, 16, then 4, 12,
    // then 2, 6, 10, 14, 18, then the odd rows: 3 + 2 + 5 + 9 = 19, each row once.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < layout.height; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < layout.height; ++y) order.push_back(y);
  }
  for (const int y : order) {
    // The index is asked for the row's real y, not its place in the file, so a layout paints the
    // same picture interlaced or not.
    for (int x = 0; x < layout.width; ++x) line[std::size_t(x)] = GifPixelType(layout.index(x, y));
    EXPECT_EQ(EGifPutLine(gif, line.data(), layout.width), GIF_OK);
  }
  // Closing writes the trailer and frees gif, so bytes is complete only after this. The encoder
  // keeps its own copy of the map, which leaves this one to be freed here.
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  return bytes;
}

PictureRead readBytes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readPicture(buffer);
}

// The reference picture: Qt's own GIF reader, flattened over white so that transparent pixels
// compare with the opaque ones from readPicture.
QImage qtFlattened(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  return flattenOverWhite(reader.read());
}

// Offset of the first image descriptor in a file made by makeGif (no local map).
qsizetype frameDescriptor(const QByteArray& gif) { return gif.indexOf('\x2C', 13 + 12); }

// Each layout must match Qt pixel for pixel. The interlaced case has 19 rows so that every pass
// has some, and the last case places a 4 x 3 frame at 1, 1 on a 3 x 2 screen, so part of it falls
// outside.
TEST(GifReading, FramesAsQtPaintsThemWhenWhole) {
  const struct {
    const char* name;
    GifLayout layout;
  } cases[] = {
      {"plain", {}},
      {"interlaced", {.screenWidth = 5, .screenHeight = 19, .width = 5, .height = 19, .interlace = true}},
      {"transparent", {.transparent = 1}},
      {"small frame on background",
       {.screenWidth = 9, .screenHeight = 7, .left = 2, .top = 3, .background = 3}},
      {"small frame, transparency",
       {.screenWidth = 9, .screenHeight = 7, .left = 2, .top = 1, .transparent = 2}},
      {"frame past the screen", {.screenWidth = 3, .screenHeight = 2, .left = 1, .top = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray gif = makeGif(c.layout);
    const PictureRead read = readBytes(gif);
    ASSERT_EQ(read.outcome.status, Status::Ok);
    EXPECT_EQ(read.picture, qtFlattened(gif));
  }
}

// The amount of data decides the outcome: at least one whole row gives Incomplete with a picture,
// a frame with less than a row gives NoPictureData, and a file that ends before any frame is
// Corrupt.
TEST(GifReading, AFrameWhoseDataEndsEarlyIsIncomplete) {
  GifLayout layout{.screenWidth = 6, .screenHeight = 4, .width = 6, .height = 4};
  const QByteArray whole = makeGif(layout);
  // The descriptor takes 10 bytes and the LZW code size one more, so data is the offset of the
  // first block's length byte.
  const qsizetype data = frameDescriptor(whole) + 10 + 1;  // after the code size
  const int dataBytes = std::uint8_t(whole[data]);
  ASSERT_GE(dataBytes, 6);
  // The descriptor now claims twice the rows the LZW data holds: its end code comes early.
  QByteArray claimsMore = whole;
  // Offset 8 is the screen height, after the 6-byte signature and the width. The frame height is
  // at 7 in its descriptor, after the separator, left, top and width. Both must grow, or the added
  // rows would lie off the screen.
  qToLittleEndian<quint16>(8, claimsMore.data() + 8);
  qToLittleEndian<quint16>(8, claimsMore.data() + frameDescriptor(whole) + 7);
  // The data's block end comes before the LZW end code, past the first rows.
  QByteArray blockEndsEarly = whole;
  // The length byte drops by two and a zero length follows the bytes that remain. With 10 data
  // bytes, the length becomes 8 and the block end goes in at data + 9, ahead of the two bytes left
  // over.
  blockEndsEarly[data] = char(dataBytes - 2);
  blockEndsEarly.insert(data + 1 + dataBytes - 2, '\0');
  // The same within the first row.
  QByteArray blockEndsInTheFirstRow = whole;
  // One data byte is 8 bits and codes start at 3 bits for four colours, so it holds the clear code
  // and one pixel, short of the six in a row.
  blockEndsInTheFirstRow[data] = 1;
  blockEndsInTheFirstRow.insert(data + 2, '\0');
  // Data of many blocks, which giflib reads one by one.
  const QByteArray noisy =
      makeGif({.screenWidth = 64, .screenHeight = 64, .width = 64, .height = 64, .index = [](int x, int y) {
                 // Unsigned arithmetic wraps without overflow, and the shift leaves at most 25
                 // bits, so the int is not negative and % 4 stays within the colour map. The
                 // scattered values compress poorly, which keeps the file long.
                 return int((x * 2654435761u ^ y * 40503u) >> 7) % 4;
               }});
  // A block holds at most 255 bytes after its length byte, so a file of this size has several and
  // the cut at half falls among them.
  ASSERT_GT(noisy.size(), 2 * 256);
  QByteArray noData = whole.left(data);
  // The length is given because a plain literal would end at its zero byte. These two bytes are an
  // empty block list and the trailer.
  noData += QByteArray("\0;", 2);
  const struct {
    const char* name;
    QByteArray bytes;
    Status status;
  } cases[] = {
      {"whole", whole, Status::Ok},
      {"claims more rows", claimsMore, Status::Incomplete},
      {"block end early", blockEndsEarly, Status::Incomplete},
      {"cut in the data", noisy.left(noisy.size() / 2), Status::Incomplete},
      {"block end in the first row", blockEndsInTheFirstRow, Status::NoPictureData},
      {"cut in the first row", whole.left(data + 2), Status::NoPictureData},
      {"no data at all", noData, Status::NoPictureData},
      {"cut before the frame", whole.left(frameDescriptor(whole)), Status::Corrupt},
      {"screen only", whole.left(13), Status::Corrupt},
      {"no frame", whole.left(frameDescriptor(whole)) + ';', Status::Corrupt},
  };
  const QImage full = readBytes(whole).picture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = readBytes(c.bytes);
    EXPECT_EQ(read.outcome.status, c.status) << test::describe(read.outcome.detail);
    // Incomplete counts as ok() here and carries a picture; NoPictureData and Corrupt carry none.
    EXPECT_EQ(read.outcome.ok(), !read.picture.isNull());
  }
  // The picture keeps the claimed 6 x 8 size although only four rows had data.
  const QImage partial = readBytes(claimsMore).picture;
  ASSERT_EQ(partial.size(), QSize(6, 8));
  EXPECT_EQ(partial.copy(0, 0, 6, 4), full) << "the rows that were there";
  EXPECT_EQ(partial.pixel(0, 7), qRgb(0, 0, 0)) << "the rest as the screen was painted";
}

TEST(GifReading, SizesAtAndOverTheLimit) {
  // Writes sizes into a small valid GIF: the screen's at offsets 6 and 8, the frame's at 5 and 7
  // in its descriptor. The pixel data stays that of 4 x 3, so a refusal has to come from the
  // claimed sizes.
  const auto claiming = [](int sw, int sh, int fw, int fh) {
    QByteArray gif = makeGif({});
    qToLittleEndian<quint16>(quint16(sw), gif.data() + 6);
    qToLittleEndian<quint16>(quint16(sh), gif.data() + 8);
    qToLittleEndian<quint16>(quint16(fw), gif.data() + frameDescriptor(gif) + 5);
    qToLittleEndian<quint16>(quint16(fh), gif.data() + frameDescriptor(gif) + 7);
    return gif;
  };
  EXPECT_EQ(readBytes(claiming(65535, 65535, 4, 3)).outcome.status, Status::TooLarge);
  // One row over: 16384 * 16384 is 268435456 pixels, and this claims 16384 more.
  EXPECT_EQ(readBytes(claiming(16384, 16385, 4, 3)).outcome.status, Status::TooLarge);
  // The screen is only 8 x 8 here, so the frame's size must be checked apart from it.
  EXPECT_EQ(readBytes(claiming(8, 8, 65535, 65535)).outcome.status, Status::TooLarge) << "the frame alone";
  EXPECT_EQ(readBytes(claiming(0, 3, 4, 3)).outcome.status, Status::Corrupt);

  // Exactly the limit loads, as a whole frame of one colour.
  const QByteArray largest = makeGif(
      {.screenWidth = 16384, .screenHeight = 16384, .width = 16384, .height = 16384, .index = [](int, int) {
         return 1;
       }});
  // At four bytes a pixel this picture takes 1 GiB, so the test needs a machine with that much to
  // spare.
  const PictureRead read = readBytes(largest);
  ASSERT_EQ(read.outcome.status, Status::Ok) << test::describe(read.outcome.detail);
  EXPECT_EQ(read.picture.size(), QSize(16384, 16384));
  // The last pixel has map entry 1, which shows that the data was decoded to the end.
  EXPECT_EQ(read.picture.pixel(16383, 16383), qRgb(0, 150, 0));
}

// A 16-bit BMP of one row: header size, compression, masks, the pixels.
// A 16- or 32-bit BMP of one row of these pixels (each row r adds r to every pixel).
QByteArray bmpDirect(int bits, int headerSize, quint32 compression, std::vector<quint32> masks,
                     std::vector<quint32> pixels, bool topDown = false, int rows = 1) {
  const int width = int(pixels.size());
  // Rows are padded to four bytes: three 16-bit pixels are 48 bits, (48 + 31) / 32 is 2, so the
  // stride is 8.
  const int stride = (width * bits + 31) / 32 * 4;
  // A 40-byte header has no room for masks, so they follow it and push the pixels back: three
  // masks give 14 + 40 + 12 = 66. A 124-byte header holds them inside.
  const bool masksAfter = compression != 0 && headerSize == 40;
  const int offBits = 14 + headerSize + (masksAfter ? 4 * int(masks.size()) : 0);
  QByteArray b(offBits + stride * rows, '\0');
  char* d = b.data();
  d[0] = 'B', d[1] = 'M';
  qToLittleEndian<quint32>(quint32(b.size()), d + 2);
  qToLittleEndian<quint32>(quint32(offBits), d + 10);
  qToLittleEndian<quint32>(quint32(headerSize), d + 14);
  qToLittleEndian<qint32>(width, d + 18);
  // A negative height marks rows stored from the top down.
  qToLittleEndian<qint32>(topDown ? -rows : rows, d + 22);
  qToLittleEndian<quint16>(1, d + 26);
  qToLittleEndian<quint16>(quint16(bits), d + 28);
  qToLittleEndian<quint32>(compression, d + 30);
  // Offset 54 serves both headers: it is just behind a 40-byte one and is the mask field of a
  // 124-byte one. Pass no masks with compression 0 and a 40-byte header, since no room is made for
  // them.
  for (std::size_t i = 0; i < masks.size(); ++i) qToLittleEndian<quint32>(masks[i], d + 54 + 4 * int(i));
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x) {
      char* at = d + offBits + r * stride + bits / 8 * x;
      // r counts rows as stored, so in a bottom-up file the row with nothing added is the lowest
      // one of the picture.
      const quint32 v = pixels[std::size_t(x)] + quint32(r);
      if (bits == 16)
        qToLittleEndian<quint16>(quint16(v), at);
      else
        qToLittleEndian<quint32>(v, at);
    }
  return b;
}

QByteArray bmp16(int headerSize, quint32 compression, std::vector<quint32> masks, std::vector<quint32> pixels,
                 bool topDown = false, int rows = 1) {
  return bmpDirect(16, headerSize, compression, std::move(masks), std::move(pixels), topDown, rows);
}

QByteArray bmp32(int headerSize, quint32 compression, std::vector<quint32> masks,
                 std::vector<quint32> pixels) {
  return bmpDirect(32, headerSize, compression, std::move(masks), std::move(pixels));
}

// A narrow channel repeats its bits to fill eight. Blue 0x10 of five bits gives 128 + 4 = 132, red
// binary 10 gives 10101010 = 170, and green 001 gives 00100100 = 36. Alpha 8 of four bits becomes
// 136, so black over white leaves 255 - 136 = 119.
TEST(Bmp16, ChannelsScaleByBitReplication) {
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<QRgb> expected;
  } cases[] = {
      {"5-5-5",
       bmp16(40, 0, {}, {0x7FFF, 0x7C00, 0x0010, 0x0000}),
       {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 132), qRgb(0, 0, 0)}},
      {"5-6-5 masks after the header",
       bmp16(40, 3, {0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x07E0, 0x0020}),
       {qRgb(255, 255, 255), qRgb(0, 255, 0), qRgb(0, 4, 0)}},
      {"5-6-5 in a V5 header",
       bmp16(124, 3, {0xF800, 0x07E0, 0x001F, 0}, {0xF800, 0x001F}),
       {qRgb(255, 0, 0), qRgb(0, 0, 255)}},
      {"4-4-4-4 alpha over white",
       bmp16(124, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0xFF00, 0x0F00, 0x8000}),
       {qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(119, 119, 119)}},
      {"2-3-1 odd widths",
       bmp16(40, 3, {0x0030, 0x000E, 0x0001}, {0x003F, 0x0020, 0x0002}),
       {qRgb(255, 255, 255), qRgb(170, 0, 0), qRgb(0, 36, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = readBytes(c.bytes);
    ASSERT_EQ(read.outcome.status, Status::Ok);
    // The width must match before the loop, which uses it to index expected.
    ASSERT_EQ(read.picture.width(), int(c.expected.size()));
    for (int x = 0; x < read.picture.width(); ++x)
      EXPECT_EQ(read.picture.pixel(x, 0), c.expected[std::size_t(x)]) << "pixel " << x;
  }
}

// Channels wider than eight bits keep their top eight: 0x200 of ten bits gives 128, and 0x80 of
// twelve gives 8. Narrow ones repeat their bits, so alpha 01 becomes 85 and red over white gives
// green and blue 255 - 85 = 170. A colour with a zero mask reads as 0.
TEST(Bmp32, ChannelsOfAnyWidthScaleByBitReplicationFromTheTop) {
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<QRgb> expected;
  } cases[] = {
      {"8-8-8 without masks, the top byte unused",
       bmp32(40, 0, {}, {0xFFFF0000, 0x0000FF00, 0x12345678}),
       {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0x34, 0x56, 0x78)}},
      {"10-10-10",
       bmp32(40, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x3FF00000, 0x000FFC00, 0x000003FF, 0x20080200}),
       {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)}},
      {"11-11-10 in a V5 header",
       bmp32(124, 3, {0xFFE00000, 0x001FFC00, 0x000003FF, 0}, {0xFFE00000, 0x00100000, 0x000003FF}),
       {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255)}},
      {"10-10-10-2 alpha over white",
       bmp32(124, 3, {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000}, {0xC00003FF, 0x000003FF, 0x400003FF}),
       {qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(255, 170, 170)}},
      {"12-bit green, 4-bit blue, 1-bit red",
       bmp32(40, 3, {0x00010000, 0x0000FFF0, 0x0000000F}, {0x00010000, 0x00000800, 0x00000004}),
       {qRgb(255, 0, 0), qRgb(0, 8, 0), qRgb(0, 0, 68)}},
      {"one 32-bit-wide channel",
       bmp32(40, 3, {0xFFFFFFFF, 0, 0}, {0xFFFFFFFF, 0x80000000, 0x00FFFFFF}),
       {qRgb(255, 0, 0), qRgb(128, 0, 0), qRgb(0, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = readBytes(c.bytes);
    ASSERT_EQ(read.outcome.status, Status::Ok) << test::describe(read.outcome.detail);
    ASSERT_EQ(read.picture.width(), int(c.expected.size()));
    for (int x = 0; x < read.picture.width(); ++x)
      EXPECT_EQ(read.picture.pixel(x, 0), c.expected[std::size_t(x)]) << "pixel " << x;
  }
}

TEST(Bmp32, OneLayoutGivesTheSameColoursIn16And32Bits) {
  const std::vector<std::vector<quint32>> layouts = {{0xF800, 0x07E0, 0x001F},
                                                     {0x7C00, 0x03E0, 0x001F},
                                                     {0x0F00, 0x00F0, 0x000F, 0xF000},
                                                     {0x0030, 0x000E, 0x0001}};
  std::vector<quint32> pixels;
  // Steps of 97 give 676 pixels from 0 to 65475. The step is odd, so the low bits vary along with
  // the high ones.
  for (quint32 v = 0; v < 0x10000; v += 97) pixels.push_back(v);
  for (const std::vector<quint32>& masks : layouts) {
    SCOPED_TRACE(masks[0]);
    // The 124-byte header has a field for alpha. Layouts with three masks leave it zero, which
    // means no alpha.
    const PictureRead sixteen = readBytes(bmp16(124, 3, masks, pixels));
    const PictureRead thirtyTwo = readBytes(bmp32(124, 3, masks, pixels));
    ASSERT_EQ(sixteen.outcome.status, Status::Ok);
    ASSERT_EQ(thirtyTwo.outcome.status, Status::Ok);
    EXPECT_EQ(sixteen.picture, thirtyTwo.picture);
  }
  // Red found as #FF0000 in both.
  EXPECT_EQ(readBytes(bmp32(40, 3, {0xF800, 0x07E0, 0x001F}, {0xF800})).picture.pixel(0, 0), qRgb(255, 0, 0));
}

// Each mask must be one unbroken run of bits, apart from the others and within the pixel's width,
// and at least one must be set. 0x001F0000 is unbroken but lies above bit 15, so only the 16-bit
// check can refuse it.
TEST(Bmp32, MasksThatAreNoChannelsAreRefusedWithTheReason) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"a gap", bmp32(40, 3, {0x00FF00FF, 0x0000FF00, 0}, {0}), "0x00FF00FF with gaps"},
      {"overlapping", bmp32(40, 3, {0x00FF0000, 0x00FFFF00, 0x000000FF}, {0}), "overlapping"},
      {"alpha over a colour", bmp32(124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x000000FF}, {0}),
       "overlapping"},
      {"beyond 16 bits", bmp16(40, 3, {0x001F0000, 0x07E0, 0x001F}, {0}), "beyond 16 bits"},
      {"all zero, 16 bits", bmp16(40, 3, {0, 0, 0}, {0x1234}), "all zero"},
      {"all zero, 32 bits", bmp32(40, 3, {0, 0, 0}, {0x1234}), "all zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = readBytes(c.bytes);
    EXPECT_EQ(read.outcome.status, Status::Unsupported);
    // The reason is looked for in the English message, so a change to that wording must be made
    // here too.
    EXPECT_TRUE(statusText(read.outcome, Language::English).contains(QLatin1String(c.reason)))
        << test::describe(read.outcome.detail);
    EXPECT_TRUE(std::holds_alternative<codec::BmpMaskDetail>(read.outcome.detail));
    EXPECT_TRUE(read.picture.isNull());
  }
}

TEST(Bmp16, RowOrderAndDamage) {
  // Three rows of two pixels, where stored row r holds 1 + r and 2 + r in blue. The same bytes
  // read top-down must give the picture upside down.
  const QByteArray bottomUp = bmp16(40, 0, {}, {0x0001, 0x0002}, false, 3);
  const QByteArray topDown = bmp16(40, 0, {}, {0x0001, 0x0002}, true, 3);
  const QImage up = readBytes(bottomUp).picture;
  const QImage down = readBytes(topDown).picture;
  ASSERT_EQ(up.size(), QSize(2, 3));
  EXPECT_EQ(up.mirrored(false, true), down);
  EXPECT_EQ(qBlue(down.pixel(0, 2)), (3 << 3) | (3 >> 2)) << "the third stored row, 5-bit 3";
  // Two 16-bit pixels fill a 4-byte stride, so this cuts off exactly the last stored row.
  EXPECT_EQ(readBytes(bottomUp.left(bottomUp.size() - 4)).outcome.status, Status::Truncated);
  QByteArray noWidth = bottomUp;
  qToLittleEndian<qint32>(0, noWidth.data() + 18);
  EXPECT_EQ(readBytes(noWidth).outcome.status, Status::Corrupt);
}

// The references scale by rounding v * 255 / 31, bit replication differs from that by at most one.
TEST(Bmp16, ConformancePicturesMatchTheirReferences) {
  const QString dir = kTestData + QStringLiteral("/bmpsuite/");
  for (const char* name : {"rgb16", "rgb16-565"}) {
    SCOPED_TRACE(name);
    const PictureRead bmp = readPicture(dir + QStringLiteral("g/%1.bmp").arg(QLatin1String(name)));
    const PictureRead reference = readPicture(dir + QStringLiteral("html/%1.png").arg(QLatin1String(name)));
    // Without the reference picture the whole test is skipped, and this comes before the BMP is
    // required to load.
    if (!reference.outcome.ok()) GTEST_SKIP() << "no bmpsuite here";
    ASSERT_TRUE(bmp.outcome.ok());
    ASSERT_EQ(bmp.picture.size(), reference.picture.size());
    // For example, 3 of five bits is 24 by replication, but 3 * 255 / 31 = 24.7 rounds to 25.
    EXPECT_LE(test::maxChannelDifference(bmp.picture, reference.picture), 1);
  }
}

TEST(HostileFiles, SparseGiantsAndOddHeadersAreRefusedAtOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A BMP header claiming 20000 x 20000 24-bit pixels, in a sparse file that really holds them all.
  QByteArray giantBmp = bmp16(40, 0, {}, {0});
  // Width, height and bit depth are overwritten in a one-pixel header. A row is 60000 bytes,
  // already a multiple of four, so the size in the table matches the claim and the refusal cannot
  // be for a short file. The 400 million pixels are over the limit.
  qToLittleEndian<qint32>(20000, giantBmp.data() + 18);
  qToLittleEndian<qint32>(20000, giantBmp.data() + 22);
  qToLittleEndian<quint16>(24, giantBmp.data() + 28);
  const struct {
    const char* name;
    QByteArray bytes;
    qint64 size;  // resized to this, sparse; 0 keeps the bytes
    Status status;
  } cases[] = {
      {"empty.gif", {}, 0, Status::EmptyFile},
      {"giant.bmp", giantBmp, 54 + qint64(60000) * 20000, Status::TooLarge},
      {"zeros-after-header.gif", makeGif({}).left(13), 1 << 20, Status::Corrupt},
      {"signature-only.bmp", "BM", 0, Status::Corrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    if (c.size > 0) {
      ASSERT_TRUE(file.resize(c.size));
    }
    // Closed before reading, so that buffered bytes have reached the file.
    file.close();
    EXPECT_EQ(readPicture(path).outcome.status, c.status);
  }
}

// The names cover plain ASCII, valid UTF-8, stray bytes, a sequence cut short, an overlong form
// and an encoded surrogate. Decoding must keep enough of the bad bytes for encoding to give back
// the same name, or such a file could not be opened again.
TEST(FileNames, BytesThatAreNotUtf8RoundTrip) {
  const QByteArray names[] = {
      "plain.png",         "caf\xC3\xA9.bmp",        "\xFF\xFE.gif",          "half\xE3\x81.bmp",
      "\xC0\xAF-overlong", "\xED\xA0\x80-surrogate", "\xF0\x9F\x98\x80 emoji"};
  for (const QByteArray& name : names) {
    SCOPED_TRACE(name.toHex().toStdString());
    EXPECT_EQ(codec::encodePath(codec::decodePath(name)), name);
  }
  EXPECT_EQ(codec::decodePath("caf\xC3\xA9"), QStringLiteral("café"));
  // For display each byte that is not UTF-8 is spelled out in hex, while valid text, as in the
  // next check, passes unchanged.
  EXPECT_EQ(codec::displayPath(codec::decodePath("a\xFF\x80z")), QStringLiteral("a\\xff\\x80z"));
  EXPECT_EQ(codec::displayPath(QStringLiteral("写真 😀")), QStringLiteral("写真 😀"));
}

TEST(FileNames, APictureWhoseNameIsNotUtf8IsReadAndWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray folder = QFile::encodeName(dir.path());
  const QByteArray name = folder + "/photo-\xFF\xE9.gif";
  const QByteArray gif = makeGif({});
  // Made through the system call, so the name's bytes reach the file system without any conversion
  // by Qt.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, gif.constData(), size_t(gif.size())), gif.size());
  ::close(fd);
  // What the batch command makes of its argument bytes.
  const QString path = codec::decodePath(name);
  const PictureRead read = readPicture(path);
  ASSERT_EQ(read.outcome.status, Status::Ok);
  EXPECT_EQ(read.picture, readBytes(gif).picture);

  // The save goes through decodePath, but access() asks for the raw bytes, so a name encoded
  // differently on the way out would not be found. The BMP must then read back as the same
  // picture.
  const QByteArray out = folder + "/out-\xFE.bmp";
  ASSERT_TRUE(savePictureFile(read.picture, {}, codec::decodePath(out), SaveMode::NoReplace).ok());
  EXPECT_EQ(::access(out.constData(), F_OK), 0) << "written under its own bytes";
  EXPECT_EQ(readPicture(codec::decodePath(out)).picture, read.picture);
}

}  // namespace
