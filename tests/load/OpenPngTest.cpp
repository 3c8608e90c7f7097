// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>

#include "canvas/Canvas.h"
#include "load/LoadPng.h"
#include "messages/StatusWords.h"
#include "support/LoadFixtures.h"

namespace pelorin {
namespace {

using namespace test;

// A canvas and what it went through, in order.
struct Watched {
  Canvas canvas{QSize(33, 33), qRgb(255, 255, 255), true};
  QStringList log;
  Watched() {
    QObject::connect(&canvas, &Canvas::visibleChanged, &canvas, [this](bool visible) {
      log << (visible ? QStringLiteral("shown") : QStringLiteral("hidden"));
    });
    QObject::connect(&canvas, &Canvas::sizeChanged, &canvas,
                     [this](QSize s) { log << QStringLiteral("size %1x%2").arg(s.width()).arg(s.height()); });
    QObject::connect(&canvas, &Canvas::refreshed, &canvas, [this] { log << QStringLiteral("refreshed"); });
  }
};

TEST(LoadPng, HidesSizesDrawsRefreshesAndShowsTheCanvas) {
  QTemporaryDir dir;
  const QImage picture = sampleImage(QSize(640, 480));
  const QString path = writeFile(dir, QStringLiteral("a.png"), encoded(picture, "png"));
  Watched w;
  const PngLoad result = LoadPng(w.canvas, path);
  ASSERT_TRUE(result.ok) << int(result.status);
  EXPECT_TRUE(result.isPng);
  EXPECT_EQ(result.status, codec::Status::Ok);
  EXPECT_EQ(w.canvas.size(), QSize(640, 480));
  EXPECT_EQ(w.canvas.Image(), picture);
  EXPECT_EQ(result.picture, picture);
  EXPECT_EQ(w.canvas.Image().constBits(), result.picture.constBits()) << "decoded once, shared";
  EXPECT_TRUE(w.canvas.Visible());
  EXPECT_EQ(w.log, QStringList({QStringLiteral("hidden"), QStringLiteral("size 640x480"),
                                QStringLiteral("refreshed"), QStringLiteral("shown")}));
}

TEST(LoadPng, SeventyThousandPixelsWideSizesTheCanvasToSeventyThousand) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, QStringLiteral("wide.png"),
                                 pngFile(70000, 1, 8, 0, QByteArray(1, '\0') + QByteArray(70000, '\x40')));
  Watched w;
  const PngLoad result = LoadPng(w.canvas, path);
  ASSERT_TRUE(result.ok) << int(result.status);
  EXPECT_EQ(w.canvas.size(), QSize(70000, 1));
  EXPECT_EQ(w.canvas.Image().pixel(69999, 0), qRgb(0x40, 0x40, 0x40));
}

struct Refusal {
  const char* name;
  QByteArray bytes;
  bool isPng;
};

class LoadPngRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(LoadPngRefusal, LeavesTheCanvasUntouched) {
  QTemporaryDir dir;
  const Refusal r = GetParam();
  const QString path = writeFile(dir, QString::fromLatin1(r.name), r.bytes);
  Watched w;
  SetPixel(w.canvas, 3, 4, packRgb(9, 8, 7));  // earlier work
  const QImage before = w.canvas.Image();
  w.log.clear();
  const PngLoad result = LoadPng(w.canvas, path);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.isPng, r.isPng);
  EXPECT_NE(result.status, codec::Status::Ok);
  EXPECT_TRUE(result.picture.isNull());
  EXPECT_EQ(w.canvas.Image(), before);
  EXPECT_EQ(w.canvas.size(), QSize(33, 33));
  EXPECT_TRUE(w.canvas.Visible());
  EXPECT_EQ(w.log, QStringList()) << "no step of the load ran";
}

INSTANTIATE_TEST_SUITE_P(Files, LoadPngRefusal,
                         testing::Values(Refusal{"bmp.png", encoded(sampleImage(), "bmp"), false},
                                         Refusal{"text.png", QByteArray("hello\n"), false},
                                         Refusal{"empty.png", QByteArray(), false},
                                         Refusal{"signature-only.png", pngSignature(), true},
                                         Refusal{"huge.png", pngClaiming(100000, 100000), true},
                                         Refusal{"bad-checksum.png", pngWithBadChecksum(), true},
                                         Refusal{"cut.png",
                                                 encoded(noiseImage(QSize(64, 64)), "png").left(120), true}),
                         [](const testing::TestParamInfo<Refusal>& info) {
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

class LoadPngReason : public testing::TestWithParam<Reason> {};

TEST_P(LoadPngReason, NamesWhyTheFileWasRefused) {
  QTemporaryDir dir;
  const Reason r = GetParam();
  Watched w;
  const PngLoad result = LoadPng(w.canvas, writeFile(dir, QString::fromLatin1(r.name), r.bytes));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(statusText(result.status, result.detail, Language::Japanese), QString::fromUtf8(r.words));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadPngReason,
    testing::Values(
        Reason{"text.png", QByteArray("hello\n"), "画像ファイルではないか、対応していない形式です。"},
        Reason{"huge.png", pngClaiming(100000, 100000),
               "画像が大きすぎます（100000 × 100000 ピクセル）。開けるのは 268,435,456 "
               "ピクセル（16384 × 16384）までです。"},
        Reason{"wide.png", pngClaiming(70000000, 1),
               "画像の幅が大きすぎます。開ける幅は 67,108,863 ピクセルまでです。"},
        Reason{"bad-checksum.png", pngWithBadChecksum(), "ファイルが壊れています。"},
        Reason{"text-before-header.png", pngSignature() + pngChunk("tEXt", "k") + pngClaiming(2, 2).mid(8),
               "ファイルが壊れています。"},
        Reason{"cut.png", encoded(noiseImage(QSize(64, 64)), "png").left(120),
               "ファイルが途中で切れています。"}),
    [](const testing::TestParamInfo<Reason>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(LoadPng, EveryCorruptSuiteFileLeavesTheCanvasUntouched) {
  const QDir dir(kTestData + QStringLiteral("/pngsuite/png"));
  const QStringList names = dir.entryList({QStringLiteral("x*.png")}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP();
  Watched w;
  const QImage before = w.canvas.Image();
  for (const QString& name : names) {
    const PngLoad result = LoadPng(w.canvas, dir.filePath(name));
    EXPECT_FALSE(result.ok) << name.toStdString();
    EXPECT_NE(result.status, codec::Status::Ok) << name.toStdString();
  }
  EXPECT_EQ(w.canvas.Image(), before);
  EXPECT_EQ(w.log, QStringList());
}

TEST(LoadPng, MissingFilesAndFoldersAreRefused) {
  QTemporaryDir dir;
  Watched w;
  for (const QString& path : {dir.filePath(QStringLiteral("nothing.png")), dir.path()}) {
    const PngLoad result = LoadPng(w.canvas, path);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.isPng);
    EXPECT_NE(result.status, codec::Status::Ok);
  }
  EXPECT_EQ(w.log, QStringList());
}

}  // namespace
}  // namespace pelorin
