#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace pelorin::cli {
namespace {

QStringList words(const char* line) { return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts); }

struct Accepted {
  const char* line;
  PassKind pass;
  PackedColor find;
  PackedColor write;
  SaveSettings save;
  int jobs;
  bool force;
  bool quiet;
  int inputs;
};

class ParseAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ParseAccepts, GivesTheOptions) {
  const Accepted c = GetParam();
  const ParseResult r = parseArguments(words(c.line));
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
  EXPECT_EQ(r.options.pass, c.pass);
  EXPECT_EQ(r.options.find, c.find);
  EXPECT_EQ(r.options.write, c.write);
  EXPECT_EQ(r.options.save, c.save);
  EXPECT_EQ(r.options.jobs, c.jobs);
  EXPECT_EQ(r.options.force, c.force);
  EXPECT_EQ(r.options.quiet, c.quiet);
  EXPECT_EQ(r.options.inputs.size(), c.inputs);
}

constexpr PackedColor kWhite = packRgb(255, 255, 255);

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseAccepts,
    testing::Values(Accepted{"mask --find 1,2,3 -o out.bmp in.png",
                             PassKind::Mask,
                             packRgb(1, 2, 3),
                             kWhite,
                             {0, 0, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find #0A0B0C -o o a",
                             PassKind::Mask,
                             packRgb(10, 11, 12),
                             kWhite,
                             {0, 0, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"change --find 0,0,0 --out-dir d a b c",
                             PassKind::Change,
                             0,
                             kWhite,
                             {0, 0, 0},
                             0,
                             false,
                             false,
                             3},
                    Accepted{"change --find=0,0,0 --write=9,8,7 --out-dir d a",
                             PassKind::Change,
                             0,
                             packRgb(9, 8, 7),
                             {0, 0, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 255,255,255 --format png --out-dir d a",
                             PassKind::Mask,
                             kWhite,
                             kWhite,
                             {1, 0, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 255,255,255 --format png --png-level 2 --out-dir d a",
                             PassKind::Mask,
                             kWhite,
                             kWhite,
                             {1, 2, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,1,1 --format jpeg --out-dir d a",
                             PassKind::Mask,
                             packRgb(1, 1, 1),
                             kWhite,
                             {2, 88, 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,1,1 --format jpeg --jpeg-quality 40 --progressive --out-dir d a",
                             PassKind::Mask,
                             packRgb(1, 1, 1),
                             kWhite,
                             {2, 40, -1},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --jobs 3 --force --quiet --find 1,1,1 --out-dir d -- -a",
                             PassKind::Mask,
                             packRgb(1, 1, 1),
                             kWhite,
                             {0, 0, 0},
                             3,
                             true,
                             true,
                             1}));

struct Refused {
  const char* line;
  const char* names;  // what the one-line message must name
};

class ParseRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ParseRefuses, WithAMessageNamingIt) {
  const Refused c = GetParam();
  const ParseResult r = parseArguments(words(c.line));
  EXPECT_EQ(r.action, ParseResult::Action::Error);
  EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.names))) << r.error.toStdString();
  EXPECT_FALSE(r.error.contains(u'\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRefuses,
    testing::Values(
        Refused{"", "mask"}, Refused{"paint --find 1,1,1 -o o a", "paint"}, Refused{"mask -o o a", "--find"},
        Refused{"mask --find 256,0,0 -o o a", "256,0,0"}, Refused{"mask --find 1,2 -o o a", "1,2"},
        Refused{"mask --find #12345 -o o a", "#12345"}, Refused{"mask --find -1,0,0 -o o a", "-1,0,0"},
        Refused{"mask --find 1,1,1 --bogus -o o a", "--bogus"},
        Refused{"mask --find 1,1,1 --format gif -o o a", "gif"},
        Refused{"mask --find 1,1,1 --format png --png-level 3 -o o a", "3"},
        Refused{"mask --find 1,1,1 --format jpeg --jpeg-quality 0 -o o a", "0"},
        Refused{"mask --find 1,1,1 --jpeg-quality 50 -o o a", "--jpeg-quality"},
        Refused{"mask --find 1,1,1 --png-level 1 -o o a", "--png-level"},
        Refused{"mask --find 1,1,1 --write 1,1,1 -o o a", "--write"},
        Refused{"mask --find 1,1,1 -o o a b", "-o"}, Refused{"mask --find 1,1,1 a", "--out-dir"},
        Refused{"mask --find 1,1,1 -o o --out-dir d a", "--out-dir"}, Refused{"mask --find 1,1,1 -o", "-o"},
        Refused{"mask --find 1,1,1 --jobs 0 -o o a", "--jobs"}, Refused{"mask --find 1,1,1 -o o", "入力"}));

TEST(Parse, HelpAndVersionWinAnywhere) {
  EXPECT_EQ(parseArguments(words("--help")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("mask --bogus -h")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("--version")).action, ParseResult::Action::Version);
  const QString help = helpText();
  for (const char* option :
       {"--find", "--write", "--format", "--png-level", "--jpeg-quality", "--progressive", "-o", "--out-dir",
        "--jobs", "--force", "--quiet", "--help", "--version"})
    EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
}

TEST(Parse, ColourForms) {
  EXPECT_EQ(parseColour(QStringLiteral("18,52,86")), packRgb(18, 52, 86));
  EXPECT_EQ(parseColour(QStringLiteral("#123456")), packRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(parseColour(QStringLiteral("#abcdef")), packRgb(0xAB, 0xCD, 0xEF));
  for (const char* bad : {"", "1,2,3,4", "a,b,c", "1.5,2,3", "#GG0000", "123456", "1,,3", "+1,2,3"})
    EXPECT_FALSE(parseColour(QString::fromUtf8(bad))) << bad;
}

}  // namespace
}  // namespace pelorin::cli
