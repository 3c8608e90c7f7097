// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <cstring>
#include <functional>
#include <vector>

#include "codec/PngRows.h"
#include "fixtures/TestPictures.h"

using namespace pelorin;
using namespace pelorin::codec;
using pelorin::test::distinctColours;
using pelorin::test::greys;
using pelorin::test::pictureOf;

namespace {

// 256 colours over the picture, and a 257th in the last pixel of the last row only.
QImage lateColour(int width, int height) {
  QImage image = pictureOf(distinctColours(256), width, height);
  // Needs 256 colours complete before the last row: at 32 x 12, the 11 rows above it have 352
  // pixels.
  image.setPixel(width - 1, height - 1, qRgb(1, 2, 3));
  return image;
}

// A 257th colour first seen in the given row, the rows after it repeating the first ones.
QImage colourInRow(int width, int height, int row) {
  QImage image = pictureOf(distinctColours(256), width, height);
  // At 32 x 20 with row 11, the rows above already hold all 256 colours. Bands of 7 rows then meet
  // the new one in their second band, after 14 rows.
  image.setPixel(width / 2, row, qRgb(9, 9, 250));
  return image;
}

// Distinct colours among the first `rows` rows (alpha ignored), counted apart from the code tested.
qsizetype coloursInFirstRows(const QImage& image, int rows) {
  QSet<QRgb> seen;
  // Masking off the top byte leaves red, green and blue, so pixels that differ in alpha alone
  // count once.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFFu);
  return seen.size();
}

struct SurveyCase {
  // Printed in failure messages; it is not part of the test's name, so it may contain spaces.
  const char* name;
  // A function, so each picture is made only when its test runs.
  std::function<QImage()> picture;
};

// GoogleTest prints a parameter through this operator, which shows the case by name.
std::ostream& operator<<(std::ostream& os, const SurveyCase& c) { return os << c.name; }

class PngLayoutSurveyTest : public testing::TestWithParam<SurveyCase> {};

// Fed in bands of every size, the survey is decided exactly when the rows so far hold a 257th colour
// or are the whole picture, and its answer then is choosePngLayout's for the whole picture.
TEST_P(PngLayoutSurveyTest, DecidesAsSoonAsTheAnswerIsKnownAndAgreesWithTheWholePicture) {
  const QImage picture = GetParam().picture();
  const PngLayout whole = choosePngLayout(picture);
  // Rows a little apart, with colours the survey must not look at between them.
  const qsizetype stride = qsizetype(picture.width()) * 4 + 12;
  // The 12 bytes after each row read as three pixels of grey 0x5A. A survey that ran past the
  // width would see them: in the all-black picture, 9 pixels or 36 bytes wide with a stride of 48,
  // a second colour would turn up.
  std::vector<uchar> padded(std::size_t(stride) * std::size_t(picture.height()), 0x5A);
  for (int y = 0; y < picture.height(); ++y)
    std::memcpy(padded.data() + std::size_t(y) * std::size_t(stride), picture.constScanLine(y),
                std::size_t(picture.width()) * 4);
  // From single rows to the whole picture in one call. Most heights are no multiple of the band,
  // so the last one is cut: 41 rows in bands of 7 end with one of 6.
  for (int band : {1, 2, 3, 7, 10, picture.height()}) {
    SCOPED_TRACE(band);
    PngLayoutSurvey survey(picture.width(), picture.height());
    // Every picture of the suite has at least one row, so nothing can be known yet.
    EXPECT_FALSE(survey.decided());
    int fed = 0;
    while (fed < picture.height() && !survey.decided()) {
      const int count = std::min(band, picture.height() - fed);
      survey.take(padded.data() + std::size_t(fed) * std::size_t(stride), stride, count);
      fed += count;
      // More than 256 colours cannot fit a PNG palette and cannot all be grey, so no later row can
      // change the answer. With fewer, a later row still may.
      const bool settled = fed == picture.height() || coloursInFirstRows(picture, fed) > 256;
      // Compared for equality, so deciding a band too early fails just as deciding too late does.
      EXPECT_EQ(survey.decided(), settled) << "after " << fed << " rows";
    }
    // Ends the test before layout() is asked of a survey that has no answer.
    ASSERT_TRUE(survey.decided());
    EXPECT_EQ(survey.layout(), whole);
    // Rows after the answer change nothing.
    survey.take(padded.data(), stride, std::min(picture.height(), 5));
    // The extra rows are the picture's first ones again. Where the survey ran to the end, they go
    // beyond the height it was given.
    EXPECT_EQ(survey.layout(), whole);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngLayoutSurveyTest,
    testing::Values(SurveyCase{"mask", [] { return test::maskPicture(97, 41); }},
                    SurveyCase{"all black", [] { return pictureOf(greys({0}), 9, 9); }},
                    SurveyCase{"all white", [] { return pictureOf(greys({255}), 9, 9); }},
                    SurveyCase{"four even greys",
                               [] {
                                 // Multiples of 85 are exactly the four levels of 2-bit grey,
                                 // since 255 / 3 = 85.
                                 return pictureOf(greys({0, 85, 170, 255}), 7, 5);
                               }},
                    SurveyCase{"sixteen greys by 17",
                               [] {
                                 // The sixteen levels of 4-bit grey, since 255 / 15 = 17.
                                 return pictureOf(greys({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187,
                                                         204, 221, 238, 255}),
                                                  13, 5);
                               }},
                    SurveyCase{"every grey",
                               [] {
                                 // 256 colours is the most a grey picture can have, so the survey
                                 // must go on to the last row here.
                                 std::vector<QRgb> all;
                                 for (int v = 0; v < 256; ++v) all.push_back(qRgb(v, v, v));
                                 return pictureOf(all, 64, 8);
                               }},
                    SurveyCase{"three uneven greys",
                               [] {
                                 // None of these is a multiple of 17, so they fit no grey depth
                                 // below 8 bits exactly.
                                 return pictureOf(greys({10, 20, 200}), 7, 5);
                               }},
                    SurveyCase{"grey that turns to colour in the last row",
                               [] {
                                 QImage image = pictureOf(greys({0, 255}), 11, 6);
                                 // The last pixel of the 11 x 6 picture: up to there the rows
                                 // would pass for black and white.
                                 image.setPixel(10, 5, qRgb(255, 0, 0));
                                 return image;
                               }},
                    SurveyCase{"one colour", [] { return pictureOf({qRgb(200, 40, 40)}, 9, 9); }},
                    SurveyCase{"five colours", [] { return pictureOf(distinctColours(5), 3, 11); }},
                    SurveyCase{"flat drawing", [] { return test::flatPicture(203, 77); }},
                    SurveyCase{"seventeen colours", [] { return pictureOf(distinctColours(17), 17, 3); }},
                    SurveyCase{"256 colours", [] { return pictureOf(distinctColours(256), 32, 9); }},
                    SurveyCase{"257th colour only in the last row", [] { return lateColour(32, 12); }},
                    SurveyCase{"257th colour in a middle row", [] { return colourInRow(32, 20, 11); }},
                    SurveyCase{"257 colours in the first row",
                               [] { return pictureOf(distinctColours(300), 300, 9); }},
                    SurveyCase{"photo", [] { return test::photoLikePicture(61, 37); }},
                    SurveyCase{"one column", [] { return pictureOf(distinctColours(300), 1, 300); }},
                    SurveyCase{"one row", [] {
                                 // With a single row, the first call completes the picture
                                 // whatever the band.
                                 return pictureOf(greys({0, 85, 170}), 40, 1);
                               }}));

TEST(PngLayoutSurveyTest, AnEmptyPictureIsDecidedAtOnce) {
  // With no rows to wait for, the whole picture counts as seen before any call to take().
  PngLayoutSurvey survey(5, 0);
  EXPECT_TRUE(survey.decided());
  // A QImage without rows is a null image, so choosePngLayout must have an answer for that as
  // well.
  EXPECT_EQ(survey.layout(), choosePngLayout(QImage(5, 0, QImage::Format_RGB32)));
}

// The mask's layout, known without a look, is what choosePngLayout finds in any black-and-white picture.
TEST(BlackAndWhitePngLayoutTest, IsWhatAnyBlackAndWhitePictureGets) {
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  // Pictures of black alone and of white alone belong here too: the layout must not depend on
  // whether both colours occur. Widths of 7, 9, 1 and 61 leave the last byte of a row partly
  // filled at one bit per pixel.
  const QImage pictures[] = {pictureOf({black}, 7, 3), pictureOf({white}, 7, 3),
                             pictureOf({black, white}, 9, 4), pictureOf({white, white, black}, 1, 13),
                             test::maskPicture(61, 29)};
  for (const QImage& picture : pictures) EXPECT_EQ(choosePngLayout(picture), blackAndWhitePngLayout());
}

}  // namespace
