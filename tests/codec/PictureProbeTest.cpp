// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "codec/PictureProbe.h"

namespace pelorin::codec {
namespace {

// Tests the probes that read the structure of GIF and BMP files, giving the dimensions and whether
// the data reaches its end. Files from the test data folder are passed whole and cut short through
// an in-memory device, and a test skips itself when its pictures are absent.
const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

// A file that cannot be opened gives an empty array, which the GIF test takes as the sign to skip.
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
  // The first frame claims far more than the 32 by 32 screen, so the probe must report both sizes
  // separately.
  EXPECT_EQ(s.frameWidth, 65535);
  EXPECT_EQ(s.frameHeight, 1321);
  EXPECT_FALSE(s.complete);
  // Five bytes are one short of the GIF signature with its version.
  EXPECT_FALSE(probe(probeGif, QByteArray("GIF87")).parsed);
}

TEST(BmpStructure, EveryGoodSuiteFileIsCompleteAndCutsAreNot) {
  const QDir good(kTestData + QStringLiteral("/bmpsuite/g"));
  const QStringList names = good.entryList({QStringLiteral("*.bmp")}, QDir::Files);
  // An empty folder would make the loop below pass without checking anything.
  if (names.isEmpty()) GTEST_SKIP();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(good.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const PictureStructure s = probe(probeBmp, bytes);
    EXPECT_TRUE(s.parsed);
    EXPECT_TRUE(s.complete);
    // Qt's own reader supplies the expected size, so no table of dimensions is needed.
    EXPECT_EQ(QSize(int(s.width), int(s.height)), QImage(file.fileName()).size());
    EXPECT_FALSE(probe(probeBmp, bytes.left(bytes.size() - 1)).complete) << "one byte short";
  }
  EXPECT_FALSE(probe(probeBmp, readData(QStringLiteral("bmpsuite/b/shortfile.bmp"))).complete);
  EXPECT_FALSE(probe(probeBmp, QByteArray("BM")).parsed);
}

}  // namespace
}  // namespace pelorin::codec
