// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/StatusText.h"
#include "app/WindowPlacement.h"
#include "canvas/ViewScale.h"
#include "core/Version.h"
#include "process/MatchCount.h"
#include "process/Passes.h"

using namespace pelorin;

// Checks the window logic that needs no window: where the frame goes on a screen, the status text,
// the zoom steps, the mapping from device pixels to picture pixels, match counting and command
// line parsing. Placement and command lines run as tables, one row a case. The mapping and
// counting tests compare the fast code with a plain pixel by pixel reference over many zooms,
// screen scales and tolerances.
struct PlacementCase {
  const char* name;
  QSize frame;
  QPoint design;
  QRect available;
  QRect expected;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, KeepsTheDesignPlaceOnlyWhenTheWholeFrameFits) {
  const PlacementCase& c = GetParam();
  const QRect placed = placeWindow(c.frame, c.design, c.available);
  EXPECT_EQ(placed, c.expected);
  // Holds for every row, whatever the expected rectangle: the result never reaches outside the
  // available area.
  EXPECT_TRUE(c.available.contains(placed));
}

// A frame that fits at the design place stays there: 152 + 1128 = 1280 just fits. One pixel more
// and it is centred, at (1280 - 1129) / 2 = 75 and (900 - 500) / 2 = 200. Centring counts from the
// area's own corner, so the second screen gives 1280 + 320 = 1600. A side longer than the area is
// cut to it, as 498 becomes 480.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(
        PlacementCase{"fits", {640, 500}, {152, 153}, {0, 0, 1280, 900}, {152, 153, 640, 500}},
        PlacementCase{"exactly fits", {1128, 747}, {152, 153}, {0, 0, 1280, 900}, {152, 153, 1128, 747}},
        PlacementCase{"one pixel too wide", {1129, 500}, {152, 153}, {0, 0, 1280, 900}, {75, 200, 1129, 500}},
        PlacementCase{"too tall", {640, 500}, {152, 153}, {0, 0, 800, 600}, {80, 50, 640, 500}},
        PlacementCase{"panel on top", {640, 500}, {152, 153}, {0, 200, 1280, 700}, {320, 300, 640, 500}},
        PlacementCase{"second screen", {640, 500}, {152, 153}, {1280, 0, 1280, 900}, {1600, 200, 640, 500}},
        PlacementCase{"larger than the screen", {900, 700}, {152, 153}, {0, 0, 800, 600}, {0, 0, 800, 600}},
        // The window's frame on a 640 x 480 screen, and on 1024 x 768 at scale 2 (512 x 384).
        PlacementCase{"640 x 480", {627, 498}, {152, 153}, {0, 0, 640, 480}, {6, 0, 627, 480}},
        PlacementCase{"1024 x 768 at scale 2", {627, 498}, {152, 153}, {0, 0, 512, 384}, {0, 0, 512, 384}},
        PlacementCase{
            "1024 x 768 with a panel", {627, 498}, {152, 153}, {0, 24, 1024, 744}, {152, 153, 627, 498}}),
    [](const auto& info) {
      // GoogleTest does not accept spaces in parameter names, so they become underscores.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(StatusText, ComposesEveryPart) {
  // With only the size set, the pointer, tolerance and count parts are left out along with their
  // separators, while the zoom is shown at its default.
  StatusInfo info;
  info.picture = QSize(640, 480);
  EXPECT_EQ(statusText(info), QStringLiteral("640 × 480 | 100%"));
  info.pointer = QPoint(12, 34);
  info.color = packRgb(255, 0, 7);
  info.scale = ViewScale(ViewScale::kMinStep);
  info.matches = 1234;
  EXPECT_EQ(statusText(info),
            QStringLiteral("640 × 480 | (12, 34) R=255 G=0 B=7 | 6.25% | 一致 1,234 ピクセル"));
  info.scale = ViewScale(ViewScale::kMaxStep);
  // A count of zero is still a result and is shown, unlike a count that was never set.
  info.matches = 0;
  info.tolerance = 8;
  EXPECT_EQ(statusText(info),
            QStringLiteral("640 × 480 | (12, 34) R=255 G=0 B=7 | 1600% | 許容差 8 | 一致 0 ピクセル"));
  // Zero tolerance means an exact match, and its part disappears again.
  info.tolerance = 0;
  EXPECT_EQ(statusText(info), QStringLiteral("640 × 480 | (12, 34) R=255 G=0 B=7 | 1600% | 一致 0 ピクセル"));
}

TEST(StatusText, GroupsDigits) {
  EXPECT_EQ(groupedNumber(0), QStringLiteral("0"));
  EXPECT_EQ(groupedNumber(999), QStringLiteral("999"));
  EXPECT_EQ(groupedNumber(1000), QStringLiteral("1,000"));
  EXPECT_EQ(groupedNumber(268435456), QStringLiteral("268,435,456"));
  // The sign takes no part in the grouping, so no comma follows it.
  EXPECT_EQ(groupedNumber(-1234567), QStringLiteral("-1,234,567"));
}

TEST(StatusText, ZoomAsAPercentage) {
  StatusInfo info;
  info.picture = QSize(10, 10);
  // Fractions are cut to three significant digits (6.25, 33.3, 66.7), but whole percentages keep
  // all their digits, as 1200 does.
  const std::pair<double, const char*> rows[] = {
      {1.0 / 16, "6.25%"}, {1.0 / 3, "33.3%"}, {2.0 / 3, "66.7%"}, {1.5, "150%"}, {12, "1200%"}};
  for (const auto& [factor, text] : rows) {
    info.scale = ViewScale::ofFactor(factor);
    EXPECT_EQ(statusText(info), QStringLiteral("10 × 10 | ") + QString::fromUtf8(text));
  }
}

// Walks from the smallest step to the largest and compares the whole ladder, then checks the ends,
// the rounding of sizes and the search for a step.
TEST(ViewScale, StepsAsImageViewersHaveThem) {
  ViewScale s(ViewScale::kMinStep);
  std::vector<double> factors;
  for (;;) {
    factors.push_back(s.factor());
    // At the top zoomedIn returns the same step, which is the only way out of this loop.
    if (s.zoomedIn() == s) break;
    s = s.zoomedIn();
  }
  const std::vector<double> expected = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.5,
                                        2,        3,       4,       6,       8,       12,      16};
  EXPECT_EQ(factors, expected);
  EXPECT_TRUE(ViewScale().isOneToOne());
  EXPECT_EQ(ViewScale(ViewScale::kMinStep).zoomedOut().factor(), 1.0 / 16);
  // Half of 3001 is 1500.5 and gives 1501, so the last picture column still has a place in the
  // view.
  EXPECT_EQ(ViewScale::ofFactor(0.5).displaySize(QSize(3001, 2)), QSize(1501, 1));
  EXPECT_EQ(ViewScale::ofFactor(4).displaySize(QSize(3, 5)), QSize(12, 20));
  EXPECT_EQ(ViewScale::ofFactor(2.0 / 3).displaySize(QSize(100, 3)), QSize(67, 2));
  // Takes the largest step that does not exceed the factor: 2/3 for 0.7, as the next one is 1.
  EXPECT_EQ(ViewScale::atMost(0.7).factor(), 2.0 / 3);
  EXPECT_EQ(ViewScale::atMost(100).factor(), 16.0);
  // Below the smallest step there is nothing to choose, so the result is larger than what was
  // asked for.
  EXPECT_EQ(ViewScale::atMost(0.01).factor(), 1.0 / 16);
}

// Every device pixel shows the very pixel that a pointer on it names, at every zoom, screen scale
// and scroll position, and the pixels shown follow each other in order without gaps.
TEST(DeviceMapping, RenderedPixelsAreThePickedPixels) {
  // Red reaches 36 * 7 = 252 and green 22 * 11 = 242, so neither wraps and every pixel has a
  // colour of its own. The odd sizes do not divide evenly by the zoom steps.
  QImage picture(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) & 0xFF));
  for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
    for (int step = ViewScale::kMinStep; step <= ViewScale::kMaxStep; ++step) {
      const ViewScale scale(step);
      // Zoomed far out the picture is only a few pixels wide, so a scroll of 5 would leave little
      // or nothing of it to compare.
      const QPoint origin(step > 0 ? 5 : 1, 2);
      const DeviceMapping mapping(scale, ratio, origin);
      const QSize full = scale.displaySize(picture.size()) * ratio;
      // Starts away from the corner, so that an offset forgotten by the renderer would show.
      const QRect part(1, 2, full.width() + 3, full.height() + 3);  // runs past the picture
      const QImage shown = renderDevice(picture, mapping, part, qRgb(1, 2, 3));
      ASSERT_EQ(shown.size(), part.size());
      for (int j = 0; j < part.height(); ++j)
        for (int i = 0; i < part.width(); ++i) {
          // Anywhere inside the device pixel, as a logical position.
          const QPointF logical((part.x() + i + 0.75) / ratio, (part.y() + j + 0.25) / ratio);
          const QPoint at = mapping.pixelUnder(logical);
          // The pointer's path through logical coordinates and the renderer's path through device
          // pixels must name the same picture pixel, also at fractional ratios such as 1.25.
          ASSERT_EQ(at, mapping.pictureAt(part.topLeft() + QPoint(i, j)));
          const bool inside =
              at.x() >= 0 && at.y() >= 0 && at.x() < picture.width() && at.y() < picture.height();
          // Outside the picture the background is expected. Its red of 1 is no multiple of 7, so
          // it cannot be mistaken for a picture pixel.
          const QRgb expected = inside ? picture.pixel(at) : qRgb(1, 2, 3);
          ASSERT_EQ(shown.pixel(i, j), expected)
              << "ratio " << ratio << " step " << step << " at " << i << "," << j;
        }
      // Along an axis the picture pixels shown never go back, nor skip more than one device
      // pixel's share of the picture.
      const double perDevice = 1.0 / (ratio * scale.factor());
      for (long long u = 0; u < 200; ++u) {
        const long long a = mapping.pictureIndex(u, origin.x());
        const long long b = mapping.pictureIndex(u + 1, origin.x());
        ASSERT_GE(b, a);
        ASSERT_LE(double(b - a), std::ceil(perDevice));
      }
    }
  }
}

// An isolated match shows at every zoom and screen scale: a device pixel standing for a block that
// holds it takes the inks, and no other does.
TEST(DeviceMapping, HighlightKeepsAnIsolatedMatchAtEveryZoom) {
  QImage picture(53, 37, QImage::Format_RGB32);
  picture.fill(qRgb(128, 128, 128));
  const QPoint lone(37, 23);
  picture.setPixel(lone, qRgb(3, 3, 3));
  // The second member is the tolerance. The lone pixel is 2 away from (5, 5, 5) in each channel,
  // so 2 reaches it and 1 does not.
  const MatchHighlight exact{qRgb(3, 3, 3), 0};
  const MatchHighlight near{qRgb(5, 5, 5), 2};
  const MatchHighlight tooFar{qRgb(5, 5, 5), 1};
  EXPECT_TRUE(near.matches(qRgb(3, 3, 3)));
  EXPECT_FALSE(tooFar.matches(qRgb(3, 3, 3)));
  // An ink equal to the matched colour would leave the match invisible.
  EXPECT_NE(exact.ink() & 0xFFFFFF, qRgb(3, 3, 3) & 0xFFFFFF);
  // Zoomed out, where blocks stand for many pixels, and a little in.
  for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
    for (int step = ViewScale::kMinStep; step <= 2; ++step) {
      const DeviceMapping mapping(ViewScale(step), ratio, QPoint(0, 0));
      const QSize full = ViewScale(step).displaySize(picture.size()) * ratio;
      const QRect all(QPoint(0, 0), full);
      for (const MatchHighlight* h : {&exact, &near, &tooFar}) {
        const QImage shown = renderDevice(picture, mapping, all, qRgb(9, 9, 9), h);
        int inked = 0;
        int bright = 0;
        for (int v = 0; v < shown.height(); ++v)
          for (int u = 0; u < shown.width(); ++u) {
            const QRgb p = shown.pixel(u, v) & 0xFFFFFF;
            // Pixels in neither ink are ordinary picture and are passed over; the alpha byte was
            // masked off on both sides.
            if (p != (h->ink() & 0xFFFFFF) && p != (h->otherInk() & 0xFFFFFF)) continue;
            ++inked;
            // Counts the main ink apart from the other one, because the check below wants at least
            // one pixel in it.
            bright += p == (h->ink() & 0xFFFFFF);
            // The block this device pixel stands for holds the match.
            const QPoint first = mapping.pictureAt(QPoint(u, v));
            // The block runs from first up to, but not including, next. Zoomed in, several device
            // pixels share one picture pixel and next can equal first, so the block is taken as at
            // least one pixel wide and high.
            const QPoint next = mapping.pictureAt(QPoint(u + 1, v + 1));
            ASSERT_TRUE(first.x() <= lone.x() && lone.x() < std::max(first.x() + 1, next.x()) &&
                        first.y() <= lone.y() && lone.y() < std::max(first.y() + 1, next.y()))
                << "ratio " << ratio << " step " << step << " at " << u << "," << v;
          }
        // The highlight with too small a tolerance must ink nothing, while the other two must show
        // the match at every zoom.
        if (h == &tooFar)
          EXPECT_EQ(inked, 0) << "ratio " << ratio << " step " << step;
        else
          EXPECT_GE(bright, 1) << "ratio " << ratio << " step " << step;
      }
    }
  }
}

TEST(MatchCount, WithinATolerance) {
  QImage image(301, 97, QImage::Format_RGB32);
  // A fixed seed gives the same picture on every run. The unsigned arithmetic wraps by definition.
  quint32 state = 7;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y,
                     qRgb(100 + int(state >> 24) % 20, 50 + int(state >> 16 & 0xFF) % 20,
                          250 + int(state >> 8 & 0xFF) % 6));
    }
  // The channels range over 100 to 119, 50 to 69 and 250 to 255 around the target (108, 58, 252),
  // so small tolerances give partial counts. From 7 on, 252 plus the tolerance passes 255, which
  // must not wrap, and 255 matches all 301 * 97 pixels.
  for (const int tolerance : {0, 1, 3, 7, 255}) {
    ColorMatch match;
    match.colours[0] = packRgb(108, 58, 252);
    match.count = 1;
    match.tolerance = tolerance;
    std::int64_t expected = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) expected += colorMatches(match, image.pixel(x, y));
    EXPECT_EQ(countMatches(image, packRgb(108, 58, 252), tolerance, 0), expected)
        << "tolerance " << tolerance;
  }
}

TEST(MatchCount, CountsExactColoursOnWholeRows) {
  QImage image(1001, 300, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  // Rows 0, 3, ... 297 get one pixel each along the diagonal, 100 in all.
  for (int y = 0; y < 300; y += 3) image.setPixel(y % 1001, y, qRgb(1, 2, 3));
  // One off in blue, so the exact count must not take it in.
  image.setPixel(1000, 299, qRgb(1, 2, 4));
  EXPECT_EQ(countMatches(image, packRgb(1, 2, 3)), 100);
  // All pixels less the 100 on the diagonal and the one in the corner.
  EXPECT_EQ(countMatches(image, packRgb(10, 20, 30)), 1001LL * 300 - 101);
  EXPECT_EQ(countMatches(image, packRgb(1, 2, 3), 1), 100);
  // The fill with red and blue swapped: finding none shows that the channel order is kept between
  // the packed colour and the image.
  EXPECT_EQ(countMatches(image, packRgb(30, 20, 10)), 0);
  // A null image has no rows and counts as zero.
  EXPECT_EQ(countMatches(QImage(), packRgb(1, 2, 3)), 0);
}

// One command line and the decision expected from it. args begins with the program name, and
// qtRemoved tells the parser whether Qt has already taken its own options out.
struct LineCase {
  const char* name;
  QStringList args;
  bool qtRemoved;
  CommandLine::Action action;
  QString file;
  int exitCode;
  const char* textHas;
};

class CommandLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, Decides) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.args, c.qtRemoved);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.file, c.file);
  EXPECT_EQ(line.exitCode, c.exitCode);
  EXPECT_TRUE(line.text.contains(QString::fromUtf8(c.textHas))) << line.text.toStdString();
}

using A = CommandLine::Action;
// While qtRemoved is false, a line with Qt's own options gives Continue and no file yet, even if
// one is named. The value after -display is not taken for a second file. Once they are removed,
// any option left over is unknown and fails with exit code 2. After "--" a name may begin with a
// dash.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTable,
    testing::Values(
        LineCase{"none", {"pelorin"}, true, A::Run, "", 0, ""},
        LineCase{"file", {"pelorin", "a b.png"}, true, A::Run, "a b.png", 0, ""},
        LineCase{"dash_file", {"pelorin", "--", "-x.png"}, true, A::Run, "-x.png", 0, ""},
        LineCase{"help", {"pelorin", "--help"}, false, A::Print, "", 0, "使い方: pelorin [ファイル]"},
        LineCase{"short_help", {"pelorin", "x.png", "-h"}, true, A::Print, "", 0, "--version"},
        LineCase{"version", {"pelorin", "--version"}, false, A::Print, "", 0, PELORIN_VERSION},
        LineCase{"unknown_long", {"pelorin", "--bogus"}, false, A::Fail, "", 2, "「--bogus」"},
        LineCase{"unknown_short_after_qt", {"pelorin", "-q"}, true, A::Fail, "", 2, "「-q」"},
        LineCase{"qt_option_waits", {"pelorin", "-platform", "xcb"}, false, A::Continue, "", 0, ""},
        LineCase{"qt_option_with_file",
                 {"pelorin", "-style=fusion", "-reverse", "a.png"},
                 false,
                 A::Continue,
                 "",
                 0,
                 ""},
        LineCase{"unknown_short_before_qt", {"pelorin", "-x"}, false, A::Fail, "", 2, "「-x」"},
        LineCase{"two_files_before_qt", {"pelorin", "a", "b"}, false, A::Fail, "", 2, "一つだけ"},
        LineCase{
            "qt_value_is_no_file", {"pelorin", "-display", ":0", "a.png"}, false, A::Continue, "", 0, ""},
        LineCase{"two_files", {"pelorin", "a.png", "b.png"}, true, A::Fail, "", 2, "一つだけ"}),
    [](const auto& info) { return std::string(info.param.name); });
