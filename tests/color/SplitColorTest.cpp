// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "color/SplitColor.h"

using namespace pelorin;

namespace pelorin {
// Checks SplitColor, which takes a packed 32-bit value apart into three signed 16-bit channels,
// including values outside the 24-bit colours. Fixed rows and compile-time assertions pin single
// results, a reference computed in doubles covers wide sweeps, and a last loop rebuilds packed
// colours from known bytes. PrintTo makes failures show the channels and stands in pelorin so that
// GoogleTest finds it beside ColorRGB.
void PrintTo(const ColorRGB& c, std::ostream* os) { *os << '{' << c.R << ", " << c.G << ", " << c.B << '}'; }
}  // namespace pelorin

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct SplitCase {
  std::int32_t packed;
  ColorRGB rgb;
};

class SplitColorTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitColorTable, Splits) { EXPECT_EQ(SplitColor(GetParam().packed), GetParam().rgb); }

// Negative input is floored, not truncated. For -257 the low byte is 255, -257 / 256 floors to -2
// and -257 / 65536 floors to -1.
INSTANTIATE_TEST_SUITE_P(Table, SplitColorTable,
                         testing::Values(SplitCase{0, {0, 0, 0}}, SplitCase{0x563412, {18, 52, 86}},
                                         SplitCase{0xFFFFFF, {255, 255, 255}}, SplitCase{-1, {255, -1, -1}},
                                         SplitCase{-256, {0, -1, -1}}, SplitCase{-257, {255, -2, -1}},
                                         SplitCase{-65536, {0, 0, -1}}, SplitCase{kMax, {255, 255, 32767}},
                                         SplitCase{kMin, {0, 0, -32768}}, SplitCase{0x1000000, {0, 0, 256}},
                                         SplitCase{-65535, {1, -256, -1}}));

static_assert(SplitColor(0x563412) == ColorRGB{18, 52, 86});
static_assert(SplitColor(-1) == ColorRGB{255, -1, -1});

// The rule as written, in doubles: R = c AND 0xFF, G = floor((c rem 65536) / 256), B = floor(c / 65536).
ColorRGB reference(std::int32_t c) {
  // fmod keeps the sign of c: -65535 stays -65535, and dividing by 256 then floors to -256.
  const double t = std::fmod(double(c), 65536.0);
  return {std::int16_t(std::int64_t(c) & 0xFF), std::int16_t(std::floor(t / 256.0)),
          std::int16_t(std::floor(double(c) / 65536.0))};
}

// The strided loop counts in 64 bits, because adding 4099 near kMax would overflow a 32-bit
// counter.
TEST(SplitColor, FollowsTheRuleAcrossTheWholeRange) {
  for (std::int32_t c = -140000; c <= 140000; ++c) ASSERT_EQ(SplitColor(c), reference(c)) << c;
  // Every 4099th value of the whole range, then both ends.
  for (std::int64_t c = kMin; c <= kMax; c += 4099)
    ASSERT_EQ(SplitColor(std::int32_t(c)), reference(std::int32_t(c))) << c;
  for (std::int32_t c : {kMin, kMin + 1, kMax - 1, kMax}) ASSERT_EQ(SplitColor(c), reference(c)) << c;
}

TEST(SplitColor, GivesTheBytesOfEveryPackedColour) {
  // Steps of 5 and 3 still end exactly on 255.
  for (std::int32_t b = 0; b < 256; b += 5)
    for (std::int32_t g = 0; g < 256; ++g)
      for (std::int32_t r = 0; r < 256; r += 3)
        ASSERT_EQ(SplitColor(r + 256 * g + 65536 * b),
                  (ColorRGB{std::int16_t(r), std::int16_t(g), std::int16_t(b)}));
}

}  // namespace
