// SPDX-License-Identifier: MIT
// The PNG reader's direct way against libpng's way: for every file, both must give the same
// status, message and pixels, and the direct way must take the files it is meant for.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <vector>

#include "codec/PngDirect.h"
#include "codec/PngReader.h"
#include "support/Files.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

using pelorin::test::fileBytes;

using test::be32;
using test::ihdr;
using test::pngChunk;
using test::pngSignature;
using test::zlibOf;

// Checks that two ways of decoding a PNG agree: a direct decoder for some kinds of file, and
// libpng. The tests load or build a file's bytes and hand them to expectSameAsLibpng, which
// compares readPng with the libpng way and then tries the direct way alone. Its return value tells
// whether the direct way took the file, and the tests check that too, because a needless fallback
// would still give the right picture. Inputs are suite files, generated images, a small and a
// large file altered by tables of variants, and files cut short.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

struct Read {
  Outcome outcome;
  QImage picture;
};

Read readWith(Outcome (*reader)(QIODevice&, QImage*), const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  Read read;
  read.outcome = reader(buffer, &read.picture);
  return read;
}

// True when the direct way alone takes the file; its picture then goes to *picture.
bool directTakes(const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // The direct way starts after the 8 signature bytes and this helper does not look at them, so
  // callers must check the signature first.
  buffer.seek(8);
  return detail::readPngDirect(buffer, picture);
}

// Checks that the reader gives what libpng's way gives; returns whether the direct way took it.
bool expectSameAsLibpng(const QByteArray& bytes) {
  const Read reference = readWith(detail::readPngWithLibpng, bytes);
  const Read got = readWith(readPng, bytes);
  EXPECT_EQ(got.outcome.status, reference.outcome.status);
  EXPECT_EQ(got.outcome.detail, reference.outcome.detail);
  EXPECT_EQ(got.picture, reference.picture);
  QImage direct;
  // A readPng result does not show which way produced it, so the direct way has to be run by
  // itself to learn whether it takes the file. Data without the signature counts as not taken.
  const bool taken = bytes.startsWith(pngSignature()) && directTakes(bytes, &direct);
  if (taken) {
    EXPECT_EQ(reference.outcome.status, Status::Ok) << "the direct way took a file libpng refuses";
    EXPECT_EQ(direct, reference.picture);
    EXPECT_EQ(direct.format(), QImage::Format_RGB32);
  }
  return taken;
}

TEST(PngDirect, EverySuiteAndEdgeFileReadsAsThroughLibpng) {
  QStringList files;
  for (const char* folder : {"/pngsuite/png", "/pillow-edge/png"}) {
    const QDir dir(kTestData + QLatin1String(folder));
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
      files << dir.filePath(name);
  }
  if (files.isEmpty()) GTEST_SKIP() << "no test pictures at " << kTestData.toStdString();
  QStringList taken;
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    if (expectSameAsLibpng(fileBytes(path))) taken << QFileInfo(path).completeBaseName();
  }
  // Every plain file of the kinds the direct way is for.
  for (const char* name : {"basn0g01", "basn0g02", "basn0g04", "basn0g08", "basn2c08", "basn3p01", "basn3p02",
                           "basn3p04", "basn3p08", "basn4a08", "basn6a08", "tbbn3p08", "tp0n0g08", "tp0n2c08",
                           "tp1n3p08", "f00n2c08", "f01n2c08", "f02n2c08", "f03n2c08", "f04n2c08", "f99n0g04",
                           "z00n2c08", "z03n2c08", "z06n2c08", "z09n2c08", "s01n3p01", "s39n3p04", "l_trns"})
    EXPECT_TRUE(taken.contains(QLatin1String(name))) << name;
  // and none of those it leaves to libpng.
  for (const char* name : {"basi0g08", "basn0g16", "basn2c16", "xcsn0g01", "xhdn0g08", "broken_data_stream",
                           "hopper_idat_after_image_end", "padded_idat"})
    EXPECT_FALSE(taken.contains(QLatin1String(name))) << name;
}

// The rows of an image with each row's filter applied, from unfiltered rows.
QByteArray filtered(const std::vector<QByteArray>& rows, int stride,
                    const std::function<int(int)>& filterOf) {
  // Each row becomes a type byte followed by the differences between its bytes and their
  // prediction. The prediction uses the unfiltered neighbours, which a decoder will have restored
  // by the time it needs them.
  QByteArray out;
  const QByteArray zeros(rows.empty() ? 0 : rows[0].size(), '\0');
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const QByteArray& row = rows[y];
    const QByteArray& prior = y == 0 ? zeros : rows[y - 1];
    const int type = filterOf(int(y));
    out += char(type);
    for (qsizetype i = 0; i < row.size(); ++i) {
      const int x = uchar(row[i]);
      // The left neighbour lies one stride back, and before the first pixel it counts as zero.
      const int a = i >= stride ? uchar(row[i - stride]) : 0;
      const int b = uchar(prior[i]);
      const int c = i >= stride ? uchar(prior[i - stride]) : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Paeth takes the neighbour nearest to a + b - c, with ties going to a, then b. For a 10,
        // b 20 and c 12 the estimate is 18, the distances are 8, 2 and 6, and b wins.
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256: 3 with a prediction of 10 is stored as 249, and adding 10
      // gives 3 again.
      out += char(x - predicted);
    }
  }
  return out;
}

struct Kind {
  int colorType;
  int depth;
  int channels;
};

TEST(PngDirect, GeneratedFilesOfEveryKindReadAsThroughLibpng) {
  const Kind kinds[] = {{0, 1, 1}, {0, 2, 1}, {0, 4, 1}, {0, 8, 1}, {2, 8, 3}, {3, 1, 1},
                        {3, 2, 1}, {3, 4, 1}, {3, 8, 1}, {4, 8, 2}, {6, 8, 4}};
  // At depths below 8 these widths leave unused bits at the end of a row: 33 one-bit pixels take 5
  // bytes, the last holding a single pixel.
  const QSize sizes[] = {{1, 1}, {3, 5}, {7, 4}, {33, 6}, {70001, 2}};
  QRandomGenerator rng(11);
  for (const Kind& kind : kinds)
    for (const QSize size : sizes)
      for (int filter = 0; filter <= 5; ++filter)  // 5: a different filter from row to row
        for (bool transparency : {false, true}) {
          // Types 4 and 6 already carry an alpha channel, and PNG forbids tRNS with them.
          if (transparency && (kind.colorType == 4 || kind.colorType == 6)) continue;
          SCOPED_TRACE(testing::Message()
                       << "type " << kind.colorType << " depth " << kind.depth << " " << size.width() << "x"
                       << size.height() << " filter " << filter << (transparency ? " tRNS" : ""));
          const int maxSample = (1 << kind.depth) - 1;
          // At 8 bits the palette has 5 to 254 entries, while depths 1 and 2 are held to the 2 and
          // 4 that their indexes can reach.
          const int paletteSize = std::min(maxSample + 1, 5 + int(rng.bounded(250)));
          // Palette images draw indexes below the palette size, because the direct way leaves a
          // file with an index past the palette to libpng.
          const int sampleLimit = kind.colorType == 3 ? paletteSize - 1 : maxSample;
          // Few distinct values half the time, so that the filters meet ties and equal neighbours.
          const int spread = rng.bounded(2) ? sampleLimit : std::min(sampleLimit, 2);
          const std::size_t rowBytes = (std::size_t(size.width()) * kind.channels * kind.depth + 7) / 8;
          std::vector<QByteArray> rows;
          for (int y = 0; y < size.height(); ++y) {
            QByteArray row(qsizetype(rowBytes), '\0');
            for (int x = 0; x < size.width() * kind.channels; ++x) {
              const int v = int(rng.bounded(spread + 1));
              const int bit = x * kind.depth;
              // Samples fill a byte from the high bits down. At depth 2, sample 5 starts at bit
              // 10, so it goes into byte 1 shifted left by 4.
              row[bit / 8] = char(uchar(row[bit / 8]) | v << (8 - kind.depth - bit % 8));
            }
            rows.push_back(row);
          }
          QByteArray chunks;
          if (kind.colorType == 3) {
            QByteArray palette;
            for (int i = 0; i < 3 * paletteSize; ++i) palette += char(rng.bounded(256));
            chunks += pngChunk("PLTE", palette);
          }
          if (transparency) {
            QByteArray trns;
            if (kind.colorType == 3) {
              // The bound is drawn again on every pass, so the length varies; the 1 guarantees one
              // entry and the largest draw stops it at paletteSize.
              for (int i = 0; i < 1 + int(rng.bounded(quint32(paletteSize))); ++i)
                trns += char(rng.bounded(256));
            } else {
              for (int i = 0; i < (kind.colorType == 2 ? 3 : 1); ++i)
                trns += be32(rng.bounded(spread + 1)).right(2);
            }
            chunks += pngChunk("tRNS", trns);
          }
          // Filters work on bytes, so below 8 bits the left neighbour is the previous byte, not
          // the previous pixel.
          const int stride = kind.depth == 8 ? kind.channels : 1;
          // For filter 5 the rows cycle through types 3, 0, 2, 4 and 1, so that each type meets a
          // row filtered in another way.
          const QByteArray raw =
              filtered(rows, stride, [&](int y) { return filter < 5 ? filter : int((y * 7 + 3) % 5); });
          const QByteArray file = test::pngFile(quint32(size.width()), quint32(size.height()), kind.depth,
                                                kind.colorType, raw, pngChunk("tEXt", "a\0b") + chunks);
          EXPECT_TRUE(expectSameAsLibpng(file));
        }
}

// A small RGB file whose zlib stream, chunks or rows can be spoilt.
struct Parts {
  QByteArray header = ihdr(5, 3, 8, 2);
  QByteArray before;
  // Rows as they stand in the stream, filter bytes included: 3 rows of 16, 48 bytes in all.
  QByteArray raw;
  QByteArray stream;              // the zlib stream; made from raw when empty
  std::vector<qsizetype> splits;  // IDAT boundaries within the stream
  QByteArray after;
  QByteArray end = pngChunk("IEND", QByteArray());
  int badCrcChunk = -1;  // an IDAT chunk, counted from 0, whose CRC is spoilt

  Parts() {
    for (int y = 0; y < 3; ++y) {
      raw += char(y % 5);
      for (int i = 0; i < 15; ++i) raw += char(i * 17 + y);
    }
  }
  QByteArray bytes() const {
    // A stream that is set wins over raw, so a variant that changes raw afterwards must rebuild
    // the stream for the change to count.
    const QByteArray data = stream.isEmpty() ? zlibOf(raw) : stream;
    QByteArray out = pngSignature() + header + before;
    qsizetype at = 0;
    int index = 0;
    const auto idat = [&](qsizetype to) {
      // Splits are positions in the whole stream in rising order, and a repeated one gives an
      // empty chunk: 0, 1, 2, 2 starts with chunks of 0, 1, 1 and 0 bytes.
      const QByteArray chunk = pngChunk("IDAT", data.mid(at, to - at));
      out += index++ == badCrcChunk ? withBadCrc(chunk) : chunk;
      at = to;
    };
    for (qsizetype split : splits) idat(split);
    // The rest of the stream goes into a last chunk, so there is one IDAT more than there are
    // splits.
    idat(data.size());
    return out + after + end;
  }
  static QByteArray withBadCrc(QByteArray chunk) {
    // A chunk ends with its CRC, so flipping one bit of the last byte spoils the checksum and
    // leaves the data whole.
    chunk[chunk.size() - 1] = char(chunk[chunk.size() - 1] ^ 1);
    return chunk;
  }
};

QByteArray withBadCrc(const QByteArray& chunk) { return Parts::withBadCrc(chunk); }

QByteArray rawDeflate(const QByteArray& raw, int windowBits) {
  return test::deflateWith(raw, 9, windowBits, Z_DEFAULT_STRATEGY);
}

// A zlib stream of one fixed-code block, written code by code.
class FixedBlock {
 public:
  // The block type is two bits sent low bit first, so type 1 goes out as 1, then 0.
  FixedBlock() { bits(1, 1), bits(1, 1), bits(0, 1); }  // last block, fixed codes
  // Only literals up to 143 have these 8-bit codes; larger ones take 9 bits and cannot be written
  // here.
  FixedBlock& literal(int v) { return code(0x30 + v, 8); }
  // Symbols 256 to 279 have 7-bit codes from 0, and 280 to 287 have 8-bit codes from 0xC0, so 285
  // is 0xC5. No extra bits follow, which suits 256 and 285 but not lengths that need them.
  FixedBlock& symbol(int s) { return s < 280 ? code(s - 256, 7) : code(0xC0 + s - 280, 8); }
  FixedBlock& distanceSymbol(int d) { return code(d, 5); }
  QByteArray zlib() {
    QByteArray out = QByteArray("\x78\x9C", 2) + bytes_;
    if (count_ > 0) out += char(pending_);
    // The Adler-32 is left at zero instead of computed; the direct way takes a wrong sum but not a
    // missing one, as the variants below show.
    return out + QByteArray(4, '\0');
  }

 private:
  FixedBlock& code(int c, int n) {
    // Huffman codes are packed from their highest bit, while other deflate values go low bit
    // first, hence the separate loop in bits.
    for (int i = n - 1; i >= 0; --i) bits(c >> i & 1, 1);
    return *this;
  }
  FixedBlock& bits(int v, int n) {
    for (int i = 0; i < n; ++i) {
      pending_ |= (v >> i & 1) << count_;
      if (++count_ == 8) bytes_ += char(pending_), pending_ = 0, count_ = 0;
    }
    return *this;
  }
  QByteArray bytes_;
  int pending_ = 0;
  int count_ = 0;
};

// A one-row grey image of 259 pixels: a literal filter byte and pixel, then one match that
// would make the other 258 if the reserved symbol meant the longest length.
QByteArray reservedSymbolStream(int symbol, int distanceSymbol) {
  return FixedBlock().literal(0).literal(7).symbol(symbol).distanceSymbol(distanceSymbol).symbol(256).zlib();
}

struct Variant {
  const char* name;
  std::function<void(Parts&)> spoil;
  bool direct;  // whether the direct way is to take it
};

class PngDirectVariant : public testing::TestWithParam<Variant> {};

TEST_P(PngDirectVariant, ReadsAsThroughLibpng) {
  Parts parts;
  GetParam().spoil(parts);
  EXPECT_EQ(expectSameAsLibpng(parts.bytes()), GetParam().direct);
}

const Variant kVariants[] = {
    {"plain", [](Parts&) {}, true},
    {"split over IDATs, some empty", [](Parts& p) { p.splits = {0, 1, 2, 2, 9, 20}; }, true},
    {"ancillary chunks on both sides",
     [](Parts& p) {
       p.before = pngChunk("gAMA", be32(45455)) + pngChunk("zzZz", QByteArray(70000, 'z'));
       p.after = pngChunk("tEXt", "k\0v");
     },
     true},
    {"data after the end chunk", [](Parts& p) { p.end += "trailing junk"; }, true},
    {"Adler-32 wrong",
     [](Parts& p) {
       p.stream = zlibOf(p.raw);
       p.stream[p.stream.size() - 1] = char(p.stream[p.stream.size() - 1] ^ 0x55);
     },
     true},
    {"Adler-32 missing", [](Parts& p) { p.stream = zlibOf(p.raw).chopped(4); }, false},
    {"Adler-32 half there", [](Parts& p) { p.stream = zlibOf(p.raw).chopped(2); }, false},
    {"bytes after the stream", [](Parts& p) { p.stream = zlibOf(p.raw) + "xyz"; }, false},
    {"stream too short", [](Parts& p) { p.raw.chop(1); }, false},
    {"stream too long", [](Parts& p) { p.raw += '\0'; }, false},
    {"stream broken",
     [](Parts& p) {
       p.stream = zlibOf(p.raw);
       p.stream[4] = char(p.stream[4] ^ 0xFF);
     },
     false},
    {"zlib header checksum wrong",
     [](Parts& p) {
       p.stream = zlibOf(p.raw);
       p.stream[1] = char(p.stream[1] + 1);
     },
     false},
    {"zlib preset dictionary",
     [](Parts& p) {
       p.stream = zlibOf(p.raw);
       // Sets the dictionary flag and clears the five check bits, which the next line fills again
       // so that the header checksum stays right. A header of 78 DA becomes 78 E0, then 78 F9.
       p.stream[1] = char((p.stream[1] | 0x20) & ~0x1F);
       p.stream[1] = char(p.stream[1] + (31 - ((uchar(p.stream[0]) << 8 | uchar(p.stream[1])) % 31)) % 31);
     },
     false},
    {"small window spanning all", [](Parts& p) { p.stream = rawDeflate(p.raw, 8 + 1); }, true},
    {"small window, large image",
     [](Parts& p) {
       // Rows of 901 bytes make 2703 in all, more than the 512-byte window that 9 window bits
       // give. The variant above fits its 48 bytes into such a window and is taken.
       p.header = ihdr(300, 3, 8, 2);
       p.raw.clear();
       for (int y = 0; y < 3; ++y) p.raw += char(0) + QByteArray(900, char(y));
       p.stream = rawDeflate(p.raw, 9);
     },
     false},
    {"fixed code as zlib writes it",
     [](Parts& p) {
       p.header = ihdr(259, 1, 8, 0);
       // Symbol 285 is a match of 258 bytes and distance symbol 0 means 1 back, so the pixel 7 is
       // repeated. This shows that the hand-written block is readable, and that the refusals below
       // come from their one changed symbol.
       p.stream = FixedBlock().literal(0).literal(7).symbol(285).distanceSymbol(0).symbol(256).zlib();
     },
     true},
    {"reserved length symbol 286",
     [](Parts& p) {
       p.header = ihdr(259, 1, 8, 0);
       p.stream = reservedSymbolStream(286, 0);
     },
     false},
    {"reserved length symbol 287",
     [](Parts& p) {
       p.header = ihdr(259, 1, 8, 0);
       p.stream = reservedSymbolStream(287, 0);
     },
     false},
    {"reserved distance symbol",
     [](Parts& p) {
       p.header = ihdr(259, 1, 8, 0);
       p.stream = reservedSymbolStream(285, 30);
     },
     false},
    {"distance past the data",
     [](Parts& p) {
       p.header = ihdr(259, 1, 8, 0);
       p.stream = reservedSymbolStream(285, 2);  // 3 back, after 2 bytes
     },
     false},
    {"unknown filter", [](Parts& p) { p.raw[16] = char(5); }, false},
    {"IDAT chunk CRC wrong", [](Parts& p) { p.after = withBadCrc(pngChunk("IDAT", QByteArray())); }, false},
    {"ancillary CRC wrong before", [](Parts& p) { p.before = withBadCrc(pngChunk("tEXt", "k\0v")); }, false},
    {"ancillary CRC wrong after",
     [](Parts& p) { p.after = withBadCrc(pngChunk("tIME", QByteArray(7, '\1'))); }, true},
    {"IHDR CRC wrong", [](Parts& p) { p.header = withBadCrc(p.header); }, false},
    // Nothing after the run of IDAT chunks is read.
    {"IEND CRC wrong", [](Parts& p) { p.end = withBadCrc(p.end); }, true},
    {"IEND with data", [](Parts& p) { p.end = pngChunk("IEND", "x"); }, true},
    {"IEND missing", [](Parts& p) { p.end.clear(); }, false},
    {"unknown critical chunk", [](Parts& p) { p.before = pngChunk("CgBI", be32(0)); }, false},
    {"bad chunk name", [](Parts& p) { p.before = pngChunk("te#t", "x"); }, false},
    {"IDAT after another chunk",
     [](Parts& p) { p.after = pngChunk("tEXt", "k\0v") + pngChunk("IDAT", QByteArray()); }, true},
    {"tRNS after the data", [](Parts& p) { p.after = pngChunk("tRNS", QByteArray(6, '\0')); }, true},
    {"tRNS of the wrong length", [](Parts& p) { p.before = pngChunk("tRNS", QByteArray(4, '\0')); }, false},
    {"tRNS beyond 8 bits", [](Parts& p) { p.before = pngChunk("tRNS", be32(0x01000000) + be32(0).left(2)); },
     false},
    {"tRNS twice", [](Parts& p) { p.before = pngChunk("tRNS", QByteArray(6, '\0')).repeated(2); }, false},
    {"suggested palette in RGB", [](Parts& p) { p.before = pngChunk("PLTE", QByteArray(6, '\1')); }, false},
    {"second header", [](Parts& p) { p.before = ihdr(5, 3, 8, 2); }, false},
    {"interlaced", [](Parts& p) { p.header = ihdr(5, 3, 8, 2, 1); }, false},
    {"16 bits", [](Parts& p) { p.header = ihdr(5, 3, 16, 2); }, false},
    {"RGB at 4 bits", [](Parts& p) { p.header = ihdr(5, 3, 4, 2); }, false},
    {"width zero", [](Parts& p) { p.header = ihdr(0, 3, 8, 2); }, false},
    {"over the pixel limit", [](Parts& p) { p.header = ihdr(16385, 16384, 8, 2); }, false},
    {"palette missing", [](Parts& p) { p.header = ihdr(15, 3, 8, 3); }, false},
    // Unfiltered, the highest index in the rows is 240.
    {"palette index just past the palette",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 3);
       for (int y = 0; y < 3; ++y) p.raw[16 * y] = '\0';
       // 240 entries cover indexes 0 to 239, and just the last pixel, 14 * 17 + 2 = 240, lies
       // outside.
       p.before = pngChunk("PLTE", QByteArray(3 * 240, '\7'));
     },
     false},
    {"palette just long enough",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 3);
       for (int y = 0; y < 3; ++y) p.raw[16 * y] = '\0';
       p.before = pngChunk("PLTE", QByteArray(3 * 241, '\7'));
     },
     true},
    {"palette holding every index",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 3);
       // The rows keep their filters here, so the restored indexes may be any byte; 256 entries
       // cover them all. A tRNS shorter than the palette is valid, and the remaining entries are
       // opaque.
       p.before = pngChunk("PLTE", QByteArray(3 * 256, '\7')) + pngChunk("tRNS", QByteArray(100, '\x80'));
     },
     true},
    {"palette of a grey image",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 0);
       p.before = pngChunk("PLTE", QByteArray(3 * 256, '\7'));
     },
     false},
    {"tRNS before the palette",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 3);
       p.before = pngChunk("tRNS", "\1") + pngChunk("PLTE", QByteArray(3 * 256, '\7'));
     },
     false},
    {"tRNS longer than the palette",
     [](Parts& p) {
       p.header = ihdr(15, 3, 8, 3);
       p.before = pngChunk("PLTE", QByteArray(3 * 250, '\7')) + pngChunk("tRNS", QByteArray(251, '\1'));
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Files, PngDirectVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                           std::string name = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so two variants must still differ after the replacement.
                           for (char& c : name)
                             if (!std::isalnum(uchar(c))) c = '_';
                           return name;
                         });

// A picture of several bands of rows, whatever their size: 2.3 MB of RGB rows, part noise and
// part repeats (so that matches reach back over band boundaries), in runs of Up and Paeth rows
// with a few of the others, over a dozen IDAT chunks.
Parts bandParts() {
  Parts p;
  constexpr int kWidth = 1100;
  constexpr int kHeight = 700;
  p.header = ihdr(kWidth, kHeight, 8, 2);
  QRandomGenerator rng(23);
  std::vector<QByteArray> rows;
  for (int y = 0; y < kHeight; ++y) {
    QByteArray row(3 * kWidth, '\0');
    // Every 600 bytes start with 300 random ones that hardly compress, followed by a slow ramp
    // that stays the same for 50 rows.
    for (int x = 0; x < 3 * kWidth; ++x)
      row[x] = x % 600 < 300 ? char(rng.bounded(256)) : char((x / 3 + y / 50) & 255);
    rows.push_back(row);
  }
  // Row 0 gets type 0, row 97 type 1 and row 194 type 2; otherwise the first 25 of every 40 rows
  // use Up and the rest Paeth, save for multiples of 51 such as 153, which use Average.
  p.raw = filtered(rows, 3, [](int y) {
    return y % 97 == 0 ? y % 3 : y % 40 < 25 ? 2 : y % 51 == 0 ? 3 : 4;
  });
  // The stream is set here, so the variants below that change raw have to compress it again.
  p.stream = zlibOf(p.raw);
  for (qsizetype at = 150000; at < p.stream.size(); at += 200000) p.splits.push_back(at);
  return p;
}

class PngDirectBands : public testing::TestWithParam<Variant> {};

TEST_P(PngDirectBands, ReadsAsThroughLibpng) {
  Parts parts = bandParts();
  GetParam().spoil(parts);
  EXPECT_EQ(expectSameAsLibpng(parts.bytes()), GetParam().direct);
}

const int kBandRowBytes = 1 + 3 * 1100;

const Variant kBandVariants[] = {
    {"whole", [](Parts&) {}, true},
    {"one IDAT chunk", [](Parts& p) { p.splits.clear(); }, true},
    {"chunks of a few bytes",
     [](Parts& p) {
       p.splits.clear();
       // The cuts fall at 1, 3, 7, 15 and so on, with steps that double at first and never exceed
       // 70001 bytes. The first one parts the two bytes of the zlib header.
       for (qsizetype at = 1; at < p.stream.size(); at += 1 + at % 70001) p.splits.push_back(at);
     },
     true},
    {"stream ending mid-band", [](Parts& p) { p.stream = zlibOf(p.raw.left(400 * kBandRowBytes + 77)); },
     false},
    {"stream a byte short", [](Parts& p) { p.stream = zlibOf(p.raw.chopped(1)); }, false},
    {"rows after the last row", [](Parts& p) { p.stream = zlibOf(p.raw + p.raw.left(5 * kBandRowBytes)); },
     false},
    {"damaged data after the stream", [](Parts& p) { p.stream += QByteArray(3000, '\xA5'); }, false},
    {"IDAT CRC wrong in the middle", [](Parts& p) { p.badCrcChunk = 6; }, false},
    {"IDAT CRC wrong in the last chunk", [](Parts& p) { p.badCrcChunk = int(p.splits.size()); }, false},
    {"unknown filter in a later band",
     [](Parts& p) {
       p.raw[500 * kBandRowBytes] = char(9);
       p.stream = zlibOf(p.raw);
     },
     false},
    {"palette index past the palette in the last row",
     [](Parts& p) {
       p.header = ihdr(3300, 700, 8, 3);
       p.before = pngChunk("PLTE", QByteArray(3 * 256, '\3').left(3 * 255));
       for (int y = 0; y < 700; ++y) p.raw[y * kBandRowBytes] = '\0';
       // With filter type 0 the stored bytes are the indexes. Reducing them to 0 to 254 fits the
       // 255 entries, so that the byte set below is the only one outside.
       for (qsizetype i = 0; i < p.raw.size(); ++i)
         if (i % kBandRowBytes != 0) p.raw[i] = char(uchar(p.raw[i]) % 255);
       p.raw[p.raw.size() - 1] = char(255);
       p.stream = zlibOf(p.raw);
     },
     false},
    {"palette holding every index",
     [](Parts& p) {
       p.header = ihdr(3300, 700, 8, 3);
       p.before = pngChunk("PLTE", QByteArray(3 * 256, '\3'));
       for (int y = 0; y < 700; ++y) p.raw[y * kBandRowBytes] = char(y % 5);
       p.stream = zlibOf(p.raw);
     },
     true},
    // Each row longer than a band and than a piece of the inflated stream.
    {"rows longer than a band",
     [](Parts& p) {
       p.header = ihdr(300000, 5, 8, 6);
       p.raw.clear();
       for (int y = 0; y < 5; ++y) {
         // A row takes 4 * 300000 + 1 = 1200001 bytes, and the five rows use each filter type
         // once.
         p.raw += char(y % 5);
         for (int x = 0; x < 300000; ++x)
           p.raw += QByteArray::number(x / 1000 + y).left(4).leftJustified(4, 'a');
       }
       p.stream = zlibOf(p.raw);
       p.splits = {5, 70000};
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Files, PngDirectBands, testing::ValuesIn(kBandVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(uchar(c))) c = '_';
                           return name;
                         });

// Cut inside every few chunks of the image data, so inside a band: libpng's status every time.
TEST(PngDirect, CutsInsideABandReadAsThroughLibpng) {
  const QByteArray whole = bandParts().bytes();
  for (qsizetype length = 100; length < whole.size(); length += whole.size() / 9 + 1) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(expectSameAsLibpng(whole.left(length)));
  }
}

TEST(PngDirect, EveryCutReadsAsThroughLibpng) {
  Parts parts;
  parts.before = pngChunk("tEXt", "k\0v");
  parts.splits = {7};
  const QByteArray whole = parts.bytes();
  // The full length is left out, because only cut files are expected to be refused by the direct
  // way. The shortest cuts end inside the signature.
  for (qsizetype length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(expectSameAsLibpng(whole.left(length)));
  }
}

}  // namespace
}  // namespace pelorin::codec
