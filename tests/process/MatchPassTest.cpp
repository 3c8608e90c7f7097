// SPDX-License-Identifier: MIT
// The command line's matching passes (tolerance, several colours, the count) against a plain loop.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "process/PassKernels.h"
#include "process/Passes.h"

namespace pelorin {
namespace {

// The kernel sets the tests run through: SSE2 alone, AVX2, and AVX-512 for the nibble tables.
enum class Kernels { Sse2, Avx2, Avx512 };
constexpr Kernels kAllKernels[] = {Kernels::Sse2, Kernels::Avx2, Kernels::Avx512};

// Turns the set on; false where this processor has not got it.
bool useKernels(Kernels kernels) {
  const bool wide = detail::setWideKernels(kernels != Kernels::Sse2);
  const bool widest = detail::setWidestKernels(kernels == Kernels::Avx512);
  switch (kernels) {
    case Kernels::Sse2:
      return !wide;
    case Kernels::Avx2:
      return wide && !widest;
    case Kernels::Avx512:
      return wide && widest;
  }
  return false;
}

void restoreKernels() {
  detail::setWideKernels(true);
  detail::setWidestKernels(true);
}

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
  for (const Kernels kernels : kAllKernels) {
    if (!useKernels(kernels)) continue;  // not on this processor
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
  restoreKernels();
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

// Several colours with a tolerance look up each channel's byte in tables of nibbles: every range edge
// may fall anywhere in a nibble, or clamp at 0 or 255. The pixels sit on both sides of the colours'
// edges, row lengths and starts on and off the groups of 8 and 32 pixels that the kernels take.
using EdgeCase = std::tuple<int, int>;  // colours, tolerance

class EdgeMatch : public testing::TestWithParam<EdgeCase> {};

QRgb nearEdge(const ColorMatch& match, std::mt19937& random) {
  QRgb made = (random() & 7) == 0 ? 0x12000000u : 0xFF000000u;
  const int t = match.tolerance;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = int(rgb32FromPacked(match.colours[random() % unsigned(match.count)]) >> shift & 0xFFu);
    const int offsets[] = {-t - 1, -t, 0, t, t + 1};
    const std::uint32_t pick = random() % 6;
    const int v = pick < 5 ? std::clamp(c + offsets[pick], 0, 255) : int(random() % 256);
    made |= QRgb(v) << shift;
  }
  return made;
}

TEST_P(EdgeMatch, AgreesWithThePlainLoop) {
  const auto [colours, tolerance] = GetParam();
  std::mt19937 random(unsigned(colours * 1000 + tolerance));
  ColorMatch match;
  match.count = colours;
  match.tolerance = tolerance;
  for (int k = 0; k < colours; ++k) {
    // Some channels at 0 and 255, where the ranges clamp.
    const auto channel = [&] { return random() % 4 == 0 ? (random() % 2 ? 255 : 0) : int(random() % 256); };
    const int r = channel(), g = channel(), b = channel();
    match.colours[k] = packRgb(r, g, b);
  }
  const QRgb write = 0xFF0A0B0Cu;
  const detail::MatchKeys keys = detail::matchKeysFor(match);
  std::vector<QRgb> pixels(700);
  for (QRgb& p : pixels) p = nearEdge(match, random);

  for (const Kernels kernels : kAllKernels) {
    if (!useKernels(kernels)) continue;
    const int set = int(kernels);
    for (const int width : {1, 31, 32, 33, 63, 64, 65, 129, 600}) {
      QImage src(width, 3, QImage::Format_RGB32);
      for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < width; ++x)
          src.setPixel(x, y, pixels[std::size_t(y * width + x) % pixels.size()]);
      for (const PassKind kind : {PassKind::Mask, PassKind::Change}) {
        const Reference ref = plainLoop(src, kind, match, write);
        QImage inPlace = src.copy();
        EXPECT_EQ(runMatchPass(kind, inPlace, inPlace, match, packedFromRgb32(write), 1), ref.matched)
            << set << " " << width;
        EXPECT_EQ(inPlace, ref.result) << set << " " << width;
      }
    }
    // The row kernels straight, from starts that are not on a group of eight pixels, in place and
    // into another row.
    for (const qsizetype start : {1, 3, 7})
      for (const qsizetype n : {40, 64, 97, 130, 600}) {
        const QRgb* in = pixels.data() + start;
        qsizetype expected = 0;
        std::vector<QRgb> mask(in, in + n), change(in, in + n);
        std::vector<QRgb> copied(std::size_t(n), 0u);
        for (qsizetype i = 0; i < n; ++i) expected += plainHit(in[i], match);
        EXPECT_EQ(detail::maskRowMatch(mask.data(), mask.data(), n, keys), expected) << start << " " << n;
        EXPECT_EQ(detail::changeRowMatch(in, copied.data(), n, keys, write), expected) << start << " " << n;
        EXPECT_EQ(detail::changeRowMatch(change.data(), change.data(), n, keys, write), expected);
        for (qsizetype i = 0; i < n; ++i) {
          const bool hit = plainHit(in[i], match);
          EXPECT_EQ(mask[std::size_t(i)], hit ? 0xFF000000u : 0xFFFFFFFFu) << start << " " << i;
          EXPECT_EQ(change[std::size_t(i)], hit ? write : in[i]) << start << " " << i;
          EXPECT_EQ(copied[std::size_t(i)], change[std::size_t(i)]) << start << " " << i;
        }
      }
  }
  restoreKernels();
}

INSTANTIATE_TEST_SUITE_P(Colours, EdgeMatch,
                         testing::Combine(testing::Values(3, 4, 5, 6, 7, 8, 12, 16),
                                          testing::Values(0, 1, 8, 15, 16, 254, 255)));

// Several exact colours take a slice of bits that tells them apart where there is one; the pass
// must agree with the plain loop either way, on pixels that are the colours or one bit off them.
struct SliceCase {
  const char* name;
  std::vector<QRgb> colours;
  bool sliced;
};

std::vector<QRgb> spread(int count, QRgb step) {
  std::vector<QRgb> made;
  for (int k = 0; k < count; ++k) made.push_back(QRgb(k) * step & 0xFFFFFFu);
  return made;
}

// Sixteen colours made of bits 0, 8, 16 and 23: no shift, nor two shifts mixed, parts them.
std::vector<QRgb> farBits() {
  std::vector<QRgb> made;
  for (int k = 0; k < 16; ++k)
    made.push_back((k & 1 ? 0x1u : 0) | (k & 2 ? 0x100u : 0) | (k & 4 ? 0x10000u : 0) |
                   (k & 8 ? 0x800000u : 0));
  return made;
}

class SlicedMatch : public testing::TestWithParam<SliceCase> {};

TEST_P(SlicedMatch, AgreesWithThePlainLoop) {
  const SliceCase c = GetParam();
  ColorMatch match;
  match.count = int(c.colours.size());
  for (int k = 0; k < match.count; ++k)
    match.colours[k] = packedFromRgb32(0xFF000000u | c.colours[std::size_t(k)]);
  EXPECT_EQ(detail::matchKeysFor(match).sliceSlots > 0, c.sliced);

  QImage src(45, 31, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const std::uint32_t r = random();
      const QRgb near = r % 3 == 0 ? 0u : 1u << (r / 3 % 24);
      const QRgb top = r >> 30 == 0 ? 0x12000000u : 0xFF000000u;
      src.setPixel(x, y, top | (c.colours[r / 97 % c.colours.size()] ^ near));
    }
  for (const PassKind kind : {PassKind::Mask, PassKind::Change}) {
    const Reference ref = plainLoop(src, kind, match, 0xFF0A0B0Cu);
    ASSERT_GT(ref.matched, 0);
    for (const bool wide : {false, true}) {
      if (detail::setWideKernels(wide) != wide) continue;
      QImage out;
      EXPECT_EQ(runMatchPass(kind, src, out, match, packedFromRgb32(0xFF0A0B0Cu), 1), ref.matched) << wide;
      EXPECT_EQ(out, ref.result) << wide;
    }
  }
  detail::setWideKernels(true);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, SlicedMatch,
    testing::Values(SliceCase{"greys8", spread(8, 0x010101u), true},
                    SliceCase{"greys16", spread(16, 0x111111u), true},
                    SliceCase{"highBits", spread(8, 0x200000u), true},
                    SliceCase{"twoColours", {0x000000u, 0x800000u}, true},
                    SliceCase{"fiveOneRepeated", {0x10u, 0x20u, 0x30u, 0x10u, 0xABCDEFu}, true},
                    SliceCase{"farBits", farBits(), false}),
    [](const testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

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
