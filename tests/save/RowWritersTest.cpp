// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QBuffer>

#include "codec/PngRows.h"
#include "fixtures/TestPictures.h"
#include "save/PictureWriter.h"
#include "save/RowWriters.h"
#include "support/BandFixtures.h"
#include "support/OutcomeText.h"

namespace pelorin {
namespace {

using codec::Outcome;

// Checks that handling a picture in bands gives what handling it whole gives. One group asks
// makeRowWriter for a writer under the settings in kSettings and compares its existence with
// writesInRows; the next feeds bands to that writer and holds the bytes against writePicture's.
// The last group feeds RowSurveyor in bands and compares its findings with test::surveyOf, which
// looks at the whole picture. A writer is given its survey when it is made, takes the rows top to
// bottom, and needs finish() after the last band.
QImage filled(QRgb colour) {
  QImage picture(9, 4, QImage::Format_RGB32);
  picture.fill(colour);
  return picture;
}

TEST(RowSurvey, AMasksSurveyIsWhatItsPixelsShow) {
  // A picture of one colour must give the same survey as a mixed mask, because
  // blackAndWhiteSurvey() answers without seeing any pixels.
  for (const QImage& mask : {test::maskPicture(64, 48), filled(qRgb(0, 0, 0)), filled(qRgb(255, 255, 255))})
    EXPECT_EQ(blackAndWhiteSurvey(), test::surveyOf(mask));
}

struct Named {
  const char* name;
  SaveSettings settings;
};

// The values are SaveFormat, SaveLevel and SaveProgressive, in that order. The names become part
// of GoogleTest's test names, so keep them unique and made of letters, digits and underscores.
const Named kSettings[] = {
    {"bmp", {SaveFormats::Bmp, 0, 0}},
    {"png_normal", {SaveFormats::Png, 0, 0}},
    {"png_fast", {SaveFormats::Png, 1, 0}},
    {"png_smallest", {SaveFormats::Png, 2, 0}},
    {"png_bad", {SaveFormats::Png, 3, 0}},
    {"jpeg", {SaveFormats::Jpeg, 88, 0}},
    {"jpeg_low", {SaveFormats::Jpeg, 5, 0}},
    {"jpeg_progressive", {SaveFormats::Jpeg, 88, -1}},
    {"jpeg_bad", {SaveFormats::Jpeg, 0, 0}},
    {"tiff", {SaveFormats::Tiff, 0, 0}},
    {"webp_lossless", {SaveFormats::Webp, 0, 0}},
    {"webp_lossy", {SaveFormats::Webp, 80, -1}},
    {"format_bad", {9, 0, 0}},
};

std::string nameOf(const testing::TestParamInfo<Named>& info) { return info.param.name; }

class RowWriterFor : public testing::TestWithParam<Named> {};

TEST_P(RowWriterFor, ExistsExactlyWhereTheSettingsSaySo) {
  QByteArray bytes;
  QBuffer device(&bytes);
  ASSERT_TRUE(device.open(QIODevice::ReadWrite));
  const SaveSettings settings = GetParam().settings;
  const auto writer = makeRowWriter(settings, device, 9, 4, blackAndWhiteSurvey(), 1);
  EXPECT_EQ(writer != nullptr, writesInRows(settings));
  // The writer is still alive here, so this covers its making alone, before a band, finish() or
  // the destructor.
  EXPECT_TRUE(bytes.isEmpty()) << "a factory writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Settings, RowWriterFor, testing::ValuesIn(kSettings), nameOf);

struct Picture {
  const char* name;
  QImage picture;
};

class RowWriterBytes : public testing::TestWithParam<std::tuple<Named, Picture, int>> {};

TEST_P(RowWriterBytes, AreTheWholeWritersInBandsOfAnySize) {
  const auto& [named, picture, bandRows] = GetParam();
  if (!writesInRows(named.settings)) GTEST_SKIP() << "written whole";
  QByteArray whole;
  QBuffer wholeDevice(&whole);
  ASSERT_TRUE(wholeDevice.open(QIODevice::WriteOnly));
  // Kept rather than asserted: where the whole writer fails, the row writer must fail with the
  // same status.
  const Outcome expected = writePicture(picture.picture, named.settings, wholeDevice);

  QByteArray rows;
  QBuffer device(&rows);
  ASSERT_TRUE(device.open(QIODevice::ReadWrite));
  const auto writer = makeRowWriter(named.settings, device, picture.picture.width(), picture.picture.height(),
                                    test::surveyOf(picture.picture), 2);
  ASSERT_NE(writer, nullptr);
  Outcome got;
  // The last band is cut to the rows left: 37 rows in bands of 7 give five full bands and one of
  // 2, and 1000 gives the whole picture at once. A failed band ends the loop with its outcome
  // still in got.
  for (int y = 0; y < picture.picture.height() && got.ok(); y += bandRows)
    got = writer->write(picture.picture.constScanLine(y), picture.picture.bytesPerLine(),
                        std::min(bandRows, picture.picture.height() - y));
  // Finishing can fail too, so its outcome replaces the last band's; after a failed band it is not
  // called.
  if (got.ok()) got = writer->finish();
  EXPECT_EQ(got.status, expected.status);
  if (expected.ok()) {
    // Comparing inside EXPECT_TRUE makes a failure print two sizes instead of two whole files.
    EXPECT_TRUE(rows == whole) << rows.size() << " bytes against " << whole.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, RowWriterBytes,
                         testing::Combine(testing::ValuesIn(kSettings),
                                          testing::Values(Picture{"photo", test::photoLikePicture(61, 37)},
                                                          Picture{"flat", test::flatPicture(64, 33)},
                                                          Picture{"mask", test::maskPicture(70, 29)}),
                                          testing::Values(1, 2, 3, 7, 1000)),
                         [](const auto& info) {
                           // For example jpeg_low_photo_rows_7.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name + "_rows_" +
                                  std::to_string(std::get<2>(info.param));
                         });

class Surveyed : public testing::TestWithParam<std::tuple<Picture, int>> {};

TEST_P(Surveyed, AsTheWholePictureShowsWhatEachWriterNeeds) {
  const auto& [picture, bandRows] = GetParam();
  const QImage& p = picture.picture;
  const RowSurvey whole = test::surveyOf(p);
  for (const std::uint8_t format :
       {SaveFormats::Bmp, SaveFormats::Png, SaveFormats::Jpeg, SaveFormats::Tiff}) {
    SCOPED_TRACE(int(format));
    RowSurveyor surveyor({format, 88, 0}, p.width(), p.height());
    int fed = 0;
    // Stops as soon as the surveyor has decided, so fed counts the bands it really needed.
    for (int y = 0; y < p.height() && !surveyor.decided(); y += bandRows, ++fed)
      surveyor.take(p.constScanLine(y), p.bytesPerLine(), std::min(bandRows, p.height() - y));
    const RowSurvey survey = surveyor.survey();
    if (format == SaveFormats::Jpeg) {
      EXPECT_EQ(survey.grey, whole.grey);
    }
    if (format == SaveFormats::Tiff) {
      EXPECT_EQ(survey.blackAndWhite, whole.blackAndWhite);
    }
    if (format == SaveFormats::Png) {
      EXPECT_EQ(survey.pngLayout, whole.pngLayout);
    }
    // Nothing to find for BMP; a colour in the first row settles grey and black and white at once.
    if (format == SaveFormats::Bmp) {
      EXPECT_EQ(fed, 0);
    }
    // Unequal red and green are enough to prove a colour, so the first band must settle the
    // question whatever its height.
    if ((format == SaveFormats::Jpeg || format == SaveFormats::Tiff) &&
        qRed(p.pixel(0, 0)) != qGreen(p.pixel(0, 0))) {
      EXPECT_EQ(fed, 1);
    }
  }
}

// Grey but not black and white: pixel (1, 0) is 1. At 33 x 20 the largest value is 32 + 19 = 51,
// so nothing wraps.
QImage greyRamp(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb((x + y) % 256, (x + y) % 256, (x + y) % 256));
  return picture;
}

QImage withColourAtTheEnd(QImage picture) {
  // The last pixel read is the one that changes the answer, so a surveyor that settles on grey or
  // black and white too early is caught. The picture came by value, so the caller's copy keeps its
  // pixels.
  picture.setPixel(picture.width() - 1, picture.height() - 1, qRgb(1, 2, 3));
  return picture;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Surveyed,
    testing::Combine(
        testing::Values(Picture{"photo", test::photoLikePicture(61, 37)},
                        Picture{"mask", test::maskPicture(70, 29)}, Picture{"grey", greyRamp(33, 20)},
                        Picture{"grey_then_colour", withColourAtTheEnd(greyRamp(33, 20))},
                        Picture{"mask_then_colour", withColourAtTheEnd(test::maskPicture(30, 9))}),
        testing::Values(1, 4, 1000)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_rows_" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace pelorin
