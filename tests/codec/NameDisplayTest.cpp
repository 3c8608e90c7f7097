// SPDX-License-Identifier: MIT
// The one way both programs show a file name: each character as itself where the output holds it,
// and every name told apart from every other.
#include <gtest/gtest.h>

#include <QSet>

#include "codec/FileAccess.h"

namespace pelorin::codec {
namespace {

// Sends the raw bytes of file names through decodePath() and displayPath() and looks at the text
// that comes out. Holds selects the predicate that tells displayPath() which characters the output
// can show. The table of cases pins down the exact spelling of each escape, while the last test
// collects the results in a set to prove that no two of its names collide.
enum class Holds { Everything, Ascii, Latin1 };

struct Shown {
  const char* label;
  QByteArray bytes;  // the name on disk
  Holds holds;
  const char* shown;  // UTF-8
};

class NameDisplay : public testing::TestWithParam<Shown> {};

TEST_P(NameDisplay, ShowsTheName) {
  const Shown& c = GetParam();
  // Stays empty for Holds::Everything: displayPath() must take an empty function to mean that the
  // output holds every character.
  std::function<bool(char32_t)> holds;
  // The predicate gets whole code points, so a character beyond the basic plane is one char32_t
  // here and not two surrogates.
  if (c.holds == Holds::Ascii) holds = [](char32_t ch) { return ch < 0x80; };
  if (c.holds == Holds::Latin1) holds = [](char32_t ch) { return ch < 0x100; };
  EXPECT_EQ(displayPath(decodePath(c.bytes), holds).toStdString(), std::string(c.shown));
}

// A backslash is doubled, newline, tab and carriage return get their short forms, and the rest is
// escaped byte by byte in lower-case hex. That covers valid but invisible characters too: U+202E
// shows as \xe2\x80\xae. On a Latin-1 output é (U+00E9) stays itself while 写 (U+5199) becomes
// \xe5\x86\x99.
INSTANTIATE_TEST_SUITE_P(
    Names, NameDisplay,
    testing::Values(
        Shown{"plain", "a.png", Holds::Everything, "a.png"},
        Shown{"basic_plane", "写真.png", Holds::Everything, "写真.png"},
        Shown{"beyond_the_basic_plane", "\xF0\x9F\x93\x81.png", Holds::Everything, "\xF0\x9F\x93\x81.png"},
        Shown{"plane_2", "\xF0\xA0\x80\x8B", Holds::Everything, "\xF0\xA0\x80\x8B"},
        Shown{"plane_3", "\xF0\xB0\x80\x80", Holds::Everything, "\xF0\xB0\x80\x80"},
        Shown{"plane_15_private", "\xF3\xB0\x80\x80", Holds::Everything, "\xF3\xB0\x80\x80"},
        Shown{"plane_16_last", "\xF4\x8F\xBF\xBD", Holds::Everything, "\xF4\x8F\xBF\xBD"},
        Shown{"backslash", "a\\x41.png", Holds::Everything, "a\\\\x41.png"},
        Shown{"controls", "a\nb\tc\rd\x01\x7F", Holds::Everything, "a\\nb\\tc\\rd\\x01\\x7f"},
        Shown{"c1_control", "a\xC2\x85z", Holds::Everything, "a\\xc2\\x85z"},
        Shown{"direction_override", "a\xE2\x80\xAEz", Holds::Everything, "a\\xe2\\x80\\xaez"},
        Shown{"line_separator", "a\xE2\x80\xA8z", Holds::Everything, "a\\xe2\\x80\\xa8z"},
        Shown{"stray_bytes", "\xFF\xFE-\xE5\x86\x99.png", Holds::Everything, "\\xff\\xfe-\xE5\x86\x99.png"},
        Shown{"cut_sequence", "\xE5\x86.png", Holds::Everything, "\\xe5\\x86.png"},
        Shown{"overlong", "\xC0\xAF", Holds::Everything, "\\xc0\\xaf"},
        Shown{"surrogate_bytes", "\xED\xA0\x80", Holds::Everything, "\\xed\\xa0\\x80"},
        Shown{"ascii_terminal", "\xF0\x9F\x93\x81\\caf\xC3\xA9", Holds::Ascii,
              "\\xf0\\x9f\\x93\\x81\\\\caf\\xc3\\xa9"},
        Shown{"latin1_terminal", "caf\xC3\xA9 \xE5\x86\x99", Holds::Latin1, "caf\xC3\xA9 \\xe5\\x86\\x99"}),
    [](const testing::TestParamInfo<Shown>& info) { return std::string(info.param.label); });

// Names that differ show differently, on every terminal: what is shown can be read back.
TEST(NameDisplay, DifferentNamesNeverLookAlike) {
  // Each group sets a name against the spelling of its escape: the single byte FF, the four
  // characters \xff, and ÿ, which is C3 BF on disk. "aA" is there because a\x41 would read back as
  // it if its backslash were not doubled.
  const QByteArray names[] = {"a\\x41", "aA",    "a\\\\x41", "a\x01",      "a\\x01",
                              "\xFF",   "\\xff", "\xC3\xBF", "\\xc3\\xbf", "\xF0\x9F\x93\x81",
                              "a\n",    "a\\n",  "\xC2\x85", "\\xc2\\x85"};
  for (const auto& holds : {std::function<bool(char32_t)>{},
                            std::function<bool(char32_t)>([](char32_t c) { return c < 0x80; })}) {
    QSet<QString> seen;
    for (const QByteArray& name : names) seen.insert(displayPath(decodePath(name), holds));
    // Two names shown alike would fall together in the set and leave it smaller than the list.
    EXPECT_EQ(seen.size(), qsizetype(std::size(names)));
  }
}

}  // namespace
}  // namespace pelorin::codec
