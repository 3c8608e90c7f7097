// SPDX-License-Identifier: MIT
// The command line's matching passes (tolerance, several colours, the count) against a plain loop.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <random>

#include "process/PassKernels.h"
#include "process/Passes.h"

namespace pelorin {
namespace {

// Channels drawn from the edges of the range, where saturating arithmetic goes wrong first.
constexpr int kLevels[] = {0, 1, 2, 127, 128, 253, 254, 255};

QImage generated(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = random();
      // Some top bytes other than 0xFF: they must never decide a match.
      const QRgb top = (r >> 20) % 5 == 0 ? 0x12000000u : 0xFF000000u;
      image.setPixel(x, y, top | (qRgb(kLevels[r % 8], kLevels[r / 8 % 8], kLevels[r / 64 % 8]) & 0xFFFFFFu));
    }
  return image;
}

struct Reference {
  QImage result;
  std::int64_t matched = 0;
};

// Each of R, G and B within the tolerance of one of the colours.
bool plainHit(QRgb p, const ColorMatch& match) {
  bool hit = false;
  for (int k = 0; k < match.count; ++k) {
    const QRgb c = rgb32FromPacked(match.colours[k]);
    if (std::abs(qRed(p) - qRed(c)) <= match.tolerance &&
        std::abs(qGreen(p) - qGreen(c)) <= match.tolerance &&
        std::abs(qBlue(p) - qBlue(c)) <= match.tolerance)
      hit = true;
  }
  return hit;
}

Reference plainLoop(const QImage& src, PassKind kind, const ColorMatch& match, QRgb write) {
  Reference ref{QImage(src.size(), QImage::Format_RGB32), 0};
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const QRgb p = src.pixel(x, y);
      const bool hit = plainHit(p, match);
      ref.matched += hit;
      QRgb out;
      if (kind == PassKind::Mask)
        out = hit ? 0xFF000000u : 0xFFFFFFFFu;
      else
        out = hit ? write : p;
      ref.result.setPixel(x, y, out);
    }
  return ref;
}

struct MatchCase {
  int colours;
  int tolerance;
  PassKind kind;
};

class MatchPass : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchPass, AgreesWithThePlainLoop) {
  const MatchCase c = GetParam();
  std::mt19937 random(c.colours * 1000 + c.tolerance);
  ColorMatch match;
  match.count = c.colours;
  match.tolerance = c.tolerance;
  for (int k = 0; k < c.colours; ++k)
    match.colours[k] = packRgb(kLevels[random() % 8], kLevels[random() % 8], kLevels[random() % 8]);
  const QRgb write = 0xFF0A0B0Cu;
  for (const bool wide : {false, true}) {
    const bool wideUsed = detail::setWideKernels(wide);
    if (wide && !wideUsed) continue;  // no AVX2 here: the SSE2 round was all
    // 37 wide: rows that do not end on a group of four pixels; 29: two rounds of sixteen would
    // overrun, one group of eight and a remainder follow the round.
    for (const QSize size : {QSize(37, 23), QSize(29, 9), QSize(1, 5), QSize(600, 300)}) {
      const QImage src = generated(size.width(), size.height(), unsigned(size.width() + c.colours));
      const Reference ref = plainLoop(src, c.kind, match, write);

      QImage copy;
      EXPECT_EQ(runMatchPass(c.kind, src, copy, match, packedFromRgb32(write), 1), ref.matched);
      EXPECT_EQ(copy, ref.result);

      QImage inPlace = src.copy();
      EXPECT_EQ(runMatchPass(c.kind, inPlace, inPlace, match, packedFromRgb32(write), 0), ref.matched);
      EXPECT_EQ(inPlace, ref.result);

      for (int y = 0; y < src.height(); y += 7)
        for (int x = 0; x < src.width(); x += 5)
          EXPECT_EQ(colorMatches(match, src.pixel(x, y)), plainHit(src.pixel(x, y), match)) << x << "," << y;
    }
  }
  detail::setWideKernels(true);
}

INSTANTIATE_TEST_SUITE_P(Colours, MatchPass,
                         testing::Values(MatchCase{0, 0, PassKind::Mask}, MatchCase{1, 0, PassKind::Mask},
                                         MatchCase{1, 1, PassKind::Mask}, MatchCase{1, 254, PassKind::Mask},
                                         MatchCase{1, 255, PassKind::Mask}, MatchCase{1, 1, PassKind::Change},
                                         MatchCase{1, 254, PassKind::Change}, MatchCase{3, 0, PassKind::Mask},
                                         MatchCase{3, 1, PassKind::Change}, MatchCase{8, 0, PassKind::Change},
                                         MatchCase{8, 1, PassKind::Mask}, MatchCase{8, 254, PassKind::Mask},
                                         MatchCase{11, 0, PassKind::Mask}, MatchCase{16, 0, PassKind::Mask},
                                         MatchCase{16, 1, PassKind::Change},
                                         MatchCase{16, 255, PassKind::Change}));

TEST(MatchPass, ExactOneColourMatchesTheWindowsPass) {
  const QImage src = generated(101, 17, 5);
  ColorMatch match;
  match.count = 1;
  match.colours[0] = packRgb(254, 0, 255);
  for (const PassKind kind : {PassKind::Mask, PassKind::Change}) {
    QImage window, command;
    runPass(kind, src, window, match.colours[0], packRgb(1, 2, 3), 1);
    runMatchPass(kind, src, command, match, packRgb(1, 2, 3), 1);
    EXPECT_EQ(window, command);
  }
}

}  // namespace
}  // namespace pelorin
