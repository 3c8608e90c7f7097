// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "load/OpenPicture.h"
#include "support/LoadFixtures.h"

namespace pelorin {
namespace {

using namespace test;

// Checks that opening a picture file either replaces what both canvases hold or, when refused,
// leaves both as they were. Bytes go into a temporary folder, and their path goes to openPicture
// with a fresh pair of canvases. expectHolds is the one statement of success: size, image and kept
// picture agree on both sides. The refusal tests take copies beforehand and compare afterwards,
// since an outcome that is not ok says nothing by itself about the canvases.
struct Canvases {
  // The two canvases start with different sizes and colours, and no picture loaded here has either
  // size, so expectHolds cannot pass on the starting state.
  Canvas PicDisp{QSize(468, 320), qRgb(0xFF, 0xFF, 0xFF), true};
  Canvas PicBG{QSize(33, 33), qRgb(0xC0, 0xFF, 0xC0), true};
};

void expectHolds(const Canvases& c, const QImage& picture) {
  EXPECT_EQ(c.PicDisp.size(), picture.size());
  EXPECT_EQ(c.PicBG.size(), picture.size());
  EXPECT_EQ(c.PicDisp.Image(), picture);
  EXPECT_EQ(c.PicBG.Image(), picture);
  EXPECT_EQ(c.PicBG.Picture(), picture) << "restore brings this back";
  EXPECT_EQ(c.PicDisp.Picture(), picture);
  // Equal pixels are not enough here. QImage shares its buffer between copies, so equal addresses
  // prove one decode; a second decode or a deep copy would pass the checks above and fail this
  // one.
  EXPECT_EQ(c.PicBG.Picture().constBits(), c.PicDisp.Picture().constBits()) << "decoded once, shared";
}

TEST(OpenPicture, EachFormatBecomesThePictureOfBothCanvases) {
  QTemporaryDir dir;
  const QImage picture = sampleImage(QSize(40, 30));
  // Both formats are lossless, so the result can be compared exactly. The file name "p" has no
  // extension, which leaves only the content to tell the format.
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    Canvases c;
    const codec::Outcome outcome =
        openPicture(c.PicDisp, c.PicBG, writeFile(dir, QStringLiteral("p"), encoded(picture, format)));
    ASSERT_TRUE(outcome.ok()) << int(outcome.status);
    EXPECT_FALSE(outcome.incomplete());
    expectHolds(c, picture);
  }
}

TEST(OpenPicture, APngAfterAJpegIsThePictureAsLoaded) {
  QTemporaryDir dir;
  Canvases c;
  ASSERT_TRUE(
      openPicture(c.PicDisp, c.PicBG, writeFile(dir, QStringLiteral("a.jpg"), encoded(sampleImage(), "jpeg")))
          .ok());
  const QImage png = sampleImage(QSize(12, 9));
  ASSERT_TRUE(
      openPicture(c.PicDisp, c.PicBG, writeFile(dir, QStringLiteral("b.png"), encoded(png, "png"))).ok());
  expectHolds(c, png);
}

TEST(OpenPicture, AnOpenAfterAPassThrowsThePassAway) {
  QTemporaryDir dir;
  Canvases c;
  const QString path = writeFile(dir, QStringLiteral("a.bmp"), encoded(sampleImage(), "bmp"));
  ASSERT_TRUE(openPicture(c.PicDisp, c.PicBG, path).ok());
  // Without this edit the second open would have nothing to undo, and the test would pass even if
  // it did nothing.
  SetPixel(c.PicDisp, 1, 1, packRgb(1, 2, 3));
  ASSERT_TRUE(openPicture(c.PicDisp, c.PicBG, path).ok());
  expectHolds(c, sampleImage());
}

TEST(OpenPicture, ACutJpegLoadsMarkedIncomplete) {
  const QByteArray jpeg = readFile(kTestData + QStringLiteral("/pillow-edge/jpeg/truncated_jpeg.jpg"));
  if (jpeg.isEmpty()) GTEST_SKIP();
  QTemporaryDir dir;
  Canvases c;
  const codec::Outcome outcome =
      openPicture(c.PicDisp, c.PicBG, writeFile(dir, QStringLiteral("t.jpg"), jpeg));
  // A cut JPEG counts as a success: the canvases take the picture, and only incomplete() tells it
  // from a whole one.
  EXPECT_TRUE(outcome.ok());
  EXPECT_TRUE(outcome.incomplete());
  EXPECT_EQ(c.PicDisp.size(), QSize(100, 100));
}

struct Bad {
  const char* name;
  QByteArray bytes;
};

class OpenPictureRefusal : public testing::TestWithParam<Bad> {};

TEST_P(OpenPictureRefusal, ChangesNothing) {
  QTemporaryDir dir;
  Canvases c;
  ASSERT_TRUE(openPicture(c.PicDisp, c.PicBG,
                          writeFile(dir, QStringLiteral("good.bmp"), encoded(sampleImage(), "bmp")))
                  .ok());
  SetPixel(c.PicDisp, 2, 2, packRgb(200, 100, 50));  // a pass's result
  // The edited pixel sets the display apart from the loaded picture, so a refusal that put the
  // loaded picture back into PicDisp would show up as well.
  const QImage display = c.PicDisp.Image();
  const QImage reference = c.PicBG.Image();
  const QImage loaded = c.PicBG.Picture();

  const codec::Outcome outcome =
      openPicture(c.PicDisp, c.PicBG, writeFile(dir, QString::fromUtf8(GetParam().name), GetParam().bytes));
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.status, codec::Status::Ok);
  EXPECT_EQ(c.PicDisp.Image(), display);
  EXPECT_EQ(c.PicBG.Image(), reference);
  EXPECT_EQ(c.PicBG.Picture(), loaded);
  EXPECT_EQ(c.PicDisp.Picture(), loaded);
  EXPECT_TRUE(c.PicDisp.Visible());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenPictureRefusal,
                         testing::Values(Bad{"text.gif", QByteArray("just words\n")},
                                         Bad{"empty.bmp", QByteArray()},
                                         Bad{"cut.png", encoded(noiseImage(QSize(64, 64)), "png").left(200)},
                                         Bad{"cut.bmp", encoded(noiseImage(QSize(64, 64)), "bmp").left(5000)},
                                         Bad{"huge.png", pngClaiming(100000, 100000)},
                                         Bad{"signature-only.png", pngSignature()},
                                         Bad{"bad-checksum.png", pngWithBadChecksum()}));

TEST(OpenPicture, MissingFilesAndFoldersChangeNothing) {
  QTemporaryDir dir;
  Canvases c;
  const QImage before = c.PicDisp.Image();
  for (const QString& path : {dir.filePath(QStringLiteral("none.png")), dir.path()}) {
    const codec::Outcome outcome = openPicture(c.PicDisp, c.PicBG, path);
    EXPECT_FALSE(outcome.ok());
    EXPECT_NE(outcome.status, codec::Status::Ok);
  }
  EXPECT_EQ(c.PicDisp.Image(), before);
  // Nothing was opened before, so the kept picture must still be null after both refusals.
  EXPECT_TRUE(c.PicBG.Picture().isNull());
}

}  // namespace
}  // namespace pelorin
