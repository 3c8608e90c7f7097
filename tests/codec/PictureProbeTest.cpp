#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "codec/PictureProbe.h"

namespace pelorin::codec {
namespace {

const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

QByteArray readData(const QString& relative) {
  QFile file(kTestData + u'/' + relative);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PictureStructure probe(PictureStructure (*prober)(QIODevice&), const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return prober(buffer);
}

// A JPEG skeleton: a progressive frame header and that many scans of one byte each.
QByteArray jpegWithScans(int scans) {
  QByteArray jpeg("\xFF\xD8\xFF\xC2\x00\x0B\x08\x00\x02\x00\x03\x01\x01\x11\x00", 15);
  for (int i = 0; i < scans; ++i) jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x55", 11);
  return jpeg + QByteArray("\xFF\xD9", 2);
}

struct Case {
  const char* file;
  qint64 width;
  qint64 height;
  int scans;
  bool complete;
};

class JpegStructure : public testing::TestWithParam<Case> {};

TEST_P(JpegStructure, SizeScansAndEnd) {
  const Case c = GetParam();
  const QByteArray bytes = readData(QString::fromLatin1(c.file));
  if (bytes.isEmpty()) GTEST_SKIP() << "absent: " << c.file;
  const PictureStructure s = probe(probeJpeg, bytes);
  EXPECT_TRUE(s.parsed);
  EXPECT_EQ(s.width, c.width);
  EXPECT_EQ(s.height, c.height);
  EXPECT_EQ(s.scans, c.scans);
  EXPECT_EQ(s.complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegStructure,
                         testing::Values(Case{"libjpeg-turbo/testorig.jpg", 227, 149, 1, true},
                                         Case{"libjpeg-turbo/testorig-progressive.jpg", 227, 149, 10, true},
                                         Case{"libjpeg-turbo/testimgari.jpg", 227, 149, 1, true},
                                         Case{"pillow-edge/jpeg/junk_jpeg_header.jpg", 1024, 768, 1, true},
                                         Case{"pillow-edge/jpeg/jpeg_ff00_header.jpg", 300, 225, 1, true},
                                         Case{"pillow-edge/jpeg/truncated_app14.jpg", 100, 100, 1, true},
                                         Case{"pillow-edge/jpeg/truncated_jpeg.jpg", 100, 100, 10, false}));

TEST(JpegStructure, EveryCutOfABaselineFileIsIncomplete) {
  const QByteArray whole = readData(QStringLiteral("libjpeg-turbo/testorig.jpg"));
  if (whole.isEmpty()) GTEST_SKIP();
  for (qsizetype length : {qsizetype(2), qsizetype(200), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(probe(probeJpeg, whole.left(length)).complete);
  }
}

TEST(JpegStructure, CountsScansOnlyUpToOneOverTheLimit) {
  EXPECT_EQ(probe(probeJpeg, jpegWithScans(kMaxJpegScans)).scans, kMaxJpegScans);
  EXPECT_TRUE(probe(probeJpeg, jpegWithScans(kMaxJpegScans)).complete);
  EXPECT_EQ(probe(probeJpeg, jpegWithScans(5000)).scans, kMaxJpegScans + 1);
  EXPECT_FALSE(probe(probeJpeg, QByteArray("GIF89a")).parsed);
}

TEST(GifStructure, ScreenFirstFrameAndItsEnd) {
  const QByteArray hopper = readData(QStringLiteral("pillow-edge/gif/hopper.gif"));
  const QByteArray bomb = readData(QStringLiteral("pillow-edge/gif/decompression_bomb.gif"));
  const QByteArray dispose = readData(QStringLiteral("pillow-edge/gif/dispose_bgnd.gif"));
  if (hopper.isEmpty() || bomb.isEmpty() || dispose.isEmpty()) GTEST_SKIP();

  PictureStructure s = probe(probeGif, hopper);
  EXPECT_TRUE(s.parsed);
  EXPECT_EQ(QSize(int(s.width), int(s.height)), QSize(128, 128));
  EXPECT_EQ(QSize(int(s.frameWidth), int(s.frameHeight)), QSize(128, 128));
  EXPECT_TRUE(s.complete);
  EXPECT_FALSE(probe(probeGif, hopper.left(hopper.size() / 2)).complete);
  EXPECT_FALSE(probe(probeGif, hopper.left(800)).complete);

  // Later frames are not the picture: an animation is complete once its first frame is.
  EXPECT_TRUE(probe(probeGif, dispose.left(dispose.size() - 40)).complete);

  s = probe(probeGif, bomb);
  EXPECT_EQ(QSize(int(s.width), int(s.height)), QSize(32, 32));
  EXPECT_EQ(s.frameWidth, 65535);
  EXPECT_EQ(s.frameHeight, 1321);
  EXPECT_FALSE(s.complete);
  EXPECT_FALSE(probe(probeGif, QByteArray("GIF87")).parsed);
}

TEST(BmpStructure, EveryGoodSuiteFileIsCompleteAndCutsAreNot) {
  const QDir good(kTestData + QStringLiteral("/bmpsuite/g"));
  const QStringList names = good.entryList({QStringLiteral("*.bmp")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(good.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const PictureStructure s = probe(probeBmp, bytes);
    EXPECT_TRUE(s.parsed);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(QSize(int(s.width), int(s.height)), QImage(file.fileName()).size());
    EXPECT_FALSE(probe(probeBmp, bytes.left(bytes.size() - 1)).complete) << "one byte short";
  }
  EXPECT_FALSE(probe(probeBmp, readData(QStringLiteral("bmpsuite/b/shortfile.bmp"))).complete);
  EXPECT_FALSE(probe(probeBmp, QByteArray("BM")).parsed);
}

}  // namespace
}  // namespace pelorin::codec
