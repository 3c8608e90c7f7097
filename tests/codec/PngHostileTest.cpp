// SPDX-License-Identifier: MIT
// Hostile PNG files made here: each one must get its outcome from both of the reader's ways, the
// same picture from both, and must not make the reader read more of the file than the picture needs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "codec/CodecLimits.h"
#include "codec/PngReader.h"
#include "support/OutcomeText.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

using test::be32;
using test::deflateWith;
using test::ihdr;
using test::pngChunk;
using test::pngSignature;

// A 64 x 64 RGB picture's filtered rows.
QByteArray sampleRows() {
  QByteArray raw;
  for (int y = 0; y < 64; ++y) {
    raw += char(y % 5);
    for (int x = 0; x < 64 * 3; ++x) raw += char((x * 7 + y * 13) ^ (x * y));
  }
  return raw;
}

// A 64 x 64 RGBA picture's rows, alpha varying along each row.
QByteArray alphaRows() {
  QByteArray raw;
  for (int y = 0; y < 64; ++y) {
    raw += char(0);
    for (int x = 0; x < 64 * 4; ++x) raw += char(x % 4 == 3 ? x : x * 3 + y);
  }
  return raw;
}

// Filtered rows of a 64 x 64 RGB picture interlaced, every pass's rows unfiltered.
QByteArray interlacedRows() {
  static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  QByteArray raw;
  for (int pass = 0; pass < 7; ++pass) {
    const int cols = (64 - kStart[pass][0] + kStep[pass][0] - 1) / kStep[pass][0];
    const int rows = (64 - kStart[pass][1] + kStep[pass][1] - 1) / kStep[pass][1];
    for (int y = 0; y < rows; ++y) {
      raw += char(0);
      for (int x = 0; x < cols * 3; ++x) raw += char(x * 5 + y * 3 + pass);
    }
  }
  return raw;
}

// The stream cut into IDAT chunks of at most size bytes.
QByteArray idatChunks(const QByteArray& stream, qsizetype size) {
  QByteArray out;
  for (qsizetype at = 0; at < stream.size(); at += size) out += pngChunk("IDAT", stream.mid(at, size));
  return out;
}

QByteArray fileOf(const QByteArray& header, const QByteArray& data) {
  return pngSignature() + header + data + pngChunk("IEND", QByteArray());
}

QByteArray cleanFile() { return fileOf(ihdr(64, 64, 8, 2), pngChunk("IDAT", test::zlibOf(sampleRows()))); }
QByteArray cleanAlphaFile() {
  return fileOf(ihdr(64, 64, 8, 6), pngChunk("IDAT", test::zlibOf(alphaRows())));
}

QByteArray cleanInterlacedFile() {
  return fileOf(ihdr(64, 64, 8, 2, 1), pngChunk("IDAT", test::zlibOf(interlacedRows())));
}

QByteArray withBadCrc(QByteArray chunk) {
  chunk[chunk.size() - 1] = char(chunk[chunk.size() - 1] ^ 1);
  return chunk;
}

// Empty stored blocks, 5 bytes each, that inflate to nothing.
QByteArray emptyStoredBlocks(int count) { return QByteArray("\x00\x00\x00\xFF\xFF", 5).repeated(count); }

// A zlib stream of the raw deflate blocks given, the window 32 KiB; no Adler-32 (it is not checked).
QByteArray zlibAround(const QByteArray& blocks) { return QByteArray("\x78\x01", 2) + blocks; }

struct Hostile {
  const char* name;
  std::function<QByteArray()> bytes;
  Status status;
  QByteArray (*clean)();  // the file whose picture it must give, or null
  qint64 mostRead;        // bytes of the file the reader may read at most; 0 for no bound
};

struct Read {
  Outcome outcome;
  QImage picture;
  qint64 read = 0;
};

Read readWith(Outcome (*reader)(QIODevice&, QImage*), QIODevice& device) {
  device.seek(0);
  Read read;
  read.outcome = reader(device, &read.picture);
  read.read = device.pos();
  return read;
}

void expectOutcome(const Hostile& c, QIODevice& device) {
  QImage clean;
  if (c.clean) {
    QBuffer buffer;
    buffer.setData(c.clean());
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(readPng(buffer, &clean).status, Status::Ok);
  }
  const Read got = readWith(readPng, device);
  const Read reference = readWith(detail::readPngWithLibpng, device);
  EXPECT_EQ(got.outcome.status, c.status) << test::describe(got.outcome.detail);
  EXPECT_EQ(reference.outcome.status, got.outcome.status) << "libpng's way alone";
  EXPECT_EQ(reference.outcome.detail, got.outcome.detail);
  EXPECT_EQ(reference.picture, got.picture);
  if (c.status != Status::Ok) {
    EXPECT_TRUE(got.picture.isNull());
  }
  if (c.clean) {
    EXPECT_EQ(got.picture, clean);
  }
  if (c.mostRead > 0) {
    EXPECT_LE(got.read, c.mostRead) << "of " << device.size();
    EXPECT_LE(reference.read, c.mostRead) << "of " << device.size() << ", libpng's way alone";
  }
}

class PngHostile : public testing::TestWithParam<Hostile> {};

TEST_P(PngHostile, GetsItsOutcomeFromBothWays) {
  QBuffer buffer;
  buffer.setData(GetParam().bytes());
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  expectOutcome(GetParam(), buffer);
}

const Hostile kHostile[] = {
    {"clean", cleanFile, Status::Ok, cleanFile, 0},
    // 64 MiB of zeros after the rows pack into some 64 KB: in 4 KiB chunks, only the first
    // chunks are read.
    {"stream goes on after the last row",
     [] {
       const QByteArray stream =
           deflateWith(sampleRows() + QByteArray(64 << 20, '\0'), 9, 15, Z_DEFAULT_STRATEGY);
       return fileOf(ihdr(64, 64, 8, 2), idatChunks(stream, 4096));
     },
     Status::Ok, cleanFile, 32768},
    // 16 MiB of zeros pack into some 16 KB: the last chunk lies far past the rows.
    {"stream goes on into a chunk with a wrong CRC",
     [] {
       const QByteArray stream =
           deflateWith(sampleRows() + QByteArray(16 << 20, '\0'), 9, 15, Z_DEFAULT_STRATEGY);
       const qsizetype lastSize = stream.size() % 4096 ? stream.size() % 4096 : 4096;
       return fileOf(ihdr(64, 64, 8, 2), idatChunks(stream.chopped(lastSize), 4096) +
                                             withBadCrc(pngChunk("IDAT", stream.right(lastSize))));
     },
     Status::Ok, cleanFile, 0},
    {"RGBA stream goes on after the last row",
     [] {
       const QByteArray stream =
           deflateWith(alphaRows() + QByteArray(64 << 20, '\0'), 9, 15, Z_DEFAULT_STRATEGY);
       return fileOf(ihdr(64, 64, 8, 6), idatChunks(stream, 4096));
     },
     Status::Ok, cleanAlphaFile, 32768},
    {"interlaced stream goes on after the last row",
     [] {
       const QByteArray stream =
           deflateWith(interlacedRows() + QByteArray(64 << 20, '\0'), 9, 15, Z_DEFAULT_STRATEGY);
       return fileOf(ihdr(64, 64, 8, 2, 1), idatChunks(stream, 4096));
     },
     Status::Ok, cleanInterlacedFile, 32768},
    {"a wrong CRC on the chunk that holds the last row",
     [] { return fileOf(ihdr(64, 64, 8, 2), withBadCrc(pngChunk("IDAT", test::zlibOf(sampleRows())))); },
     Status::Corrupt, nullptr, 0},
    {"no end chunk, and junk where it would be",
     [] {
       return pngSignature() + ihdr(64, 64, 8, 2) + pngChunk("IDAT", test::zlibOf(sampleRows())) + "junk";
     },
     Status::Ok, cleanFile, 0},
    // The limit for 1 x 1 RGB is some 64 KiB of image data.
    {"1 x 1 whose pixel comes after 1 MB of empty blocks",
     [] {
       const QByteArray stream =
           zlibAround(emptyStoredBlocks(200000) + QByteArray("\x01\x04\x00\xFB\xFF\0\1\2\3", 9));
       return fileOf(ihdr(1, 1, 8, 2), idatChunks(stream, 1 << 16));
     },
     Status::Corrupt, nullptr, 3 << 16},
    {"1 x 1 whose pixel comes after 10 KB of empty blocks",
     [] {
       const QByteArray stream =
           zlibAround(emptyStoredBlocks(2000) + QByteArray("\x01\x04\x00\xFB\xFF\0\1\2\3", 9));
       return fileOf(ihdr(1, 1, 8, 2), idatChunks(stream, 1 << 12));
     },
     Status::Ok, nullptr, 0},
    {"a chunk before IHDR", [] { return pngSignature() + pngChunk("tEXt", "k\0v") + cleanFile().mid(8); },
     Status::Corrupt, nullptr, 0},
    {"IDAT before IHDR",
     [] { return pngSignature() + pngChunk("IDAT", test::zlibOf(sampleRows())) + cleanFile().mid(8); },
     Status::Corrupt, nullptr, 0},
    {"a row wider than a row may be",
     [] { return fileOf(ihdr(70'000'000, 1, 8, 0), pngChunk("IDAT", test::zlibOf(QByteArray(64, '\0')))); },
     Status::RowTooLarge, nullptr, 0},
    {"a row wider than a row may be, interlaced",
     [] {
       return fileOf(ihdr(70'000'000, 2, 8, 6, 1), pngChunk("IDAT", test::zlibOf(QByteArray(64, '\0'))));
     },
     Status::RowTooLarge, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Files, PngHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(uchar(c))) c = '_';
                           return name;
                         });

TEST(PngHostile, TheRowLimitIsNamed) {
  QBuffer buffer;
  buffer.setData(kHostile[11].bytes());
  buffer.open(QIODevice::ReadOnly);
  QImage picture;
  EXPECT_EQ(readPng(buffer, &picture).detail,
            Detail(LimitDetail{.of = LimitDetail::Of::RowPixels, .value = kMaxPngRowPixels}));
  EXPECT_EQ(kMaxPngRowPixels, 67'108'863);
}

// A 1 x 1 picture followed by 64 MiB of IDAT chunks, as a file: the picture loads, and the
// surplus is never read.
TEST(PngHostile, SurplusImageDataInAFileIsLeftUnread) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("surplus.png"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngSignature() + ihdr(1, 1, 8, 2) +
               pngChunk("IDAT", deflateWith(QByteArray("\0\x10\x80\xF0", 4), 9, 15, Z_DEFAULT_STRATEGY)));
    const QByteArray zeros = pngChunk("IDAT", QByteArray(1 << 20, '\0'));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(file.write(zeros), zeros.size());
    file.write(pngChunk("IEND", QByteArray()));
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (auto reader : {readPng, detail::readPngWithLibpng}) {
    file.seek(0);
    QImage picture;
    ASSERT_EQ(reader(file, &picture).status, Status::Ok);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0x10, 0x80, 0xF0));
    EXPECT_LT(file.pos(), 1 << 16);
  }
  QImage picture;
  EXPECT_EQ(DCReadPNG(path, &picture).status, Status::Ok);
}

}  // namespace
}  // namespace pelorin::codec
