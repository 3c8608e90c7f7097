// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QImageReader>
#include <cmath>

#include "codec/JpegReader.h"
#include "core/OverWhite.h"
#include "fixtures/TestPictures.h"
#include "load/ReadPicture.h"
#include "support/LoadFixtures.h"
#include "support/OutcomeText.h"

namespace pelorin {
namespace {

using namespace test;

// Qt's own decode of the first frame, flattened by the same rule.
QImage qtFlattened(const QString& path, bool autoTransform = false) {
  QImageReader reader(path);
  // With true, Qt applies the orientation tag. The JPEG tests use that to show that the tag is
  // there and that readPicture leaves the pixels unturned.
  reader.setAutoTransform(autoTransform);
  return flattenOverWhite(reader.read());
}

struct Named {
  const char* name;
  QByteArray bytes;
  QSize size;  // empty: refused
};

class ReadPictureFile : public testing::TestWithParam<Named> {};

TEST_P(ReadPictureFile, DecidesByContentAndRefusesWithAReason) {
  QTemporaryDir dir;
  const Named n = GetParam();
  const PictureRead loaded = readPicture(writeFile(dir, QString::fromUtf8(n.name), n.bytes));
  // A default QSize is -1 by -1, which isEmpty() reports as empty, so the table marks a refusal by
  // giving no size.
  if (n.size.isEmpty()) {
    EXPECT_FALSE(loaded.outcome.ok());
    EXPECT_TRUE(loaded.picture.isNull());
  } else {
    // This one is an ASSERT because the checks below it only make sense for a picture that was
    // read.
    ASSERT_TRUE(loaded.outcome.ok()) << int(loaded.outcome.status);
    EXPECT_EQ(loaded.picture.size(), n.size);
    // Whatever the file stores, such as the palette of a GIF, the caller gets RGB32, so later code
    // has a single pixel layout to handle.
    EXPECT_EQ(loaded.picture.format(), QImage::Format_RGB32);
    EXPECT_FALSE(loaded.outcome.incomplete());
  }
}

// The first four names contradict their content, so a reader that trusted the extension would
// fail. The PPM case is a real picture that Qt can decode but readPicture refuses. The Japanese
// names with spaces check that the path reaches the file system intact.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadPictureFile,
    testing::Values(Named{"png-named.bmp", encoded(sampleImage(), "png"), QSize(7, 5)},
                    Named{"bmp-named.png", encoded(sampleImage(), "bmp"), QSize(7, 5)},
                    Named{"jpeg-named.gif", encoded(sampleImage(), "jpeg"), QSize(7, 5)},
                    Named{"gif-named.jpg", tinyGif(), QSize(1, 1)},
                    Named{"日本語 の 画像.png", encoded(sampleImage(), "png"), QSize(7, 5)},
                    Named{"日本語 の 画像.bmp", encoded(sampleImage(), "bmp"), QSize(7, 5)},
                    Named{"text.gif", QByteArray("GIF? no, a text file\n"), QSize()},
                    Named{"empty.png", QByteArray(), QSize()},
                    Named{"cut.png", encoded(noiseImage(QSize(64, 64)), "png").left(150), QSize()},
                    Named{"cut.bmp", encoded(noiseImage(QSize(64, 64)), "bmp").left(3000), QSize()},
                    Named{"huge.png", pngClaiming(100000, 100000), QSize()},
                    Named{"ppm.bmp", encoded(sampleImage(), "ppm"), QSize()}));

TEST(ReadPicture, PixelsAreExactForLosslessFormats) {
  QTemporaryDir dir;
  // JPEG is left out because its loss would rule out an exact comparison.
  for (const char* format : {"png", "bmp"}) {
    const PictureRead loaded =
        readPicture(writeFile(dir, QStringLiteral("p"), encoded(sampleImage(), format)));
    EXPECT_EQ(loaded.picture, sampleImage()) << format;
  }
}

TEST(ReadPicture, MissingFoldersAndTheEmptyPathAreRefused) {
  QTemporaryDir dir;
  // The three paths fail for different reasons: no such file, a folder, and an empty string.
  for (const QString& path : {dir.filePath(QStringLiteral("無い.png")), dir.path(), QString()}) {
    const PictureRead loaded = readPicture(path);
    EXPECT_FALSE(loaded.outcome.ok()) << path.toStdString();
    EXPECT_TRUE(loaded.picture.isNull());
  }
}

TEST(ReadPicture, RefusesClaimsOverThePixelLimitBeforeDecoding) {
  QTemporaryDir dir;
  // Each file here starts as a valid small picture, and only the size in its header is
  // overwritten. The pixel data stays tiny, so the claim alone must cause the refusal.
  QByteArray bmp = encoded(sampleImage(), "bmp");
  // A BMP has a 14-byte file header and then a 4-byte header length, so the width lies at 18 and
  // the height at 22, both little-endian. The claim comes to 10,000,000,000 pixels.
  qToLittleEndian<qint32>(100000, bmp.data() + 18);
  qToLittleEndian<qint32>(100000, bmp.data() + 22);
  QByteArray jpeg = encoded(sampleImage(), "jpeg");
  // FF C0 opens a baseline frame header. Marker, length and precision take 2 + 2 + 1 bytes, so the
  // height is at +5 and the width at +7, both big-endian. 65535 × 65535 is 4,294,836,225 pixels.
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  // If the marker were not found, indexOf would return -1 and the writes below would land in the
  // wrong bytes.
  ASSERT_GT(sof, 0);
  qToBigEndian<quint16>(65535, jpeg.data() + sof + 5);
  qToBigEndian<quint16>(65535, jpeg.data() + sof + 7);
  QByteArray gif = tinyGif();
  // The logical screen size follows the 6-byte signature. Its 20000 × 20000 = 400,000,000 pixels
  // pass the limit of 268,435,456, although the frame data is unchanged.
  qToLittleEndian<quint16>(20000, gif.data() + 6);
  qToLittleEndian<quint16>(20000, gif.data() + 8);
  for (const QByteArray& bytes : {bmp, jpeg, gif}) {
    const PictureRead loaded = readPicture(writeFile(dir, QStringLiteral("claim"), bytes));
    EXPECT_FALSE(loaded.outcome.ok());
    EXPECT_EQ(loaded.outcome.status, codec::Status::TooLarge);
  }
  // Qt counts this limit in megabytes and keeps it for the whole process: 268,435,456 pixels × 4
  // bytes = 1024 MB. A lower value would make Qt refuse pictures that the pixel limit allows.
  EXPECT_EQ(QImageReader::allocationLimit(), 1024) << "Qt's own limit follows ours";
}

TEST(ReadPicture, RefusesAJpegOfBadScans) {
  QTemporaryDir dir;
  // Progressive scans that mix DC and AC coefficients.
  QByteArray jpeg("\xFF\xD8\xFF\xC2\x00\x0B\x08\x00\x02\x00\x03\x01\x01\x11\x00", 15);
  // Each scan header names coefficients 0x00 to 0x3F, that is 0 to 63, while a progressive scan
  // that includes the DC coefficient 0 must end at 0 too. The loop adds 101 of them. The explicit
  // length 11 is needed because the bytes contain zeros, which would end a plain C string.
  for (int i = 0; i <= 100; ++i) jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x55", 11);
  jpeg += QByteArray("\xFF\xD9", 2);
  const PictureRead loaded = readPicture(writeFile(dir, QStringLiteral("scans.jpg"), jpeg));
  EXPECT_FALSE(loaded.outcome.ok());
  EXPECT_EQ(loaded.outcome.status, codec::Status::Corrupt);
}

TEST(ReadPicture, ACutJpegOrGifLoadsMarkedIncomplete) {
  QTemporaryDir dir;
  const QByteArray jpeg = readFile(kTestData + QStringLiteral("/libjpeg-turbo/testorig.jpg"));
  const QByteArray gif = readFile(kTestData + QStringLiteral("/pillow-edge/gif/hopper.gif"));
  if (jpeg.isEmpty() || gif.isEmpty()) GTEST_SKIP();
  // Half of a file still holds the headers and the first part of the pixel data, so there is
  // something to show, and the read succeeds with a mark.
  for (const QByteArray& cut : {jpeg.left(jpeg.size() / 2), gif.left(gif.size() / 2)}) {
    const PictureRead loaded = readPicture(writeFile(dir, QStringLiteral("cut"), cut));
    ASSERT_TRUE(loaded.outcome.ok()) << int(loaded.outcome.status);
    EXPECT_TRUE(loaded.outcome.incomplete());
    EXPECT_FALSE(loaded.picture.isNull());
  }
  // The whole JPEG is the control: without it, a reader that marked everything incomplete would
  // pass.
  EXPECT_FALSE(readPicture(writeFile(dir, QStringLiteral("whole"), jpeg)).outcome.incomplete());
}

// The suite's renderings widen 5-bit channels to the full range; Qt's BMP reader shifts them
// (31 becomes 248), and rounds some palette entries the other way.
int bmpReferenceTolerance(const QString& name) {
  // Shifting left by 3 leaves the low three bits empty, so the gap grows with the value and peaks
  // at 31: 255 - 248 = 7.
  if (name.startsWith(QStringLiteral("rgb16"))) return 7;
  // Files that match neither prefix get 0 and must equal their reference exactly.
  return name.startsWith(QStringLiteral("pal8")) ? 1 : 0;
}

TEST(BmpSuite, GoodFilesLoadAsTheirReferences) {
  const QDir good(kTestData + QStringLiteral("/bmpsuite/g"));
  const QStringList names = good.entryList({QStringLiteral("*.bmp")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  // The exact count makes a partly copied suite fail here instead of silently testing less.
  EXPECT_EQ(names.size(), 23);
  int compared = 0;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const PictureRead loaded = readPicture(good.filePath(name));
    ASSERT_TRUE(loaded.outcome.ok()) << int(loaded.outcome.status);
    EXPECT_FALSE(loaded.outcome.incomplete());
    const QString base = QFileInfo(name).completeBaseName();
    // A file may have a reference under its own base name, under the name with "-e", under both or
    // under neither. Those that are absent are skipped below.
    for (const QString& reference : {base, base + QStringLiteral("-e")}) {
      const QString png = kTestData + QStringLiteral("/bmpsuite/html/") + reference + QStringLiteral(".png");
      if (!QFile::exists(png)) continue;
      const int difference = maxChannelDifference(loaded.picture, readPicture(png).picture);
      // A negative difference stands for pictures of unequal size. It needs its own check, because
      // it would satisfy the upper bound on the next line.
      EXPECT_GE(difference, 0) << "size";
      EXPECT_LE(difference, bmpReferenceTolerance(base));
      ++compared;
    }
  }
  // Missing references are skipped without a word, so this count is what proves that comparisons
  // took place.
  EXPECT_EQ(compared, 11);
}

TEST(BmpSuite, QuestionableAndBadFilesLoadOrAreRefusedWithAReason) {
  const QString root = kTestData + QStringLiteral("/bmpsuite/");
  if (!QDir(root + QStringLiteral("b")).exists()) GTEST_SKIP();
  for (const QString& folder : {QStringLiteral("q"), QStringLiteral("b")}) {
    const QDir dir(root + folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
      SCOPED_TRACE((folder + u'/' + name).toStdString());
      const PictureRead loaded = readPicture(dir.filePath(name));
      // For these files either answer is accepted, but the two halves must agree: a picture
      // exactly when the outcome is ok, and a null image otherwise.
      EXPECT_EQ(loaded.outcome.ok(), !loaded.picture.isNull());
      if (loaded.outcome.ok()) {
        EXPECT_EQ(loaded.picture.format(), QImage::Format_RGB32);
      }
    }
  }
  for (const char* refused : {"b/shortfile.bmp", "b/reallybig.bmp", "b/badbitcount.bmp"})
    EXPECT_FALSE(readPicture(root + QString::fromLatin1(refused)).outcome.ok()) << refused;
}

TEST(JpegFiles, DecodeAsTheLibraryAndItsReferenceSay) {
  const QString dir = kTestData + QStringLiteral("/libjpeg-turbo/");
  if (!QFile::exists(dir + QStringLiteral("testorig.jpg"))) GTEST_SKIP();
  const PictureRead baseline = readPicture(dir + QStringLiteral("testorig.jpg"));
  ASSERT_TRUE(baseline.outcome.ok());
  // The PPM is loaded by QImage directly, since readPicture refuses that format. The conversion
  // gives both sides the same pixel layout.
  const QImage reference = QImage(dir + QStringLiteral("testorig.ppm")).convertToFormat(QImage::Format_RGB32);
  // The reference is the integer IDCT; Qt's decode lies within a few levels of it.
  EXPECT_LE(maxChannelDifference(baseline.picture, reference), 3);
  // No tolerance here: the progressive file must give exactly the pixels of the baseline one.
  EXPECT_EQ(readPicture(dir + QStringLiteral("testorig-progressive.jpg")).picture, baseline.picture);
  EXPECT_EQ(readPicture(dir + QStringLiteral("testimgint.jpg")).picture.size(), QSize(227, 149));
  EXPECT_EQ(readPicture(dir + QStringLiteral("testimgari.jpg")).picture.size(), QSize(227, 149));
  const PictureRead twelveBit = readPicture(dir + QStringLiteral("monkey12.jpg"));
  EXPECT_FALSE(twelveBit.outcome.ok());
  for (const char* bmp : {"shira_bird8.bmp", "vgl_6434_0018a.bmp", "vgl_6548_0026a.bmp"})
    EXPECT_TRUE(readPicture(dir + QString::fromLatin1(bmp)).outcome.ok()) << bmp;
}

TEST(JpegFiles, EdgeFilesLoadInTheirOwnColoursAndOrientation) {
  const QString dir = kTestData + QStringLiteral("/pillow-edge/jpeg/");
  const QStringList names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  for (const QString& name : names) {
    const PictureRead loaded = readPicture(dir + name);
    EXPECT_TRUE(loaded.outcome.ok()) << name.toStdString() << ": " << int(loaded.outcome.status);
    // Cut short, or junk before a segment: the library warns of damage and carries on.
    const bool damaged =
        name == QStringLiteral("truncated_jpeg.jpg") || name == QStringLiteral("truncated_app14.jpg") ||
        name == QStringLiteral("junk_jpeg_header.jpg") || name == QStringLiteral("jpeg_ff00_header.jpg");
    // Checked in both directions: the four damaged files must carry the mark, and every other file
    // in the folder must be free of it.
    EXPECT_EQ(loaded.outcome.incomplete(), damaged) << name.toStdString();
  }
  // CMYK with an Adobe marker: the same picture as the RGB one, not its negative.
  const QImage cmyk = readPicture(dir + QStringLiteral("pil_sample_cmyk.jpg")).picture;
  const QImage rgb = readPicture(dir + QStringLiteral("pil_sample_rgb.jpg")).picture;
  ASSERT_EQ(cmyk.size(), rgb.size());
  // A mean tolerates small errors of colour conversion, yet inversion stands out: a channel value
  // of 50 would become 205, a gap of 155.
  EXPECT_LT(meanDifference(cmyk, rgb), 8.0);
  // The stored pixels, never turned by the orientation tag.
  for (const char* name : {"hopper_orientation_3.jpg", "hopper_orientation_6.jpg"}) {
    const QString path = dir + QString::fromLatin1(name);
    const QImage loaded = readPicture(path).picture;
    EXPECT_EQ(loaded, qtFlattened(path)) << name;
    // Without this line the equality above would prove little, as a file with no effective
    // orientation tag gives the same picture either way.
    EXPECT_NE(loaded, qtFlattened(path, true)) << name;
  }
  EXPECT_EQ(readPicture(dir + QStringLiteral("hopper_gray.jpg")).picture.format(), QImage::Format_RGB32);
}

TEST(GifFiles, FirstFrameOverWhiteAndBombsRefused) {
  const QString dir = kTestData + QStringLiteral("/pillow-edge/gif/");
  const QStringList names = QDir(dir).entryList({QStringLiteral("*.gif")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const PictureRead loaded = readPicture(dir + name);
    const bool refused =
        name == QStringLiteral("decompression_bomb.gif") || name == QStringLiteral("zero_width.gif");
    EXPECT_EQ(loaded.outcome.ok(), !refused) << int(loaded.outcome.status);
    if (refused) {
      // A refused file has no picture to compare with Qt's decode.
      continue;
    }
    EXPECT_EQ(loaded.picture, qtFlattened(dir + name)) << "the first frame";
  }
  EXPECT_EQ(readPicture(dir + QStringLiteral("decompression_bomb_extents.gif")).picture.size(),
            QSize(100, 100));
  // Beside its one frame the screen is transparent: white.
  const QImage first = readPicture(dir + QStringLiteral("first_frame_transparency.gif")).picture;
  // The size is asserted first so that the pixel read below is certain to lie inside the picture.
  ASSERT_EQ(first.size(), QSize(75, 50));
  EXPECT_EQ(first.pixel(0, 0), qRgb(255, 255, 255));
  const QImage animated = readPicture(dir + QStringLiteral("dispose_none.gif")).picture;
  QImageReader reader(dir + QStringLiteral("dispose_none.gif"));
  QImage last;
  // Each read() moves on by one frame, so last ends as the fifth. With fewer frames it would be
  // null, which the ASSERT catches before the comparison.
  for (int frame = 0; frame < 5; ++frame) last = reader.read();
  ASSERT_FALSE(last.isNull());
  EXPECT_NE(animated, flattenOverWhite(last)) << "not the last frame";
  // Only the first of several frames is said, as for a TIFF's pages; a comment after the one frame
  // is no frame.
  EXPECT_TRUE(readPicture(dir + QStringLiteral("dispose_none.gif")).severalFrames);
  EXPECT_TRUE(readPicture(dir + QStringLiteral("no_palette.gif")).severalFrames);
  EXPECT_FALSE(readPicture(dir + QStringLiteral("first_frame_transparency.gif")).severalFrames);
  EXPECT_FALSE(readPicture(dir + QStringLiteral("comment_after_only_frame.gif")).severalFrames);
}

TEST(ReadPicture, EachRefusalHasItsOwnStatus) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
  // No process ever opens this pipe for writing, so a plain blocking open for reading would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The last two rows mark a distinction: plain text is NotPicture, while bytes with the known
  // signature "8BPS" are Unsupported, so the user can be told which format it is. The PSD bytes
  // contain zeros, hence the explicit length of 8.
  const std::pair<QString, codec::Status> cases[] = {
      {QString(), codec::Status::EmptyPath},
      {dir.filePath(QStringLiteral("missing.bmp")), codec::Status::NotFound},
      {dir.path(), codec::Status::IsFolder},
      {fifo, codec::Status::NotRegularFile},  // refused at once: opening it must not wait for a writer
      {writeFile(dir, QStringLiteral("empty.png"), QByteArray()), codec::Status::EmptyFile},
      {writeFile(dir, QStringLiteral("text.gif"), "not a picture at all\n"), codec::Status::NotPicture},
      {writeFile(dir, QStringLiteral("psd.png"), QByteArray("8BPS\0\1\0\0", 8)), codec::Status::Unsupported},
  };
  for (const auto& [path, status] : cases) {
    const PictureRead read = readPicture(path);
    EXPECT_EQ(read.outcome.status, status) << path.toStdString();
    EXPECT_TRUE(read.picture.isNull());
  }
  // This reads the file written while the table was built, which exists for as long as dir does.
  // The detail must carry the name of the recognised format as well as the status.
  EXPECT_EQ(readPicture(dir.filePath(QStringLiteral("psd.png"))).outcome.detail,
            codec::Detail(codec::FormatDetail{QStringLiteral("PSD")}));
}

}  // namespace
}  // namespace pelorin
