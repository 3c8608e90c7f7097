// SPDX-License-Identifier: MIT
// The classifying pass of label pictures, its counts and masks, against plain loops over the classes.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "process/Classify.h"

namespace pelorin {
namespace {

// Class colours spread over the cube, each distinct, in a shuffled order.
std::vector<PackedColor> distinctColours(int count, unsigned seed) {
  std::vector<PackedColor> colours;
  std::mt19937 random(seed);
  std::vector<bool> used(1 << 24, false);
  while (int(colours.size()) < count) {
    const PackedColor c = random() & 0xFFFFFFu;
    if (used[c]) continue;
    used[c] = true;
    colours.push_back(c);
  }
  return colours;
}

// Pixels that are mostly class colours, some of them shifted by up to `shift` a channel (and so
// near several classes where the classes lie close), some anything at all, with top bytes other
// than 0xFF that must never count. With `run` past 1, runs of 1 to `run` pixels of one class as a
// label picture has them, every pixel shifted, the runs crossing rows and every four-pixel border.
QImage labelPicture(int width, int height, const std::vector<PackedColor>& colours, int shift, unsigned seed,
                    int run = 1) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(seed);
  if (run > 1) {
    QRgb colour = 0;
    int left = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (left-- == 0) {
          colour = rgb32FromPacked(colours[random() % colours.size()]);
          left = int(random() % unsigned(run));
        }
        auto moved = [&](int v) { return std::clamp(v + int(random() % (2 * shift + 1)) - shift, 0, 255); };
        QRgb p = qRgb(moved(qRed(colour)), moved(qGreen(colour)), moved(qBlue(colour)));
        if (random() % 64 == 0) p = random() | 0xFF000000u;
        if (random() % 8 == 0) p = (p & 0xFFFFFFu) | 0x5A000000u;
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = p;
      }
    return image;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = random();
      QRgb p = rgb32FromPacked(colours[r % colours.size()]);
      if (r >> 28 == 0) {
        p = random() | 0xFF000000u;
      } else if (shift > 0 && (r >> 24 & 3) != 0) {
        auto moved = [&](int v) { return std::clamp(v + int(random() % (2 * shift + 1)) - shift, 0, 255); };
        p = qRgb(moved(qRed(p)), moved(qGreen(p)), moved(qBlue(p)));
      }
      if ((r >> 26 & 3) == 0) p = (p & 0xFFFFFFu) | 0x5A000000u;
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = p;
    }
  return image;
}

// The rule as the user reads it: the smallest largest-channel difference within the tolerance,
// the earlier class of equals.
int referenceClass(const std::vector<PackedColor>& colours, int tolerance, QRgb p) {
  int best = 0, bestDistance = 1 << 30;
  for (std::size_t k = 0; k < colours.size(); ++k) {
    const QRgb c = rgb32FromPacked(colours[k]);
    const int d = std::max(
        {std::abs(qRed(p) - qRed(c)), std::abs(qGreen(p) - qGreen(c)), std::abs(qBlue(p) - qBlue(c))});
    if (d <= tolerance && d < bestDistance) {
      best = int(k) + 1;
      bestDistance = d;
    }
  }
  return best;
}

// Exactly: the first class of the pixel's colour, looked up by colour, which a picture of
// thousands of classes needs to be checked in good time.
std::function<int(QRgb)> referenceFor(const std::vector<PackedColor>& colours, int tolerance) {
  if (tolerance > 0) return [&colours, tolerance](QRgb p) { return referenceClass(colours, tolerance, p); };
  auto first = std::make_shared<std::unordered_map<QRgb, int>>();
  for (std::size_t k = 0; k < colours.size(); ++k)
    first->emplace(rgb32FromPacked(colours[k]) & 0xFFFFFFu, int(k) + 1);
  return [first](QRgb p) {
    const auto it = first->find(p & 0xFFFFFFu);
    return it == first->end() ? 0 : it->second;
  };
}

int sample(const QImage& map, int x, int y) {
  if (map.format() == QImage::Format_Grayscale16)
    return reinterpret_cast<const quint16*>(map.constScanLine(y))[x];
  return map.constScanLine(y)[x];
}

struct ClassCase {
  const char* name;
  int classes;
  int tolerance;
  int shift;  // how far pixels stray from their class colour
  int unmatched;
  int width;
  int height;
  bool closeColours;     // classes a few levels apart, so that tolerances overlap
  bool wideMap;          // 16-bit samples expected
  int run = 1;           // pixels of one class in a row at most (see labelPicture)
  bool repeats = false;  // every fifth class of the colour of the one before
  bool pairs = false;    // every second class a few levels from the one before, far from the rest
};

class ClassifyTable : public ::testing::TestWithParam<ClassCase> {};

std::vector<PackedColor> coloursFor(const ClassCase& c) {
  if (c.repeats) {
    std::vector<PackedColor> colours = distinctColours(c.classes, unsigned(c.classes));
    for (std::size_t k = 4; k < colours.size(); k += 5) colours[k] = colours[k - 1];
    return colours;
  }
  if (c.pairs) {
    std::vector<PackedColor> colours = distinctColours(c.classes, unsigned(c.classes));
    for (std::size_t k = 1; k < colours.size(); k += 2) {
      const QRgb before = rgb32FromPacked(colours[k - 1]);
      colours[k] = packRgb(std::clamp(qRed(before) + 3, 0, 255), std::clamp(qGreen(before) - 2, 0, 255),
                           qBlue(before) ^ 1);
    }
    return colours;
  }
  if (!c.closeColours) return distinctColours(c.classes, unsigned(c.classes));
  // A line of colours 3 levels apart in red and green: a pixel is often within the tolerance of
  // several, and exactly halfway between two.
  std::vector<PackedColor> colours;
  for (int k = 0; k < c.classes; ++k)
    colours.push_back(packRgb(40 + 3 * (k % 60), 200 - 3 * (k % 60), 90 + k / 60));
  return colours;
}

TEST_P(ClassifyTable, EveryPixelAsTheReferenceSays) {
  const ClassCase& c = GetParam();
  const std::vector<PackedColor> colours = coloursFor(c);
  const QImage picture = labelPicture(c.width, c.height, colours, c.shift, 7, c.run);
  const ClassLookup lookup(colours, c.tolerance);
  ASSERT_TRUE(lookup.valid());
  const std::function<int(QRgb)> reference = referenceFor(colours, c.tolerance);
  for (int threads : {1, 0}) {
    QImage map;
    ASSERT_TRUE(classifyPicture(picture, lookup, c.unmatched, map, threads));
    ASSERT_EQ(map.size(), picture.size());
    EXPECT_EQ(map.format(), c.wideMap ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    std::vector<std::int64_t> expectedCounts(std::size_t(std::max(c.classes, c.unmatched) + 1), 0);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
        int expected = reference(p);
        if (expected == 0) expected = c.unmatched;
        ++expectedCounts[std::size_t(expected)];
        if (sample(map, x, y) != expected && ++wrong < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << p << std::dec << ": "
                        << sample(map, x, y) << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(countClassValues(map, int(expectedCounts.size()), threads), expectedCounts);
  }
  // One pixel at a time, and the plain loop that the pass is held to, agree too.
  for (int i = 0; i < 500; ++i) {
    const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(i % c.height))[i * 7 % c.width];
    ASSERT_EQ(lookup.classOf(p), reference(p));
    ASSERT_EQ(nearestClass(colours, c.tolerance, p), reference(p));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ClassifyTable,
    ::testing::Values(ClassCase{"oneExact", 1, 0, 0, 0, 37, 23, false, false},
                      ClassCase{"twentyExact", 20, 0, 0, 0, 301, 97, false, false},
                      ClassCase{"twentyExactUnmatched7", 20, 0, 0, 7, 64, 64, false, false},
                      ClassCase{"exactStrayPixelsMatchNothing", 20, 0, 2, 0, 64, 64, false, false},
                      ClassCase{"255Exact8Bit", 255, 0, 0, 0, 200, 100, false, false},
                      ClassCase{"256Exact16Bit", 256, 0, 0, 0, 200, 100, false, true},
                      ClassCase{"threeClassesUnmatched256Is16Bit", 3, 0, 0, 256, 50, 50, false, true},
                      ClassCase{"65535Exact", 65535, 0, 0, 0, 256, 256, false, true},
                      ClassCase{"toleranceOverlapping", 20, 4, 6, 0, 301, 97, true, false},
                      ClassCase{"toleranceOverlapping300", 300, 5, 6, 0, 128, 64, true, true},
                      ClassCase{"toleranceWide", 5, 200, 30, 0, 64, 64, false, false},
                      ClassCase{"toleranceAll", 4, 255, 30, 9, 64, 64, false, false},
                      ClassCase{"tolerance65535", 65535, 3, 3, 0, 48, 48, false, true},
                      // Runs take the last answer while they stay near its class colour: within
                      // its reach, past it, near two close classes, of classes sharing a colour,
                      // runs too short to pay, rows shorter than four pixels.
                      ClassCase{"runsTolerance", 20, 8, 4, 0, 301, 97, false, false, 40},
                      ClassCase{"runsTolerance256", 256, 8, 4, 0, 203, 101, false, true, 25},
                      ClassCase{"runsOverlapping", 20, 4, 6, 0, 301, 97, true, false, 30},
                      ClassCase{"runsStrayPastTheTolerance", 60, 6, 12, 3, 150, 80, true, false, 50},
                      ClassCase{"runsSharedColours", 30, 10, 6, 0, 211, 67, false, false, 35, true},
                      ClassCase{"runsNearPairs", 40, 5, 8, 0, 301, 97, false, false, 40, false, true},
                      ClassCase{"runsNearPairs256", 256, 8, 9, 0, 203, 101, false, true, 30, false, true},
                      ClassCase{"runsShort", 20, 8, 3, 0, 301, 97, false, false, 3},
                      ClassCase{"runsNarrowRows", 7, 5, 4, 0, 3, 200, false, false, 20},
                      ClassCase{"runsExact", 20, 0, 0, 5, 301, 97, false, false, 40},
                      ClassCase{"runsTolerance65535", 65535, 3, 2, 0, 64, 40, false, true, 30}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

TEST(Classify, EarlierOfTwoClassesOfOneColourWins) {
  const std::vector<PackedColor> colours = {packRgb(1, 2, 3), packRgb(9, 9, 9), packRgb(1, 2, 3)};
  for (int tolerance : {0, 5}) {
    const ClassLookup lookup(colours, tolerance);
    EXPECT_EQ(lookup.classOf(qRgb(1, 2, 3)), 1);
    EXPECT_EQ(lookup.classOf(qRgb(9, 9, 9)), 2);
  }
  // Exactly halfway: the earlier; one level nearer the later: the later.
  const ClassLookup halfway({packRgb(10, 0, 0), packRgb(20, 0, 0)}, 5);
  EXPECT_EQ(halfway.classOf(qRgb(15, 0, 0)), 1);
  EXPECT_EQ(halfway.classOf(qRgb(16, 0, 0)), 2);
  // Nearest by the largest channel difference, not by the sum of them.
  const ClassLookup largest({packRgb(0, 0, 0), packRgb(10, 10, 10)}, 40);
  EXPECT_EQ(largest.classOf(qRgb(12, 0, 0)), 2);  // 12 from the first, at most 10 from the second
  EXPECT_EQ(largest.classOf(qRgb(4, 4, 4)), 1);
}

// A run of one class's colour, then four pixels just past what it may take from the compare: of a
// third class a little farther, exactly as near a close class, or past the tolerance.
TEST(Classify, RunsKeepToTheRuleNearOtherClasses) {
  const std::vector<PackedColor> three = {packRgb(100, 100, 100), packRgb(103, 98, 101),
                                          packRgb(100, 109, 100)};
  const std::vector<PackedColor> laterFirst = {packRgb(104, 100, 100), packRgb(100, 100, 100)};
  struct Row {
    const std::vector<PackedColor>* colours;
    QRgb run;
    QRgb next;
  };
  const std::vector<Row> rows = {
      {&three, qRgb(100, 100, 100), qRgb(100, 105, 100)},  // 5 from the first, 4 from the third
      {&three, qRgb(100, 100, 100), qRgb(100, 104, 100)},  // 4 from the first, 5 from the third
      {&three, qRgb(100, 100, 100), qRgb(102, 100, 100)},  // as near the first as the second
      {&three, qRgb(103, 98, 101), qRgb(102, 100, 100)},
      {&three, qRgb(103, 98, 101), qRgb(101, 99, 101)},  // nearer the first
      {&three, qRgb(100, 109, 100), qRgb(100, 104, 100)},
      {&three, qRgb(100, 100, 100), qRgb(111, 100, 100)},       // past the tolerance
      {&laterFirst, qRgb(100, 100, 100), qRgb(102, 100, 100)},  // halfway: the earlier class
      {&laterFirst, qRgb(100, 100, 100), qRgb(101, 100, 100)},
  };
  for (const Row& row : rows) {
    QImage picture(12, 1, QImage::Format_RGB32);
    for (int x = 0; x < 12; ++x)
      reinterpret_cast<QRgb*>(picture.scanLine(0))[x] = x < 4 || x >= 8 ? row.run : row.next;
    const ClassLookup lookup(*row.colours, 10);
    QImage map;
    ASSERT_TRUE(classifyPicture(picture, lookup, 0, map, 1));
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(sample(map, x, 0), referenceClass(*row.colours, 10, picture.pixel(x, 0)))
          << std::hex << row.run << " then " << row.next << std::dec << ", pixel " << x;
  }
}

TEST(Classify, OtherFormatsAndEmptyPicturesAreRefused) {
  const ClassLookup lookup({packRgb(1, 2, 3)}, 0);
  QImage map(3, 3, QImage::Format_Grayscale8);
  EXPECT_FALSE(classifyPicture(QImage(), lookup, 0, map));
  EXPECT_TRUE(map.isNull());
  EXPECT_FALSE(classifyPicture(QImage(4, 4, QImage::Format_ARGB32_Premultiplied), lookup, 0, map));
  EXPECT_TRUE(maskOfValue(QImage(4, 4, QImage::Format_RGB32), 1).isNull());
  EXPECT_TRUE(colourClassMap(QImage(4, 4, QImage::Format_RGB32), {}, 0).isNull());
}

class MaskTable : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(MaskTable, BlackExactlyWhereTheMapHoldsTheValue) {
  const auto [width, wide] = GetParam();
  const int height = 5;
  QImage map(width, height, wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  std::mt19937 random{unsigned(width)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = int(random() % 4) + (wide ? 300 : 0);
      if (wide)
        reinterpret_cast<quint16*>(map.scanLine(y))[x] = quint16(v);
      else
        map.scanLine(y)[x] = uchar(v);
    }
  for (int value : {wide ? 301 : 1, wide ? 1 : 200}) {
    const QImage mask = maskOfValue(map, value);
    ASSERT_EQ(mask.format(), QImage::Format_Mono);
    ASSERT_EQ(mask.size(), map.size());
    EXPECT_EQ(mask.colorTable(), QList<QRgb>({qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(mask.pixelIndex(x, y), sample(map, x, y) == value ? 0 : 1) << x << "," << y;
      if (width % 8) {
        const int tail = mask.constScanLine(y)[width / 8] & (0xFF >> (width % 8));
        EXPECT_EQ(tail, 0) << "row " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, MaskTable,
                         ::testing::Combine(::testing::Values(1, 7, 8, 9, 16, 17, 31, 33, 100),
                                            ::testing::Bool()));

TEST(Classify, ColoursComeBackFromTheMap) {
  const std::vector<PackedColor> colours = distinctColours(300, 3);
  for (bool wide : {false, true}) {
    const std::vector<PackedColor> used(colours.begin(), colours.begin() + (wide ? 300 : 200));
    const QImage picture = labelPicture(70, 30, used, 0, 11);
    const ClassLookup lookup(used, 0);
    QImage map;
    ASSERT_TRUE(classifyPicture(picture, lookup, 0, map));
    const QImage back = colourClassMap(map, used, qRgb(0, 0, 0));
    ASSERT_EQ(back.format(), QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 70; ++x) {
        const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
        const int k = referenceClass(used, 0, p);
        const QRgb expected = k ? rgb32FromPacked(used[std::size_t(k - 1)]) : qRgb(0, 0, 0);
        ASSERT_EQ(back.pixel(x, y), expected) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace pelorin
