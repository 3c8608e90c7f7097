// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parallel.h"
#include "process/Passes.h"
#include "support/PassFixtures.h"

namespace pelorin {
namespace {

using test::modelPass;
using test::pictureOf;
using test::pixelsOf;
using test::scatteredPicture;

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;
// Packed colours carry no top byte, unlike the RGB32 constants above, so the two kinds must not be
// mixed even where the colour reads the same both ways.
constexpr PackedColor kPackedWhite = 0xFFFFFFu;

struct KernelCase {
  const char* name;
  PassKind kind;
  PackedColor find;
  // Has no effect on a mask; those rows put 0 here.
  PackedColor write;
  std::vector<QRgb> pixels;  // a 3 x 2 picture
  std::vector<QRgb> expected;
};

// The table is a local static, built on the first call, so the returned reference stays valid for
// the whole program and does not depend on the order in which globals are initialised.
const std::vector<KernelCase>& kernelCases() {
  // Three different channel values, so a mix-up of channels changes the colour and shows.
  const QRgb g = qRgb(12, 200, 40);
  static const std::vector<KernelCase> cases = {
      {"NoMatchMasksAllWhite",
       PassKind::Mask,
       kPackedWhite,
       0,
       {kRed, kBlue, g, kBlack, g, kRed},
       {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
      {"NoMatchChangesNothing",
       PassKind::Change,
       kPackedWhite,
       0,
       {kRed, kBlue, g, kBlack, g, kRed},
       {kRed, kBlue, g, kBlack, g, kRed}},
      {"AllMatchMasksAllBlack",
       PassKind::Mask,
       packRgb(12, 200, 40),
       0,
       {g, g, g, g, g, g},
       {kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
      {"BlackAndWhiteMaskedByWhiteSwaps",
       PassKind::Mask,
       kPackedWhite,
       0,
       {kBlack, kWhite, kWhite, kBlack, kBlack, kWhite},
       {kWhite, kBlack, kBlack, kWhite, kWhite, kBlack}},
      {"OneChannelOffByOneDoesNotMatchMask",
       PassKind::Mask,
       kPackedWhite,
       0,
       {qRgb(254, 255, 255), qRgb(255, 254, 255), qRgb(255, 255, 254), kWhite, qRgb(0, 255, 255),
        qRgb(255, 255, 0)},
       {kWhite, kWhite, kWhite, kBlack, kWhite, kWhite}},
      {"OneChannelOffByOneDoesNotMatchChange",
       PassKind::Change,
       kPackedWhite,
       packRgb(1, 2, 3),
       {qRgb(254, 255, 255), qRgb(255, 254, 255), qRgb(255, 255, 254), kWhite, qRgb(0, 255, 255),
        qRgb(255, 255, 0)},
       {qRgb(254, 255, 255), qRgb(255, 254, 255), qRgb(255, 255, 254), qRgb(1, 2, 3), qRgb(0, 255, 255),
        qRgb(255, 255, 0)}},
      {"ChangeToTheSameColourChangesNothing",
       PassKind::Change,
       packRgb(12, 200, 40),
       packRgb(12, 200, 40),
       {g, kRed, g, kWhite, g, kBlack},
       {g, kRed, g, kWhite, g, kBlack}},
      {"ChangePaintsOnlyTheMatches",
       PassKind::Change,
       packRgb(255, 0, 0),
       packRgb(0, 0, 255),
       {kRed, kWhite, kRed, g, kBlack, kRed},
       {kBlue, kWhite, kBlue, g, kBlack, kBlue}},
      // Packed colours keep red in the lowest byte; RGB32 keeps blue there.
      {"RedAndBlueAreNotSwapped",
       PassKind::Mask,
       packRgb(1, 2, 3),
       0,
       {qRgb(1, 2, 3), qRgb(3, 2, 1), qRgb(1, 2, 3), qRgb(2, 1, 3), qRgb(1, 3, 2), qRgb(3, 2, 1)},
       {kBlack, kWhite, kBlack, kWhite, kWhite, kWhite}},
      {"WrittenColourIsPackedRedLowest",
       PassKind::Change,
       packRgb(0, 0, 0),
       packRgb(10, 20, 30),
       {kBlack, kWhite, kWhite, kWhite, kWhite, kBlack},
       {qRgb(10, 20, 30), kWhite, kWhite, kWhite, kWhite, qRgb(10, 20, 30)}},
      // The source's top byte is not part of its colour; what is written has 0xFF there.
      {"SourceTopByteIsNotCompared",
       PassKind::Mask,
       packRgb(255, 0, 0),
       0,
       {0x00FF0000u, 0x7FFF0000u, kRed, 0x00FFFFFFu, kWhite, 0x12000000u},
       {kBlack, kBlack, kBlack, kWhite, kWhite, kWhite}},
      {"ChangeWritesTopByteAndKeepsOthers",
       PassKind::Change,
       packRgb(255, 0, 0),
       packRgb(0, 0, 255),
       {0x00FF0000u, 0x7FFF0000u, kRed, 0x00FFFFFFu, kWhite, 0x12000000u},
       {kBlue, kBlue, kBlue, 0x00FFFFFFu, kWhite, 0x12000000u}},
      {"ColourWithTopByteMatchesNothing",
       PassKind::Mask,
       kInvalidColor,
       0,
       {kWhite, kWhite, kBlack, kWhite, kRed, kWhite},
       {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
      {"TopByteOfWriteIsIgnored",
       PassKind::Change,
       packRgb(0, 0, 0),
       0x12000000u | packRgb(0, 0, 255),
       {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite},
       {kBlue, kWhite, kWhite, kWhite, kWhite, kWhite}},
  };
  return cases;
}

// The ways to run one case: the row functions into a separate picture, onto the source itself, or
// into a picture that still shares the source's pixels, and the whole pass on one thread or with
// four asked for.
enum class Mode { RowsCopy, RowsInPlace, RowsSharedCopy, WholeOneCore, WholeManyCores };

// The names become part of the test names, so each must be unique and hold only letters, digits or
// underscores.
std::string modeName(Mode mode) {
  switch (mode) {
    case Mode::RowsCopy:
      return "RowsCopy";
    case Mode::RowsInPlace:
      return "RowsInPlace";
    case Mode::RowsSharedCopy:
      return "RowsSharedCopy";
    case Mode::WholeOneCore:
      return "WholeOneCore";
    case Mode::WholeManyCores:
      return "WholeManyCores";
  }
  return {};
}

// Gives both row functions one signature. The range is half open, y1 excluded, and write is
// dropped for a mask, which has fixed output colours.
void runRows(PassKind kind, const QImage& src, QImage& dst, PackedColor find, PackedColor write, int y0,
             int y1) {
  if (kind == PassKind::Mask) {
    MakeMaskRows(src, dst, find, y0, y1);
  } else {
    ChangeColorRows(src, dst, find, write, y0, y1);
  }
}

// Runs a pass in the given way and returns the result; src itself must come out as it went in unless
// the pass ran in place.
QImage passBy(Mode mode, PassKind kind, QImage& src, PackedColor find, PackedColor write) {
  switch (mode) {
    case Mode::RowsCopy: {
      QImage dst = src.copy();
      runRows(kind, src, dst, find, write, 0, src.height());
      return dst;
    }
    case Mode::RowsInPlace:
      // Source and target are the same object, so each pixel has to be read before it is
      // overwritten.
      runRows(kind, src, src, find, write, 0, src.height());
      return src;
    case Mode::RowsSharedCopy: {
      QImage dst = src;  // shares the pixels until written
      // The row functions must detach dst before the first write. Otherwise the result would
      // appear in src as well, which the caller compares with a deep copy.
      runRows(kind, src, dst, find, write, 0, src.height());
      return dst;
    }
    case Mode::WholeOneCore: {
      // Starts null: runPass has to create a target of the source's size and format, whereas the
      // row functions need one that fits.
      QImage dst;
      runPass(kind, src, dst, find, write, 1);
      return dst;
    }
    case Mode::WholeManyCores: {
      QImage dst;
      runPass(kind, src, dst, find, write, 4);
      return dst;
    }
  }
  return {};
}

class KernelTable : public testing::TestWithParam<std::tuple<KernelCase, Mode>> {};

TEST_P(KernelTable, GivesTheExpectedPixels) {
  const auto& [c, mode] = GetParam();
  QImage src = pictureOf(3, 2, c.pixels);
  // A deep copy, because a plain assignment would share pixels with src and could hide a write to
  // it.
  const QImage before = src.copy();
  const QImage result = passBy(mode, c.kind, src, c.find, c.write);
  EXPECT_EQ(pixelsOf(result), c.expected);
  EXPECT_EQ(result.format(), QImage::Format_RGB32);
  // In place the source is the target, so it is expected to change.
  if (mode != Mode::RowsInPlace) {
    EXPECT_EQ(pixelsOf(src), pixelsOf(before)) << "the source was written";
  }
}

// Every case runs in every mode: 14 cases by 5 modes make 70 tests, named like
// AllMatchMasksAllBlack_RowsInPlace.
INSTANTIATE_TEST_SUITE_P(Passes, KernelTable,
                         testing::Combine(testing::ValuesIn(kernelCases()),
                                          testing::Values(Mode::RowsCopy, Mode::RowsInPlace,
                                                          Mode::RowsSharedCopy, Mode::WholeOneCore,
                                                          Mode::WholeManyCores)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  modeName(std::get<1>(info.param));
                         });

TEST(PassRows, WriteOnlyTheirRowsClippedToThePicture) {
  const QImage src = scatteredPicture(5, 6, kRed, 0.3);
  // Differs from what either pass can write here, so untouched rows can be told from rows that
  // were merely copied from the source.
  const QImage sentinel = pictureOf(5, 6, std::vector<QRgb>(30, 0xFF123456u));
  struct Range {
    int y0, y1, first, last;  // asked for, and the rows that must change
  };
  // The ranges lie inside, hang over the top, the bottom or both, or hold no rows. For example
  // -3..2 clips to rows 0 and 1, and 4..100 to rows 4 and 5; 3..3 is empty, 4..1 is reversed and
  // 6..9 starts below the last row, so these three write nothing.
  for (const Range r : {Range{2, 4, 2, 4}, Range{-3, 2, 0, 2}, Range{4, 100, 4, 6}, Range{-5, 100, 0, 6},
                        Range{3, 3, 0, 0}, Range{4, 1, 0, 0}, Range{6, 9, 0, 0}}) {
    for (PassKind kind : {PassKind::Mask, PassKind::Change}) {
      QImage dst = sentinel.copy();
      runRows(kind, src, dst, packRgb(255, 0, 0), packRgb(0, 0, 255), r.y0, r.y1);
      const QImage full = modelPass(kind, src, packRgb(255, 0, 0), packRgb(0, 0, 255));
      for (int y = 0; y < 6; ++y) {
        // A change pass also copies the pixels that do not match, so a written row equals the
        // model in full, not only where it matched.
        const QImage& want = y >= r.first && y < r.last ? full : sentinel;
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(dst.pixel(x, y), want.pixel(x, y))
              << "rows " << r.y0 << ".." << r.y1 << " at " << x << "," << y;
      }
    }
  }
}

TEST(PassRows, PicturesThatDoNotFitAreLeftAlone) {
  const QImage src = scatteredPicture(4, 3, kRed, 0.5);
  // Each target breaks one condition: this one only the height, the next only the format, while
  // the null picture has neither size nor format to fit.
  QImage otherSize = scatteredPicture(4, 4, kBlue, 0.5);
  QImage otherFormat = src.convertToFormat(QImage::Format_ARGB32);
  QImage null;
  for (QImage* dst : {&otherSize, &otherFormat, &null}) {
    const QImage before = dst->copy();
    MakeMaskRows(src, *dst, packRgb(255, 0, 0), 0, 3);
    ChangeColorRows(src, *dst, packRgb(255, 0, 0), 0, 0, 3);
    EXPECT_EQ(*dst, before);
  }
  // Here source and target agree with each other in size and format, so only the demand for RGB32
  // can stop the pass.
  QImage argb = src.convertToFormat(QImage::Format_ARGB32);
  const QImage argbBefore = argb.copy();
  MakeMaskRows(argb, argb, packRgb(255, 0, 0), 0, 3);
  EXPECT_EQ(argb, argbBefore);
  QImage dst;
  runPass(PassKind::Mask, argb, dst, packRgb(255, 0, 0), 0);
  EXPECT_TRUE(dst.isNull()) << "a source that is not RGB32 is not passed";
}

TEST(RunPass, ReplacesATargetOfAnotherSize) {
  const QImage src = scatteredPicture(9, 7, kRed, 0.3);
  // Too small for the source; writing into it without replacing it would leave its bounds.
  QImage dst(2, 2, QImage::Format_RGB32);
  runPass(PassKind::Change, src, dst, packRgb(255, 0, 0), packRgb(0, 0, 255), 1);
  EXPECT_EQ(dst, modelPass(PassKind::Change, src, packRgb(255, 0, 0), packRgb(0, 0, 255)));
}

struct Size {
  int w, h;
};

// Sizes that split into bands of unequal height, or not at all.
class SplitSizes : public testing::TestWithParam<Size> {};

// Each thread count must give the same pixels as the model, into a new picture and in place. In
// place, bands are written in the picture that is being read, so no band may touch another's rows.
TEST_P(SplitSizes, EveryCoreCountGivesTheOnePixelModel) {
  const Size s = GetParam();
  const PackedColor find = packRgb(12, 34, 56);
  const PackedColor write = packRgb(200, 100, 0);
  // The fixture takes an RGB32 colour while the pass takes a packed one, hence the conversion;
  // without it red and blue would be exchanged and the pass would not find the scattered pixels.
  const QImage src = scatteredPicture(s.w, s.h, rgb32FromPacked(find), 0.3);
  for (PassKind kind : {PassKind::Mask, PassKind::Change}) {
    const QImage want = modelPass(kind, src, find, write);
    // Zero asks for every core. Counts may exceed the rows, as 16 does for a picture one row high,
    // and need not divide them: 517 rows in 7 bands leave 6 over 7 times 73.
    for (int threads : {1, 2, 3, 7, 16, 0}) {
      QImage out;
      runPass(kind, src, out, find, write, threads);
      EXPECT_EQ(out, want) << s.w << "x" << s.h << " on " << threads << " cores";
      // A fresh copy for each count, so that src stays the unpassed input for the next round.
      QImage inPlace = src.copy();
      runPass(kind, inPlace, inPlace, find, write, threads);
      EXPECT_EQ(inPlace, want) << s.w << "x" << s.h << " in place on " << threads << " cores";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, SplitSizes,
                         testing::Values(Size{1, 1}, Size{1, 999}, Size{999, 1}, Size{1023, 517},
                                         Size{3, 70001}, Size{70001, 3}, Size{641, 479}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(RunPass, PictureWiderThanSixteenBitsIsMaskedWhole) {
  // 40000 lies above 32767, the largest signed 16-bit number.
  const QImage src = scatteredPicture(40000, 50, kRed, 0.3);
  QImage out;
  runPass(PassKind::Mask, src, out, packRgb(255, 0, 0), 0);
  EXPECT_EQ(out, modelPass(PassKind::Mask, src, packRgb(255, 0, 0), 0));
  // The far corner in particular, which 16-bit counters never reach.
  EXPECT_EQ(out.pixel(39999, 49), src.pixel(39999, 49) == kRed ? kBlack : kWhite);
}

TEST(RunPass, TallPictureIsMaskedWhole) {
  // The same limit for rows, this time with two threads asked for, so a row index past 32767 must
  // survive the split into bands.
  const QImage src = scatteredPicture(3, 40000, kRed, 0.3);
  QImage out;
  runPass(PassKind::Mask, src, out, packRgb(255, 0, 0), 0, 2);
  EXPECT_EQ(out, modelPass(PassKind::Mask, src, packRgb(255, 0, 0), 0));
}

TEST(RunPass, EmptyPictureGivesEmpty) {
  // Qt makes a null picture of a size with a zero side. The target starts non-null to show that
  // runPass clears an old result instead of leaving it behind.
  QImage out(3, 3, QImage::Format_RGB32);
  runPass(PassKind::Mask, QImage(5, 0, QImage::Format_RGB32), out, 0, 0);
  EXPECT_TRUE(out.isNull());
}

TEST(PassThreads, ZeroMeansEveryCore) {
  EXPECT_GE(passThreads(0), 1);
  // With two cores the answer is 2, with eight it is 3. The next line treats a negative count like
  // zero.
  EXPECT_EQ(passThreads(3), std::min(3, coreCount())) << "never more than the cores";
  EXPECT_EQ(passThreads(-2), passThreads(0));
}

}  // namespace
}  // namespace pelorin
