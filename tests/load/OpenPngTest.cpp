// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>

#include "canvas/Canvas.h"
#include "load/OpenPicture.h"
#include "messages/StatusWords.h"
#include "support/LoadFixtures.h"
#include "support/OutcomeText.h"

namespace pelorin {
namespace {

using namespace test;

// The PNG way into the canvases: what a user sees of a PNG that opens and of one that does not.
struct Canvases {
  Canvas PicDisp{QSize(33, 33), qRgb(255, 255, 255), true};
  Canvas PicBG{QSize(33, 33), qRgb(255, 255, 255), true};
};

TEST(OpenPng, SeventyThousandPixelsWideSizesTheCanvasesToSeventyThousand) {
  QTemporaryDir dir;
  // One row of 8-bit grey: a zero filter byte, then one byte for each of the 70000 pixels. The
  // width does not fit in 16 bits, where it would wrap to 70000 - 65536 = 4464.
  const QString path = writeFile(dir, QStringLiteral("wide.png"),
                                 pngFile(70000, 1, 8, 0, QByteArray(1, '\0') + QByteArray(70000, '\x40')));
  Canvases c;
  const codec::Outcome result = openPicture(c.PicDisp, c.PicBG, path);
  ASSERT_TRUE(result.ok()) << int(result.status);
  EXPECT_EQ(c.PicDisp.size(), QSize(70000, 1));
  EXPECT_EQ(c.PicBG.size(), QSize(70000, 1));
  // The last column shows that the row was decoded to its end, and that grey 0x40 became equal
  // red, green and blue.
  EXPECT_EQ(c.PicDisp.Image().pixel(69999, 0), qRgb(0x40, 0x40, 0x40));
}

struct Refusal {
  const char* name;
  QByteArray bytes;
};

class OpenPngRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(OpenPngRefusal, LeavesTheCanvasesUntouched) {
  QTemporaryDir dir;
  const Refusal r = GetParam();
  const QString path = writeFile(dir, QString::fromLatin1(r.name), r.bytes);
  Canvases c;
  // The canvas starts all white, so without this pixel a canvas that was wiped and made again at
  // 33 by 33 would pass the comparison.
  SetPixel(c.PicDisp, 3, 4, packRgb(9, 8, 7));  // earlier work
  const QImage before = c.PicDisp.Image();
  const codec::Outcome result = openPicture(c.PicDisp, c.PicBG, path);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.status, codec::Status::Ok);
  EXPECT_EQ(c.PicDisp.Image(), before);
  EXPECT_EQ(c.PicDisp.size(), QSize(33, 33));
  EXPECT_TRUE(c.PicDisp.Visible());
  EXPECT_TRUE(c.PicBG.Picture().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenPngRefusal,
    testing::Values(Refusal{"text.png", QByteArray("hello\n")}, Refusal{"empty.png", QByteArray()},
                    Refusal{"signature-only.png", pngSignature()},
                    Refusal{"huge.png", pngClaiming(100000, 100000)},
                    Refusal{"bad-checksum.png", pngWithBadChecksum()},
                    Refusal{"cut.png", encoded(noiseImage(QSize(64, 64)), "png").left(120)}),
    [](const testing::TestParamInfo<Refusal>& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter name, so
      // "signature-only.png" becomes "signature_only_png". The cast matters because std::isalnum
      // is undefined for negative char values.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

struct Reason {
  const char* name;
  QByteArray bytes;
  const char* words;  // UTF-8
};

class OpenPngReason : public testing::TestWithParam<Reason> {};

TEST_P(OpenPngReason, NamesWhyTheFileWasRefused) {
  QTemporaryDir dir;
  const Reason r = GetParam();
  Canvases c;
  const codec::Outcome result =
      openPicture(c.PicDisp, c.PicBG, writeFile(dir, QString::fromLatin1(r.name), r.bytes));
  EXPECT_FALSE(result.ok());
  // The language is passed explicitly, so the expected words do not depend on the locale of the
  // machine. The whole sentence is compared, including numbers and punctuation.
  EXPECT_EQ(statusText(result, Language::Japanese), QString::fromUtf8(r.words));
}

// The two size cases hit different limits. 100000 × 100000 is 10,000,000,000 pixels, over
// 268,435,456. 70,000,000 × 1 is under that count but wider than 67,108,863, so the message is
// about the width. In text-before-header.png, mid(8) drops the second signature, so the tEXt chunk
// comes ahead of IHDR.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenPngReason,
    testing::Values(
        Reason{"text.png", QByteArray("hello\n"), "画像ファイルではないか、対応していない形式です。"},
        Reason{"huge.png", pngClaiming(100000, 100000),
               "画像が大きすぎます（100000 × 100000 ピクセル）。開けるのは 268,435,456 "
               "ピクセル（16384 × 16384）までです。"},
        Reason{"wide.png", pngClaiming(70000000, 1),
               "画像の幅が大きすぎます。開ける幅は 67,108,863 ピクセルまでです。"},
        // What the decoder found, in its own words.
        Reason{"bad-checksum.png", pngWithBadChecksum(), "ファイルが壊れています（CRC error）。"},
        Reason{"text-before-header.png", pngSignature() + pngChunk("tEXt", "k") + pngClaiming(2, 2).mid(8),
               "ファイルが壊れています（the first chunk is not IHDR）。"},
        Reason{"cut.png", encoded(noiseImage(QSize(64, 64)), "png").left(120),
               "ファイルが途中で切れています。"}),
    [](const testing::TestParamInfo<Reason>& info) {
      // Names must stay distinct after the replacement: two that differ only in punctuation would
      // become the same test name, which GoogleTest rejects.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(OpenPng, EveryCorruptSuiteFileLeavesTheCanvasesUntouched) {
  const QDir dir(kTestData + QStringLiteral("/pngsuite/png"));
  const QStringList names = dir.entryList({QStringLiteral("x*.png")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  // One pair of canvases serves the whole loop, so a change made by any of the files remains
  // visible to the comparison at the end.
  Canvases c;
  const QImage before = c.PicDisp.Image();
  for (const QString& name : names) {
    const codec::Outcome result = openPicture(c.PicDisp, c.PicBG, dir.filePath(name));
    EXPECT_FALSE(result.ok()) << name.toStdString();
    EXPECT_NE(result.status, codec::Status::Ok) << name.toStdString();
  }
  EXPECT_EQ(c.PicDisp.Image(), before);
  EXPECT_EQ(c.PicDisp.size(), QSize(33, 33));
}

}  // namespace
}  // namespace pelorin
