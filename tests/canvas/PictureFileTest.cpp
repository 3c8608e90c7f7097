/*
 * Checks that pictures are loaded by what their bytes say and that saving gives a BMP. A small
 * sample picture is written to a temporary folder by Qt's own writer, in a format that may
 * contradict the file name, and then read through LoadPicture. BMP and JPEG must load and PNG must
 * be refused. A failed load gives a null picture; an empty path gives one too, but counts as
 * success.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include "canvas/PictureFile.h"

namespace pelorin {
namespace {

// No channel passes 200, so nothing wraps and the pixels all differ.
QImage sample() {
  QImage image(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x * 50, y * 100, 7));
  return image;
}

// The explicit format overrides the name's extension. The caller's folder must outlive the
// returned path, because the folder is deleted with its object. EXPECT is used since ASSERT cannot
// leave a function that returns a value.
QString writeAs(const QTemporaryDir& dir, const QString& name, const char* format) {
  const QString path = dir.filePath(name);
  QImageWriter writer(path, format);
  EXPECT_TRUE(writer.write(sample())) << writer.errorString().toStdString();
  return path;
}

TEST(LoadPicture, EmptyPathGivesTheEmptyPicture) {
  const LoadedPicture loaded = LoadPicture(QString());
  EXPECT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.picture.isNull());
}

struct ByContent {
  const char* name;
  const char* format;
  bool loads;
};

class LoadPictureByContent : public testing::TestWithParam<ByContent> {};

TEST_P(LoadPictureByContent, DecidesByContentNotName) {
  QTemporaryDir dir;
  const ByContent c = GetParam();
  const QString path = writeAs(dir, QString::fromUtf8(c.name), c.format);
  const LoadedPicture loaded = LoadPicture(path);
  EXPECT_EQ(loaded.ok(), c.loads) << loaded.error.toStdString();
  // Only size and format are compared, as JPEG does not keep exact pixels.
  if (c.loads) {
    EXPECT_EQ(loaded.picture.size(), QSize(5, 3));
    EXPECT_EQ(loaded.picture.format(), QImage::Format_RGB32);
  } else {
    EXPECT_TRUE(loaded.picture.isNull());
    EXPECT_FALSE(loaded.error.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadPictureByContent,
                         testing::Values(ByContent{"bmp-named.png", "bmp", true},
                                         ByContent{"plain.bmp", "bmp", true},
                                         ByContent{"jpeg-named.gif", "jpeg", true},
                                         ByContent{"png-named.bmp", "png", false},
                                         ByContent{"plain.png", "png", false}));

TEST(LoadPicture, BmpPixelsAreExact) {
  QTemporaryDir dir;
  const LoadedPicture loaded = LoadPicture(writeAs(dir, QStringLiteral("a.bmp"), "bmp"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.picture, sample());
}

TEST(LoadPicture, TextAndMissingFilesAreErrors) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("text.gif"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture at all\n");
  // Closing flushes the text to disk before LoadPicture opens the file.
  f.close();
  // The folder itself is tried too: a path that exists but is no file must fail like a missing
  // one.
  for (const QString& path : {text, dir.filePath(QStringLiteral("missing.bmp")), dir.path()}) {
    const LoadedPicture loaded = LoadPicture(path);
    EXPECT_FALSE(loaded.ok()) << path.toStdString();
    EXPECT_TRUE(loaded.picture.isNull());
  }
}

TEST(SavePicture, WritesBmp) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  QString error;
  ASSERT_TRUE(SavePicture(sample(), buffer, &error));
  EXPECT_TRUE(buffer.data().startsWith("BM"));
  // The decoder may choose another pixel format, so the result is converted before it is compared.
  EXPECT_EQ(QImage::fromData(buffer.data(), "bmp").convertToFormat(QImage::Format_RGB32), sample());
}

}  // namespace
}  // namespace pelorin
