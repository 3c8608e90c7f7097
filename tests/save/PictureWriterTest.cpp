// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "codec/JpegWriter.h"
#include "codec/PngReader.h"
#include "codec/PngWriter.h"
#include "fixtures/TestPictures.h"
#include "save/PictureWriter.h"
#include "support/Files.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using pelorin::test::opaqueRgb;

namespace {

using pelorin::test::fileBytes;

// A function that returns a value cannot use ASSERT, so a failed write is recorded with EXPECT and
// the caller still gets whatever bytes were written.
QByteArray written(const QImage& image, const SaveSettings& settings) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const codec::Outcome outcome = writePicture(image, settings, buffer);
  EXPECT_TRUE(outcome.ok()) << test::describe(outcome.detail);
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(test::writeBytes(path, bytes)); }

// The name serves only to label a failed comparison.
struct Picture {
  const char* name;
  QImage image;
};

// The odd widths exercise row ends: three-byte pixels give rows of 97 * 3 = 291 and 211 * 3 = 633
// bytes, neither a multiple of four, and at one bit per pixel 211 leaves three bits in the 27th
// byte.
std::vector<Picture> pictures() {
  return {{"photo", test::photoLikePicture(97, 53)},
          {"flat", test::flatPicture(211, 67)},
          {"mask", test::maskPicture(211, 67)}};
}

// The braces fill SaveFormat, SaveLevel and SaveProgressive in that order. Format 0 gives BMP, 1
// PNG and 2 JPEG; the level picks a compression choice for PNG and is the quality for JPEG.
TEST(PictureWriter, EachFormatWritesItsOwnKindOfFile) {
  const QImage image = test::flatPicture(40, 30);
  EXPECT_TRUE(written(image, {0, 0, 0}).startsWith("BM"));
  for (std::uint8_t level : {0, 1, 2})
    EXPECT_TRUE(written(image, {1, level, 0}).startsWith("\x89PNG\r\n\x1a\n"));
  // A JPEG starts with the marker FF D8, and the next marker begins with another FF.
  EXPECT_TRUE(written(image, {2, 88, 0}).startsWith("\xFF\xD8\xFF"));
}

TEST(PictureWriter, BmpAndEveryPngChoiceComeBackExactly) {
  for (const Picture& picture : pictures()) {
    // The format is named so that Qt uses its BMP reader instead of guessing from the content.
    const QImage bmp = QImage::fromData(written(picture.image, {0, 0, 0}), "BMP");
    EXPECT_EQ(opaqueRgb(bmp), opaqueRgb(picture.image)) << picture.name;
    for (std::uint8_t level : {0, 1, 2}) {
      const QByteArray png = written(picture.image, {1, level, 0});
      EXPECT_EQ(opaqueRgb(QImage::fromData(png, "PNG")), opaqueRgb(picture.image))
          << picture.name << int(level);
      // The same bytes also go through the project's own reader, so a PNG that only one of the two
      // decoders accepts is noticed.
      QBuffer buffer;
      buffer.setData(png);
      buffer.open(QIODevice::ReadOnly);
      QImage own;
      // ASSERT stops the test on a failed read, before the image it should have filled is
      // compared.
      ASSERT_EQ(codec::readPng(buffer, &own).status, codec::Status::Ok);
      EXPECT_EQ(opaqueRgb(own), opaqueRgb(picture.image)) << picture.name << int(level);
    }
  }
}

TEST(PictureWriter, PixelsAloneDecideTheBytes) {
  // The same pixels from different sources carry different densities; the files must not differ.
  QImage a = test::flatPicture(40, 30);
  QImage b = a.copy();
  // At 0.0254 metres to the inch, 2835 dots per metre is about 72 per inch, 3937 about 100 and
  // 11811 about 300. The second picture thus differs from the first in both directions and is
  // uneven in itself.
  a.setDotsPerMeterX(2835);
  a.setDotsPerMeterY(2835);
  b.setDotsPerMeterX(3937);
  b.setDotsPerMeterY(11811);
  for (const SaveSettings& settings : {SaveSettings{.SaveFormat = 0, .SaveLevel = 0, .SaveProgressive = 0},
                                       SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0},
                                       SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0},
                                       SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = -1}})
    EXPECT_EQ(written(a, settings), written(b, settings))
        << int(settings.SaveFormat) << ' ' << int(settings.SaveLevel);
}

TEST(PictureWriter, JpegTakesQualityAndProgressiveFromTheSettings) {
  const QImage image = test::photoLikePicture(120, 90);
  // A SaveProgressive of -1 turns progressive coding on and 0 turns it off; all else is equal
  // between these two files.
  const QByteArray progressive = written(image, {2, 40, -1});
  const QByteArray baseline = written(image, {2, 40, 0});
  // FF C2 is the marker that opens a progressive frame. Compressed picture data puts a zero byte
  // after each FF, so it cannot produce this pair by chance.
  EXPECT_TRUE(progressive.contains("\xFF\xC2"));
  EXPECT_FALSE(baseline.contains("\xFF\xC2"));
  // Only the quality differs, 10 against 90, so the smaller size shows that the level reaches the
  // encoder.
  EXPECT_LT(written(image, {2, 10, 0}).size(), written(image, {2, 90, 0}).size());
  EXPECT_EQ(QImage::fromData(baseline, "JPEG").size(), image.size());
}

// The valid range of the level depends on the format: 0 is a proper PNG choice but is refused as a
// JPEG quality, and PNG takes 0 to 2, so 3 is the first value too high.
TEST(PictureWriter, SettingsOutsideTheirRangesWriteNothing) {
  const QImage image = test::flatPicture(20, 20);
  for (const SaveSettings& settings :
       {SaveSettings{.SaveFormat = 5, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 255, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 4, .SaveLevel = 101, .SaveProgressive = -1},
        SaveSettings{.SaveFormat = 1, .SaveLevel = 3, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 2, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 2, .SaveLevel = 101, .SaveProgressive = -1}}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const codec::Outcome outcome = writePicture(image, settings, buffer);
    EXPECT_FALSE(outcome.ok()) << int(settings.SaveFormat) << ' ' << int(settings.SaveLevel);
    // Not even a file header may come out, so the settings have to be judged before the first byte
    // is written.
    EXPECT_TRUE(bytes.isEmpty());
  }
}

// Each test gets its own empty folder, so a test can state the full list of names it expects at
// the end.
class SavePictureFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // Hidden files are listed as well, so a leftover temporary file with a dot name would break the
  // comparisons.
  QStringList entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  QTemporaryDir dir_;
};

TEST_F(SavePictureFileTest, FileHoldsExactlyWhatTheWriterMakes) {
  const QImage image = test::photoLikePicture(64, 40);
  for (const SaveSettings& settings :
       {SaveSettings{.SaveFormat = 0, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = -1}}) {
    // One name serves all three formats, so the second and third rounds replace an existing file.
    // It has a space and letters outside ASCII, and its ending belongs to none of the formats.
    const QString target = path(QStringLiteral("保存テスト ñ.dat"));
    const codec::Outcome outcome = savePictureFile(image, settings, target);
    ASSERT_TRUE(outcome.ok()) << test::describe(outcome.detail);
    // The file must equal what writePicture makes in memory: saving neither adds, drops nor
    // changes a byte.
    EXPECT_EQ(fileBytes(target), written(image, settings)) << int(settings.SaveFormat);
  }
  EXPECT_EQ(entries(), QStringList{QStringLiteral("保存テスト ñ.dat")});
}

// The window and pelorin-cli both save through savePictureFile on every core; the codec on one
// thread must give the same file, so neither the caller nor the machine changes the bytes.
TEST_F(SavePictureFileTest, PngFileIsTheCodecsOwnOnOneThread) {
  const QImage image = test::photoLikePicture(640, 1900);  // several bands of rows
  for (std::uint8_t level : {0, 1, 2}) {
    const QString target = path(QStringLiteral("agree.png"));
    const codec::Outcome saved = savePictureFile(image, {1, level, 0}, target);
    ASSERT_TRUE(saved.ok()) << test::describe(saved.detail);
    QString error;
    QByteArray single;
    QBuffer buffer(&single);
    buffer.open(QIODevice::WriteOnly);
    // The level is cast straight to PngCompression, so the numbers in the settings and in that
    // type must keep matching. The last argument limits the codec to one thread.
    ASSERT_TRUE(codec::writePng(image, codec::PngCompression(level), buffer, 1).ok());
    EXPECT_EQ(fileBytes(target), single) << int(level);
  }
}

TEST_F(SavePictureFileTest, TypeFollowsTheSettingsNotTheName) {
  const QImage image = test::flatPicture(30, 20);
  // A BMP is saved under a .jpg name: the ending does not change the format, and nothing is
  // reported as wrong.
  ASSERT_TRUE(savePictureFile(image, {0, 0, 0}, path(QStringLiteral("picture.jpg"))).ok());
  EXPECT_TRUE(fileBytes(path(QStringLiteral("picture.jpg"))).startsWith("BM"));
  ASSERT_TRUE(savePictureFile(image, {1, 0, 0}, path(QStringLiteral("noextension"))).ok());
  EXPECT_TRUE(fileBytes(path(QStringLiteral("noextension"))).startsWith("\x89PNG"));
  // The names are stored exactly as given, with no ending added to the one that had none.
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("noextension"), QStringLiteral("picture.jpg")}));
}

TEST_F(SavePictureFileTest, ReplacesALongerFileWhole) {
  const QString target = path(QStringLiteral("old.png"));
  // Far longer than the new PNG, as 40 * 40 pixels take only 6400 bytes even at four bytes each.
  // Writing over the old file without cutting it would leave a tail of x bytes that the full
  // comparison finds.
  writeFile(target, QByteArray(100000, 'x'));
  ASSERT_TRUE(savePictureFile(test::maskPicture(40, 40), {1, 0, 0}, target).ok());
  EXPECT_EQ(fileBytes(target), written(test::maskPicture(40, 40), {1, 0, 0}));
}

TEST_F(SavePictureFileTest, FailedSaveKeepsTheOldFileByteForByte) {
  const QString target = path(QStringLiteral("keep.jpg"));
  const QByteArray old = written(test::photoLikePicture(50, 50), {2, 88, 0});
  writeFile(target, old);
  // Encoder failures after the temporary file was opened: a side JPEG cannot hold, and bad settings.
  const QImage tooWide(codec::kMaxJpegSide + 1, 2, QImage::Format_RGB32);
  for (const auto& [image, settings] :
       {std::pair{tooWide, SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0}},
        std::pair{test::flatPicture(10, 10),
                  SaveSettings{.SaveFormat = 2, .SaveLevel = 0, .SaveProgressive = 0}},
        std::pair{test::flatPicture(10, 10),
                  SaveSettings{.SaveFormat = 1, .SaveLevel = 9, .SaveProgressive = 0}}}) {
    // Each of the three failures starts from the same old file, so the checks below show after
    // every round that it was not touched and that nothing else was left in the folder.
    EXPECT_FALSE(savePictureFile(image, settings, target).ok());
    EXPECT_EQ(fileBytes(target), old);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("keep.jpg")});
  }
}

// A stop asked for from another thread (Ctrl+C in the Python module) fails the save at its next
// write, whichever format, keeps the old file and leaves no temporary file behind.
TEST_F(SavePictureFileTest, StoppedSaveWritesNothingAndKeepsTheOldFile) {
  const QString target = path(QStringLiteral("kept.png"));
  writeFile(target, "the old file");
  // The flag is set before the save begins, so the outcome does not depend on timing between
  // threads.
  const std::atomic<bool> stop{true};
  for (const SaveSettings& settings :
       {SaveSettings{.SaveFormat = 0, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0},
        SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0}}) {
    // Each format is tried on an existing file and on a new name: the first must keep its content,
    // the second must not appear at all.
    for (const QString& name : {QStringLiteral("kept.png"), QStringLiteral("new.png")}) {
      const codec::Outcome outcome =
          savePictureFile(test::photoLikePicture(64, 40), settings, path(name), SaveMode::Replace, &stop);
      // A stop has no status of its own here; the caller sees the same WriteFailed as for a write
      // that failed.
      EXPECT_EQ(outcome.status, codec::Status::WriteFailed) << int(settings.SaveFormat);
      EXPECT_EQ(entries(), QStringList{QStringLiteral("kept.png")});
      EXPECT_EQ(fileBytes(target), QByteArray("the old file"));
    }
  }
  // With the flag present but false the save must go through, so it is the flag's value that stops
  // a save and not the mere passing of one.
  const std::atomic<bool> going{false};
  ASSERT_TRUE(savePictureFile(test::flatPicture(8, 8), {1, 0, 0}, target, SaveMode::Replace, &going).ok());
  EXPECT_EQ(fileBytes(target), written(test::flatPicture(8, 8), {1, 0, 0}));
}

TEST_F(SavePictureFileTest, PathsThatCannotBeWrittenFailCleanly) {
  // Even root cannot write below a regular file, nor replace a folder by a file.
  writeFile(path(QStringLiteral("plain")), "data");
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
  // The two failures are told apart: a path that leads through a regular file is NotFound, while a
  // target that is itself a folder is IsFolder.
  const std::pair<QString, codec::Status> cases[] = {
      {path(QStringLiteral("plain/inside.bmp")), codec::Status::NotFound},
      {path(QStringLiteral("folder")), codec::Status::IsFolder}};
  for (const auto& [target, reason] : cases)
    EXPECT_EQ(savePictureFile(test::flatPicture(10, 10), {0, 0, 0}, target).status, reason)
        << target.toStdString();
  // The failed saves must leave both obstacles as they were: the file with its content, the folder
  // still a folder, and nothing new beside them.
  EXPECT_EQ(fileBytes(path(QStringLiteral("plain"))), "data");
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder"))).isDir());
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
}

}  // namespace
