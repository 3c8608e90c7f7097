// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "codec/CodecLimits.h"
#include "codec/PngReader.h"
#include "core/OverWhite.h"
#include "support/OutcomeText.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

using test::pngFile;

// Decodes PNG files and byte strings and compares status and pixels with results reached in other
// ways: the suite's JSON samples, Qt's own reader, or plain arithmetic. The expected pixels follow
// one order, first 16-bit samples reduced to 8 bits, then alpha flattened over white, because the
// other order can round differently. Tests on the sample files go through DCReadPNG and skip when
// the data is absent, while tests on built bytes go through decode. A refused file must leave the
// caller's picture as it was.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

// Rounds v / 257 to the nearest: 32767 is half the divisor, rounded down. For v = 128 the sum is
// 65407 and gives 0; for v = 129 it is 65662 and gives 1.
int reduce16(int v) { return (v * 255 + 32767) / 65535; }

Outcome decode(const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return readPng(buffer, picture);
}

// The reference as it looks over white: the suite's RGBA samples, 16-bit ones reduced first.
QImage expectedFromJson(const QString& jsonPath, QSize size, bool sixteenBit) {
  QFile file(jsonPath);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  const QJsonArray samples = QJsonDocument::fromJson(file.readAll()).array();
  // Four samples a pixel are needed. A file that does not parse gives an empty array and so fails
  // here too for a size above zero, and the null image tells the caller that there is no usable
  // reference.
  if (samples.size() != qsizetype(size.width()) * size.height() * 4) return QImage();
  QImage image(size, QImage::Format_RGB32);
  qsizetype i = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      int v[4];
      for (int& c : v) c = sixteenBit ? reduce16(samples[i++].toInt()) : samples[i++].toInt();
      image.setPixel(x, y, qRgb(overWhite(v[0], v[3]), overWhite(v[1], v[3]), overWhite(v[2], v[3])));
    }
  return image;
}

// The file's whole chunks and an end chunk after them: what Qt's reader needs of a file that
// ends after its picture.
QByteArray withEndRepaired(const QByteArray& bytes) {
  qsizetype at = 8;
  // A chunk is 12 bytes of length, type and checksum around its data, so an IHDR of 13 bytes moves
  // the position from 8 to 33.
  while (at + 12 <= bytes.size()) {
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
    // The length is compared with what is left instead of added to the position, so a damaged
    // length near 2^32 cannot carry it past the end. The loop condition keeps the subtraction from
    // going below zero.
    if (length > quint32(bytes.size() - at - 12)) break;
    at += 12 + qsizetype(length);
  }
  // A chunk that is cut short is dropped whole. A file that has its own IEND simply gets a second
  // one behind it.
  return bytes.left(at) + test::pngChunk("IEND", QByteArray());
}

// Qt's own PNG reader, flattened by the same rule: an independent second decode.
QImage qtReference(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  QBuffer buffer;
  buffer.setData(withEndRepaired(file.readAll()));
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  QImage image = reader.read();
  if (image.isNull()) return image;
  QImage flat(image.size(), QImage::Format_RGB32);
  // Samples of a 64-bit picture are kept at 16 bits until reduce16 has rounded them, so that Qt's
  // own conversion to 8 bits has no part in the result.
  const bool deep = image.depth() == 64;
  // Both formats hold colour not yet multiplied by alpha; with premultiplied samples overWhite
  // would count alpha twice.
  const QImage source = image.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      int r, g, b, a;
      if (deep) {
        const QRgba64 p = reinterpret_cast<const QRgba64*>(source.constScanLine(y))[x];
        r = reduce16(p.red()), g = reduce16(p.green()), b = reduce16(p.blue()), a = reduce16(p.alpha());
      } else {
        const QRgb p = source.pixel(x, y);
        r = qRed(p), g = qGreen(p), b = qBlue(p), a = qAlpha(p);
      }
      flat.setPixel(x, y, qRgb(overWhite(r, a), overWhite(g, a), overWhite(b, a)));
    }
  return flat;
}

// First differing pixel as text, or empty.
std::string firstDifference(const QImage& got, const QImage& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d got %08x want %08x", x, y, got.pixel(x, y),
                      want.pixel(x, y));
        return text;
      }
  return std::string();
}

// Names that begin with x are the corrupt ones; the comparison with the flag picks either group. A
// missing folder gives an empty list, on which the callers skip.
QStringList suiteFiles(bool corrupt) {
  QStringList files;
  const QDir dir(kTestData + QStringLiteral("/pngsuite/png"));
  for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
    if (name.startsWith(u'x') == corrupt) files << dir.filePath(name);
  return files;
}

TEST(PngSuite, EveryValidFileDecodesAsItsReferenceOverWhite) {
  const QStringList files = suiteFiles(false);
  if (files.isEmpty()) GTEST_SKIP() << "no PngSuite at " << kTestData.toStdString();
  // An incomplete copy of the suite would otherwise pass unnoticed, as the loop covers only what
  // is there.
  EXPECT_EQ(files.size(), 161);
  for (const QString& path : files) {
    const QString name = QFileInfo(path).completeBaseName();
    SCOPED_TRACE(name.toStdString());
    QImage picture;
    const Outcome outcome = DCReadPNG(path, &picture);
    ASSERT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    const bool sixteenBit = name.endsWith(QStringLiteral("16"));
    const QImage want =
        expectedFromJson(kTestData + QStringLiteral("/pngsuite/json/") + name + QStringLiteral(".json"),
                         picture.size(), sixteenBit);
    ASSERT_FALSE(want.isNull()) << "reference missing or of another size";
    EXPECT_EQ(firstDifference(picture, want), "");
    // Qt 6.4 drops the tRNS colour of 16-bit RGB files; the suite's reference holds it.
    if (name != QStringLiteral("tbbn2c16") && name != QStringLiteral("tbgn2c16")) {
      EXPECT_EQ(firstDifference(picture, qtReference(path)), "") << "against Qt's reader";
    }
  }
}

TEST(PngSuite, EveryCorruptFileIsRefusedAndLeavesThePictureAlone) {
  const QStringList files = suiteFiles(true);
  if (files.isEmpty()) GTEST_SKIP() << "no PngSuite at " << kTestData.toStdString();
  EXPECT_EQ(files.size(), 14);
  // A size, format and colour unlike a null picture let the comparison below notice a picture that
  // was cleared, replaced or partly written.
  QImage sentinel(3, 2, QImage::Format_RGB32);
  sentinel.fill(qRgb(1, 2, 3));
  for (const QString& path : files) {
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    QImage picture = sentinel;
    EXPECT_FALSE(DCReadPNG(path, &picture).ok());
    EXPECT_EQ(picture, sentinel);
  }
}

struct EdgeFile {
  const char* name;
  bool loads;
};

class PillowEdgePng : public testing::TestWithParam<EdgeFile> {};

TEST_P(PillowEdgePng, LoadsOrIsRefused) {
  const QString path = kTestData + QStringLiteral("/pillow-edge/png/") + QString::fromLatin1(GetParam().name);
  if (!QFile::exists(path)) GTEST_SKIP() << "absent: " << path.toStdString();
  QImage picture;
  const Outcome outcome = DCReadPNG(path, &picture);
  if (GetParam().loads) {
    ASSERT_EQ(outcome.status, Status::Ok) << test::describe(outcome.detail);
    EXPECT_EQ(firstDifference(picture, qtReference(path)), "");
  } else {
    EXPECT_NE(outcome.status, Status::Ok);
    EXPECT_TRUE(picture.isNull());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PillowEdgePng,
    testing::Values(EdgeFile{"broken.png", false}, EdgeFile{"broken_data_stream.png", false},
                    EdgeFile{"truncated_image.png", false}, EdgeFile{"truncated_end_chunk.png", true},
                    EdgeFile{"png_decompression_dos.png", true},
                    EdgeFile{"hopper_idat_after_image_end.png", true}, EdgeFile{"padded_idat.png", true},
                    EdgeFile{"l_trns.png", true}, EdgeFile{"p_16.png", true}));

TEST(PngReader, SixteenBitGreyRoundsEveryValueToTheNearest) {
  // The 256 by 256 pixels hold y * 256 + x, so each 16-bit value from 0 to 65535 occurs once; the
  // loop below undoes this with v % 256 and v / 256.
  const QByteArray file =
      pngFile(256, 256, 16, 0, test::rows16(256, 256, 1, [](int x, int y, int) { return y * 256 + x; }));
  QImage picture;
  ASSERT_EQ(decode(file, &picture).status, Status::Ok);
  for (int v = 0; v < 65536; ++v) {
    const int want = reduce16(v);
    const QRgb p = picture.pixel(v % 256, v / 256);
    ASSERT_EQ(p, qRgb(want, want, want)) << "v = " << v;
  }
}

TEST(PngReader, SixteenBitAlphaIsReducedThenFlattenedOverWhite) {
  // All results stay within 16 bits: alpha spans 0 to 65535, red ends at 255 * 251 + 255 = 64260,
  // and green and blue, which are equal, go down to 40545. Alpha changes along both axes, so the
  // colours meet many different alphas.
  auto sample = [](int x, int y, int c) {
    return c == 3 ? (x * 257) ^ y : c == 0 ? y * 251 + x : 65535 - y * 97 - x;
  };
  const QByteArray file = pngFile(256, 256, 16, 6, test::rows16(256, 256, 4, sample));
  QImage picture;
  ASSERT_EQ(decode(file, &picture).status, Status::Ok);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int a = reduce16(sample(x, y, 3));
      const QRgb want = qRgb(overWhite(reduce16(sample(x, y, 0)), a), overWhite(reduce16(sample(x, y, 1)), a),
                             overWhite(reduce16(sample(x, y, 2)), a));
      ASSERT_EQ(picture.pixel(x, y), want) << x << "," << y;
    }
}

struct Claimed {
  quint32 width;
  quint32 height;
  Status status;
};

class PngClaimedSize : public testing::TestWithParam<Claimed> {};

// Only the header is real: the limits must answer before any row is wanted.
TEST_P(PngClaimedSize, IsRefusedBeforeThePixels) {
  const Claimed c = GetParam();
  // The 64 bytes are far less than one row of the large pictures: 16384 RGB pixels need 49153 with
  // the filter byte.
  const QByteArray file = pngFile(c.width, c.height, 8, 2, QByteArray(64, '\0'));
  QImage picture;
  const Outcome outcome = decode(file, &picture);
  EXPECT_EQ(outcome.status, c.status) << test::describe(outcome.detail);
  EXPECT_TRUE(picture.isNull());
  if (c.status == Status::TooLarge) {
    EXPECT_EQ(outcome.detail, Detail(SizeDetail{c.width, c.height}));
  }
}

// 16384 by 16384 is 268435456 pixels and gets past the limits; one more row or column adds 16384
// and is refused. The limit is no bound of 16384 on a side, since 70000 by 1 decodes in a later
// test.
INSTANTIATE_TEST_SUITE_P(Sizes, PngClaimedSize,
                         testing::Values(Claimed{100000, 100000, Status::TooLarge},
                                         Claimed{16385, 16384, Status::TooLarge},
                                         Claimed{16384, 16385, Status::TooLarge},
                                         // over the limit in one direction: libpng's own limit speaks
                                         Claimed{300000000, 1, Status::TooLarge},
                                         // at the limit decoding begins, and finds no rows
                                         Claimed{16384, 16384, Status::Corrupt},
                                         Claimed{0, 5, Status::Corrupt}));

TEST(PngReader, SeventyThousandPixelsWideDecodesWhole) {
  QByteArray raw(1 + 70000 * 3, '\0');
  // 251 does not divide 65536, so a column counter that wrapped at 16 bits would bring other
  // colours. The last pixel must be 69999 % 251 = 221.
  for (int x = 0; x < 70000; ++x) raw[1 + 3 * x] = char(x % 251);
  QImage picture;
  ASSERT_EQ(decode(pngFile(70000, 1, 8, 2, raw), &picture).status, Status::Ok);
  EXPECT_EQ(picture.size(), QSize(70000, 1));
  EXPECT_EQ(picture.pixel(69999, 0), qRgb(69999 % 251, 0, 0));
}

TEST(PngReader, CutsBeforeTheLastRowsChunkEndsAreTruncatedAndLaterOnesLoad) {
  QByteArray raw;
  for (int y = 0; y < 64; ++y) {
    raw += char(0);
    for (int x = 0; x < 64 * 3; ++x) raw += char((x * 7 + y * 13) ^ (x * y));
  }
  const QByteArray whole = pngFile(64, 64, 8, 2, raw);
  QImage picture;
  ASSERT_EQ(decode(whole, &picture).status, Status::Ok);
  const qsizetype idatEnd = whole.size() - 12;  // IEND is all that follows
  // 8 bytes are the bare signature, 20 end inside the IHDR and 33 just after it. At idatEnd - 1
  // only the last checksum byte is missing, and that already counts as truncated.
  for (qsizetype length : {qsizetype(8), qsizetype(20), qsizetype(33), qsizetype(50), whole.size() / 2,
                           idatEnd - 1, idatEnd, whole.size() - 1}) {
    SCOPED_TRACE(length);
    QImage cut;
    const Outcome outcome = decode(whole.left(length), &cut);
    if (length < idatEnd) {
      EXPECT_EQ(outcome.status, Status::Truncated);
      EXPECT_TRUE(cut.isNull());
    } else {
      EXPECT_EQ(outcome.status, Status::Ok);
      EXPECT_EQ(cut, picture);
    }
  }
}

TEST(PngReader, AnythingWithoutTheSignatureIsNotPng) {
  QByteArray damaged = pngFile(1, 1, 8, 0, QByteArray(2, '\0'));
  damaged[3] = 'g';
  // Too few bytes for a signature are NotPicture and not Truncated, even when they agree with it
  // as far as they go; a bare whole signature is Truncated in the test above.
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("GIF89a"), QByteArray("\x89PNG\r\n", 6), damaged}) {
    QImage picture;
    EXPECT_EQ(decode(bytes, &picture).status, Status::NotPicture);
    EXPECT_TRUE(picture.isNull());
  }
}

TEST(PngReader, ColourChunksChangeNoValue) {
  // gAMA 0.1 and an sRGB chunk would both change values if a transform listened to them.
  const QByteArray chunks =
      test::pngChunk("gAMA", test::be32(10000)) + test::pngChunk("sRGB", QByteArray(1, '\0'));
  // The explicit length is needed because the first byte, the row's filter type 0, would end the
  // literal at once.
  const QByteArray raw = QByteArray("\0\x10\x80\xF0", 4);
  QImage picture;
  ASSERT_EQ(decode(pngFile(1, 1, 8, 2, raw, chunks), &picture).status, Status::Ok);
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0x10, 0x80, 0xF0));
}

TEST(PngReader, LargeMetadataIsSkippedAndAnAbsurdChunkRefused) {
  const QByteArray raw = QByteArray("\0\x10\x80\xF0", 4);
  // Over libpng's default cap of 8 MB, as a big EXIF block or a provenance manifest may be.
  const QByteArray large = test::pngChunk("prVt", QByteArray(12 << 20, 'x'));
  QImage picture;
  ASSERT_EQ(decode(pngFile(1, 1, 8, 2, raw, large), &picture).status, Status::Ok);
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0x10, 0x80, 0xF0));
  // A chunk that claims 1 GB is skipped, not allocated, and the file ends inside it.
  const QByteArray absurd = test::be32(1u << 30) + QByteArray("tEXt", 4) + QByteArray(16, 'x');
  QImage none;
  // The claimed 2^30 bytes swallow the IDAT and IEND that pngFile puts behind this chunk, so the
  // reader never reaches a pixel.
  EXPECT_EQ(decode(pngFile(1, 1, 8, 2, raw, absurd), &none).status, Status::Truncated);
  EXPECT_TRUE(none.isNull());
}

TEST(PngReader, OpensUnicodePathsAndReportsMissingOnes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("日本語 の 画像.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pngFile(2, 1, 8, 0, QByteArray("\0\x20\xE0", 3)));
  file.close();
  QImage picture;
  ASSERT_EQ(DCReadPNG(path, &picture).status, Status::Ok);
  EXPECT_EQ(picture.pixel(1, 0), qRgb(0xE0, 0xE0, 0xE0));
  // Each kind of bad path has its own status: a name that is not there, a folder and an empty
  // string.
  EXPECT_EQ(DCReadPNG(dir.filePath(QStringLiteral("無い.png")), &picture).status, Status::NotFound);
  EXPECT_EQ(DCReadPNG(dir.path(), &picture).status, Status::IsFolder);
  EXPECT_EQ(DCReadPNG(QString(), &picture).status, Status::EmptyPath);
}

}  // namespace
}  // namespace pelorin::codec
