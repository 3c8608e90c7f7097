// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "color/ChannelText.h"

using namespace pelorin;

namespace {

// Feeds texts and numbers to channelFromText, parseNumber, roundHalfEven and decimalText and
// compares the results with fixed values. Two tables drive the parameterised tests, one of texts
// with a separator and an expected optional channel, one of doubles with their rounded 16-bit
// values. The other tests call the functions directly, and the last one reads decimalText's output
// back through channelFromText. No state is shared, so the tests can run in any order.
struct TextCase {
  const char* name;
  const char16_t* text;
  char16_t separator;
  std::optional<std::int16_t> channel;  // nullopt: the field goes back to 255
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ChannelFromText : public testing::TestWithParam<TextCase> {};

TEST_P(ChannelFromText, AcceptsOrRefuses) {
  const TextCase& c = GetParam();
  // Both sides are optionals, so a refusal equals only a refusal: a result of 0 would not pass for
  // an expected nullopt.
  EXPECT_EQ(channelFromText(QStringView(c.text), QChar(c.separator)), c.channel);
}

constexpr std::nullopt_t refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelFromText,
    testing::Values(
        TextCase{"above_range", u"300", u'.', refused}, TextCase{"negative", u"-5", u'.', refused},
        TextCase{"lone_minus", u"-", u'.', refused}, TextCase{"lone_plus", u"+", u'.', refused},
        TextCase{"letters", u"abc", u'.', refused}, TextCase{"empty", u"", u'.', refused},
        TextCase{"only_blanks", u"  ", u'.', refused}, TextCase{"lone_point", u".", u'.', refused},
        TextCase{"zero", u"0", u'.', 0}, TextCase{"top", u"255", u'.', 255},
        TextCase{"half_down_to_even", u"2.5", u'.', 2}, TextCase{"half_up_to_even", u"3.5", u'.', 4},
        TextCase{"half_to_zero", u"0.5", u'.', 0}, TextCase{"above_half", u"2.6", u'.', 3},
        TextCase{"leading_zero", u"05", u'.', 5}, TextCase{"plus_sign", u"+7", u'.', 7},
        TextCase{"blank_before", u" 7", u'.', 7}, TextCase{"blanks_around", u"\t7 ", u'.', 7},
        TextCase{"minus_zero", u"-0", u'.', 0}, TextCase{"trailing_point", u"5.", u'.', 5},
        TextCase{"leading_point", u".5", u'.', 0},
        TextCase{"just_below_zero_unrounded", u"-0.4", u'.', refused},
        TextCase{"just_above_top_unrounded", u"255.4", u'.', refused},
        TextCase{"top_with_fraction_zero", u"255.0", u'.', 255},
        TextCase{"rounds_to_top", u"254.5", u'.', 254}, TextCase{"locale_comma", u"1,5", u',', 2},
        TextCase{"point_beside_locale_comma", u"1.5", u',', 2},
        TextCase{"comma_without_comma_locale", u"1,5", u'.', refused},
        TextCase{"two_separators", u"1.2.3", u'.', refused},
        TextCase{"comma_and_point", u"1,2.3", u',', refused}, TextCase{"exponent", u"1e2", u'.', refused},
        TextCase{"hexadecimal", u"0x1", u'.', refused}, TextCase{"two_signs", u"+-1", u'.', refused},
        TextCase{"blank_inside", u"1 2", u'.', refused}, TextCase{"blank_after_sign", u"- 1", u'.', refused},
        TextCase{"trailing_sign", u"5-", u'.', refused},
        TextCase{"fullwidth_digit", u"\uFF15", u'.', refused},
        TextCase{"many_digits_above",
                 u"1000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000",
                 u'.', refused},
        TextCase{"many_digits_tiny",
                 u"0.000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000000"
                 u"0000000000000000000000000000000000000000000000000000000000000000000001",
                 u'.', 0}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// No range check and no rounding happen at this stage, so -12.25 and 300 come through. The
// fractions used are exact in binary, which lets EXPECT_EQ compare them directly.
TEST(ParseNumber, GivesTheUnroundedValue) {
  EXPECT_EQ(parseNumber(u"2.5", u'.'), 2.5);
  EXPECT_EQ(parseNumber(u" -12.25 ", u'.'), -12.25);
  EXPECT_EQ(parseNumber(u"7,75", u','), 7.75);
  EXPECT_EQ(parseNumber(u"300", u'.'), 300.0);
  // 400 nines exceed the largest double, about 1.8e308; the text is still a number, so the result
  // is infinity and not nullopt.
  const std::optional<double> huge = parseNumber(std::u16string(400, u'9'), u'.');
  ASSERT_TRUE(huge);
  EXPECT_TRUE(std::isinf(*huge) && *huge > 0);
  EXPECT_EQ(parseNumber(u"abc", u'.'), std::nullopt);
}

struct RoundCase {
  double value;
  std::int16_t rounded;
};

class RoundHalfEven : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, Rounds) { EXPECT_EQ(roundHalfEven(GetParam().value), GetParam().rounded); }

// Ties go to the even side in both signs: 2.5 gives 2, 3.5 gives 4, -1.5 gives -2. Just beside a
// tie, 2.4999 and 2.5001 go to the nearer number. Values beyond 16 bits, positive infinity
// included, stop at -32768 or 32767 instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Values, RoundHalfEven,
                         testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2},
                                         RoundCase{3.5, 4}, RoundCase{254.5, 254}, RoundCase{2.4999, 2},
                                         RoundCase{2.5001, 3}, RoundCase{7.0, 7}, RoundCase{-0.5, 0},
                                         RoundCase{-1.5, -2}, RoundCase{-2.5, -2}, RoundCase{-2.6, -3},
                                         RoundCase{1e9, 32767}, RoundCase{-1e9, -32768},
                                         RoundCase{std::numeric_limits<double>::infinity(), 32767}));

TEST(DecimalText, IsThePlainForm) {
  EXPECT_EQ(decimalText(0), u"0");
  EXPECT_EQ(decimalText(5), u"5");
  EXPECT_EQ(decimalText(255), u"255");
  EXPECT_EQ(decimalText(-1), u"-1");
  EXPECT_EQ(decimalText(32767), u"32767");
  EXPECT_EQ(decimalText(-32768), u"-32768");
}

// Round trip over the whole channel range, with both ends included.
TEST(DecimalText, ReadsBackAsItsChannel) {
  for (int v = kChannelMin; v <= kChannelMax; ++v)
    ASSERT_EQ(channelFromText(decimalText(std::int16_t(v)), u'.'), v);
}

}  // namespace
