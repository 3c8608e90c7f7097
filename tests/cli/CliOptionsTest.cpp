// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include "cli/CliMessages.h"
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/CliTerminal.h"

namespace pelorin::cli {
namespace {

// Follows a command line from its words to the outcome of a job. parseArguments() turns a word
// list into a ParseResult whose action is to run, to fail, or to show the help or the version;
// tables of lines check the options or the message that come with it. Later tests take accepted
// options on through completeInputs(), completeClasses(), the planners and processFile(), in that
// order, and others check file lists, shards and the printing of names. The table lines are split
// at spaces with empty pieces dropped, so a word that holds a space has to be passed in a list
// instead.
QStringList words(const char* line) { return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts); }

// One accepted line and the options it must give. The line starts at the command, without a
// program name. Each row spells out every field, so a changed default shows up in the rows that do
// not set that option.
struct Accepted {
  const char* line;
  PassKind pass;
  // The colours in the order of their --find options; the test compares them place by place.
  std::vector<PackedColor> find;
  int tolerance;
  PackedColor write;
  // Format, level and progressive flag, in that order. The rows with designated initialisers show
  // which is which, and that the flag is -1 when on and 0 when off.
  SaveSettings save;
  // 0 stands for no --jobs on the line. The user cannot ask for it, since "--jobs 0" is among the
  // refused lines.
  int jobs;
  bool force;
  bool quiet;
  // How many inputs are left once the parse is done, so after a --shard has taken its share, and
  // not how many the line names.
  int inputs;
};

class ParseAccepts : public testing::TestWithParam<Accepted> {};

// Several options are checked even where the line does not mention them: a mask must come out with
// white as its colour to write although --write is refused for it, and force and quiet must stay
// off.
TEST_P(ParseAccepts, GivesTheOptions) {
  const Accepted c = GetParam();
  const ParseResult r = parseArguments(words(c.line));
  // An ASSERT, because the options mean nothing after a refusal; the parser's own message is
  // printed to tell why the line failed.
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
  EXPECT_EQ(r.options.pass, c.pass);
  // The count is settled first, since the loop below reads as many colours as the row expects and
  // would otherwise compare places that the parse did not fill.
  ASSERT_EQ(r.options.match.count, int(c.find.size()));
  for (std::size_t k = 0; k < c.find.size(); ++k) EXPECT_EQ(r.options.match.colours[k], c.find[k]) << k;
  EXPECT_EQ(r.options.match.tolerance, c.tolerance);
  EXPECT_EQ(r.options.write, c.write);
  EXPECT_EQ(r.options.save, c.save);
  EXPECT_EQ(r.options.jobs, c.jobs);
  EXPECT_EQ(r.options.force, c.force);
  EXPECT_EQ(r.options.quiet, c.quiet);
  EXPECT_EQ(r.options.inputs.size(), c.inputs);
}

// What the rows expect as the colour to write when no --write is given, for mask and change alike.
constexpr PackedColor kWhite = packRgb(255, 255, 255);
constexpr PackedColor kRed = packRgb(255, 0, 0);
// The formats are written as plain numbers here and in the rows, not through SaveFormats, so a
// renumbering of the formats makes these rows fail instead of passing unseen.
constexpr SaveSettings kBmp{0, 0, 0};
constexpr SaveSettings kPng{1, 0, 0};
// 88 is the quality expected when --jpeg-quality is absent. PNG, BMP, TIFF and WebP have level 0
// when no option sets one.
constexpr SaveSettings kJpeg{2, 88, 0};

// Some counts need a trace. "--shard 2/3" over a b c d e keeps the second and the fifth, so 2
// inputs remain. "--files-from list" with no input on the line is accepted with 0, since the list
// is read after the parse. "--suffix -mask" shows that an option takes the next word as its value
// even if it begins with a dash. With --webp-quality the third number of the settings is -1, and
// without it 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseAccepts,
    testing::Values(Accepted{"mask --find 1,2,3 -o out.bmp in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    // The format follows -o's extension, any case; anything else gives PNG.
                    Accepted{"mask --find 1,2,3 -o OUT.BMP in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o t1.png in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o t1.Jpg in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kJpeg,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o t1.jpeg in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kJpeg,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o t1.out in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o noext in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o - in.png",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --out-dir d a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --format bmp -o noext a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --format jpg -o x.jpeg a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kJpeg,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --format bmp -o - -",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --png-level 2 -o x.png a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o x.TIFF a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             SaveSettings{.SaveFormat = 3, .SaveLevel = 0, .SaveProgressive = 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 -o x.webp a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             SaveSettings{.SaveFormat = 4, .SaveLevel = 0, .SaveProgressive = 0},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --format webp --webp-quality 60 -o - a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             SaveSettings{.SaveFormat = 4, .SaveLevel = 60, .SaveProgressive = -1},
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,2,3 --jpeg-quality 40 --progressive -o x.jpg a",
                             PassKind::Mask,
                             {packRgb(1, 2, 3)},
                             0,
                             kWhite,
                             SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1},
                             0,
                             false,
                             false,
                             1},
                    // Colour forms.
                    Accepted{"mask --find #0A0B0C -o o.bmp a",
                             PassKind::Mask,
                             {packRgb(10, 11, 12)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find #F0A -o o.bmp a",
                             PassKind::Mask,
                             {packRgb(255, 0, 0xAA)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find navy -o o.bmp a",
                             PassKind::Mask,
                             {packRgb(0, 0, 128)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find LightGoldenRodYellow -o o.bmp a",
                             PassKind::Mask,
                             {packRgb(250, 250, 210)},
                             0,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    // Several colours, a tolerance.
                    Accepted{"mask --find red --find 0,255,0 --find=#00F --tolerance 3 -o o.bmp a",
                             PassKind::Mask,
                             {kRed, packRgb(0, 255, 0), packRgb(0, 0, 255)},
                             3,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find red --tolerance=255 -o o.bmp a",
                             PassKind::Mask,
                             {kRed},
                             255,
                             kWhite,
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"change --find 0,0,0 --out-dir d a b c",
                             PassKind::Change,
                             {0},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             3},
                    Accepted{"change --find=0,0,0 --write=9,8,7 --format bmp --out-dir d a",
                             PassKind::Change,
                             {0},
                             0,
                             packRgb(9, 8, 7),
                             kBmp,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --jobs 3 --force --quiet --find 1,1,1 --out-dir d -- -a",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             3,
                             true,
                             true,
                             1},
                    // "--" ends the options: --help after it is an input.
                    Accepted{"mask --find 1,1,1 -o x.png -- --help",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             1},
                    Accepted{"mask --find 1,1,1 --out-dir d -- --help -h --version --bogus",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             4},
                    Accepted{"mask --find 1,1,1 --out-dir d --suffix -mask --skip-existing --stats a b",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             2},
                    Accepted{"mask --find 1,1,1 --out-dir d --files-from list -0",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             0},
                    Accepted{"mask --find 1,1,1 --out-dir d --shard 2/3 a b c d e",
                             PassKind::Mask,
                             {packRgb(1, 1, 1)},
                             0,
                             kWhite,
                             kPng,
                             0,
                             false,
                             false,
                             2}));

struct Refused {
  const char* line;
  const char* names;  // what the one-line message must name
};

// Holds no state; it only gives the table of refused lines a name of its own, apart from
// ParseAccepts.
class ParseRefuses : public testing::TestWithParam<Refused> {};

// A refusal has to do three things: set the Error action, quote the word at fault or the option
// concerned, and keep to a single line. All three are EXPECTs, so that one run shows everything
// wrong with a row.
TEST_P(ParseRefuses, WithAMessageNamingIt) {
  const Refused c = GetParam();
  const ParseResult r = parseArguments(words(c.line));
  EXPECT_EQ(r.action, ParseResult::Action::Error);
  EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.names))) << r.error.toStdString();
  EXPECT_FALSE(r.error.contains(u'\n'));
}

// The eight-digit and nine-digit colours are forms that QColor itself reads, so they fail if
// parseColour() hands the text to Qt unchecked. Ranges are tried just outside their ends: 256 for
// a tolerance, 101 for a WebP quality, 0 for a JPEG quality, 0/3 and 4/3 for a shard. Other rows
// refuse pairs of options that contradict each other, such as --force with --skip-existing, or two
// readers of the one standard input, such as "--files-from -" with the input "-".
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRefuses,
    testing::Values(
        Refused{"", "mask"}, Refused{"paint --find 1,1,1 -o o a", "paint"}, Refused{"mask -o o a", "--find"},
        Refused{"mask --find 256,0,0 -o o a", "256,0,0"}, Refused{"mask --find 1,2 -o o a", "1,2"},
        Refused{"mask --find #12345 -o o a", "#12345"}, Refused{"mask --find -1,0,0 -o o a", "-1,0,0"},
        Refused{"mask --find transparent -o o a", "transparent"},
        Refused{"mask --find #FF00FF00 -o o a", "#FF00FF00"},
        Refused{"mask --find #fff000fff -o o a", "#fff000fff"},
        Refused{"mask --find reddish -o o a", "reddish"},
        Refused{"mask --find 1,1,1 --write bluish --out-dir d a", "bluish"},
        Refused{"mask --find 1,1,1 --bogus -o o a", "--bogus"},
        Refused{"mask --find 1,1,1 --format gif -o o a", "gif"},
        Refused{"mask --find 1,1,1 --format png --png-level 3 -o o a", "3"},
        Refused{"mask --find 1,1,1 --format jpeg --jpeg-quality 0 -o o a", "0"},
        Refused{"mask --find 1,1,1 --jpeg-quality 50 -o o.png a", "--jpeg-quality"},
        Refused{"mask --find 1,1,1 --webp-quality 50 -o o.png a", "--webp-quality"},
        Refused{"mask --find 1,1,1 --format webp --webp-quality 101 -o o a", "101"},
        Refused{"mask --find 1,1,1 --format tiff -o o.webp a", "o.webp"},
        // Transparency only where the file type holds it, and only for change.
        Refused{"change --find white --write transparent -o o.bmp a", "BMP"},
        Refused{"change --find white --write none --format jpeg -o o a", "JPEG"},
        Refused{"mask --find white --write transparent -o o.png a", "--write"},
        Refused{"mask --find 1,1,1 --progressive --out-dir d a", "--progressive"},
        Refused{"mask --find 1,1,1 --png-level 1 -o o.bmp a", "--png-level"},
        Refused{"mask --find 1,1,1 --write 1,1,1 -o o a", "--write"},
        // --format against -o's extension.
        Refused{"mask --find 1,1,1 --format png -o o.bmp a", "o.bmp"},
        Refused{"mask --find 1,1,1 --format bmp -o o.JPG a", "o.JPG"},
        Refused{"mask --find 1,1,1 --format jpeg -o o.png a", "--format"},
        Refused{"mask --find 1,1,1 --tolerance 256 -o o a", "256"},
        Refused{"mask --find 1,1,1 --tolerance -1 -o o a", "--tolerance"},
        Refused{"mask --find 1,1,1 --tolerance x -o o a", "--tolerance"},
        Refused{"mask --find 1,1,1 --tolerance", "--tolerance"},
        Refused{"mask --find 1 --find 2,2,2 -o o a", "1"}, Refused{"mask --find 1,1,1 -o o a b", "-o"},
        Refused{"mask --find 1,1,1 a", "--out-dir"},
        Refused{"mask --find 1,1,1 -o o --out-dir d a", "--out-dir"}, Refused{"mask --find 1,1,1 -o", "-o"},
        Refused{"mask --find 1,1,1 --jobs 0 -o o a", "--jobs"}, Refused{"mask --find 1,1,1 -o o", "input"},
        Refused{"mask --find 1,1,1 --force=yes -o o a", "--force"},
        // Pipes.
        Refused{"mask --find 1,1,1 -o - - -", "-"},
        Refused{"mask --find 1,1,1 --out-dir d - -", "standard input"},
        Refused{"mask --find 1,1,1 --out-dir d -", "-o"}, Refused{"mask --find 1,1,1 -o - a b", "-o"},
        Refused{"mask --find 1,1,1 --skip-existing -o - a", "--skip-existing"},
        // Outputs and job runners.
        Refused{"mask --find 1,1,1 --force --skip-existing --out-dir d a", "--skip-existing"},
        Refused{"mask --find 1,1,1 --suffix -m -o o a", "--suffix"},
        Refused{"mask --find 1,1,1 --suffix x/y --out-dir d a", "x/y"},
        Refused{"mask --find 1,1,1 --shard 0/3 --out-dir d a", "0/3"},
        Refused{"mask --find 1,1,1 --shard 4/3 --out-dir d a", "4/3"},
        Refused{"mask --find 1,1,1 --shard 1/0 --out-dir d a", "1/0"},
        Refused{"mask --find 1,1,1 --shard 3 --out-dir d a", "--shard"},
        Refused{"mask --find 1,1,1 --shard 1/2 -o o a", "--shard"},
        Refused{"mask --find 1,1,1 -0 --out-dir d a", "-0"},
        Refused{"mask --find 1,1,1 --files-from - --out-dir d -", "--files-from"}));

// Everything the parse decides, as one line, so that two command lines can be compared.
std::string summary(const ParseResult& r) {
  const CliOptions& o = r.options;
  // The action comes first, so a line that is refused can never look the same as one that runs.
  QStringList parts{QString::number(int(r.action)), QString::number(int(o.pass))};
  // Only the first count places are written; what the places after them hold must not make two
  // equal command lines differ.
  for (int k = 0; k < o.match.count; ++k) parts << QString::number(o.match.colours[k], 16);
  // An option that is missing here cannot tell two lines apart, so a new one has to be added
  // before a GnuForms row can check it. The label options are not included. The error text is the
  // last arg(), because arg() fills the lowest marker found in the text so far, and a message with
  // a percent marker of its own would upset the places after it.
  parts << QString::number(o.match.tolerance) << QString::number(o.write, 16)
        << QString::number(o.save.SaveFormat) << QString::number(o.save.SaveLevel)
        << QString::number(o.save.SaveProgressive) << o.outFile << o.outDir << o.suffix
        << o.filesFrom.join(u',') << QStringLiteral("%1/%2 j%3").arg(o.shard).arg(o.shards).arg(o.jobs)
        << QStringLiteral("%1%2%3%4%5%6%7")
               .arg(o.force)
               .arg(o.skipExisting)
               .arg(o.stats)
               .arg(o.quiet)
               .arg(o.nulSeparated)
               .arg(o.keepFolders)
               .arg(r.error)
        << o.inputs.join(u'|');
  return parts.join(u' ').toStdString();
}

// A pair of lines that must parse to the same result. The second has to be one that runs; the
// first may use any shortened or joined form.
struct SameAs {
  const char* gnu;    // a form that getopt_long reads
  const char* plain;  // the same options written out
};

class GnuForms : public testing::TestWithParam<SameAs> {};

// Comparing two parses keeps the expected options out of the table: whatever the plain form means,
// the short form must mean too.
TEST_P(GnuForms, ReadAsTheirPlainForm) {
  const ParseResult gnu = parseArguments(words(GetParam().gnu));
  const ParseResult plain = parseArguments(words(GetParam().plain));
  // Only the plain form is asserted to run. Without that, two lines refused with the same message
  // would count as equal. If the short form alone is refused, its action and error make the
  // summaries differ.
  ASSERT_EQ(plain.action, ParseResult::Action::Run) << plain.error.toStdString();
  EXPECT_EQ(summary(gnu), summary(plain));
}

// In "-qoout.png" the q takes no value and the o does, so the letters after the o, "out.png", are
// its value. Long names may be cut as long as one option still fits: --tol, --sk, --st and --sh
// do, while --f and --s fit several and are refused in the next test. In the last row -q is first
// the value of --suffix and then, after "--", an input, so quiet stays off on both sides.
INSTANTIATE_TEST_SUITE_P(
    Lines, GnuForms,
    testing::Values(SameAs{"mask --find red -oout.png a", "mask --find red -o out.png a"},
                    SameAs{"mask --find red -qo out.png a", "mask --find red -q -o out.png a"},
                    SameAs{"mask --find red -qoout.png a", "mask --find red -q -o out.png a"},
                    SameAs{"mask --find red -o- a", "mask --find red -o - a"},
                    SameAs{"mask --find red -0q --files-from l --out-dir d",
                           "mask --find red -0 -q --files-from l --out-dir d"},
                    SameAs{"mask --find red --tol 8 -o o.png a", "mask --find red --tolerance 8 -o o.png a"},
                    SameAs{"mask --find red --tol=8 -o o.png a", "mask --find red --tolerance 8 -o o.png a"},
                    SameAs{"mask --fin red --form jpeg --jpeg-q=70 --prog -o o a",
                           "mask --find red --format jpeg --jpeg-quality 70 --progressive -o o a"},
                    SameAs{"mask --find=red --out=d --sk --st --sh=1/2 --jo 3 --nu --files=l",
                           "mask --find red --out-dir d --skip-existing --stats --shard 1/2 --jobs 3 -0 "
                           "--files-from l"},
                    SameAs{"change --find=#FFF --wr=0,0,0 --suf=-m --keep-f --out-dir d a",
                           "change --find #FFF --write 0,0,0 --suffix -m --keep-folders --out-dir d a"},
                    // An option's value may begin with '-'; after "--" nothing is an option.
                    SameAs{"mask --find red --suffix -q --out-dir d -- -q -0",
                           "mask --find red --suffix=-q --out-dir=d -- -q -0"}));

// Covers what the forms above must not stretch to: a shortened name that fits several options, a
// value given to an option that takes none, an unknown letter inside a joined group, a missing
// value, and a name longer than the real one.
TEST(Parse, OptionFormsThatAreRefused) {
  struct Case {
    const char* line;
    // Every text listed must be in the message. For a shortened name that fits several options,
    // these are the name as typed and all the options it could mean.
    std::vector<const char*> named;
  };
  // The temporary vector lives until the loop ends, because the range of a range-based for extends
  // its life, so the reference to its elements stays valid.
  for (const Case& c : std::vector<Case>{
           {"mask --find red --f x -o o a", {"--f", "--files-from", "--find", "--force", "--format"}},
           {"mask --find red --s -o o a", {"--s", "--shard", "--skip-existing", "--stats", "--suffix"}},
           {"mask --find red --force=yes -o o a", {"--force"}},
           {"mask --find red --prog=1 -o o a", {"--progressive"}},
           {"mask --find red -qx -o o a", {"-x"}},
           {"mask --find red -q -o", {"-o"}},
           {"mask --find red --tol", {"--tolerance"}},
           {"mask --find red --tolerances 3 -o o a", {"--tolerances"}},
       }) {
    const ParseResult r = parseArguments(words(c.line));
    EXPECT_EQ(r.action, ParseResult::Action::Error) << c.line;
    for (const char* name : c.named)
      EXPECT_TRUE(r.error.contains(QString::fromUtf8(name))) << c.line << ": " << r.error.toStdString();
  }
  // The h is found inside a joined group and help wins, although the line has neither an output
  // nor an input.
  EXPECT_EQ(parseArguments(words("mask --find red -qh")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("mask --he")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("--vers")).action, ParseResult::Action::Version);
  // Here the h is no option: everything after -o in the same word is its value, so the output is
  // named "-h" and the line runs.
  EXPECT_EQ(parseArguments(words("mask --find red -o-h a")).action, ParseResult::Action::Run);
}

// First a line with exactly as many colours as are allowed, then the same line with one more, so
// that nothing but the count can be the reason for the refusal.
TEST(Parse, TheSeventeenthColourIsRefused) {
  QStringList line{QStringLiteral("mask")};
  // The colours are 0,0,0 then 1,0,0 and so on. They all differ, so the count would be the same
  // even if repeated colours were merged.
  for (int k = 0; k < kMaxMatchColours; ++k)
    line << QStringLiteral("--find") << QStringLiteral("%1,0,0").arg(k);
  line << QStringLiteral("-o") << QStringLiteral("o") << QStringLiteral("a");
  EXPECT_EQ(parseArguments(line).action, ParseResult::Action::Run);
  // Goes in right after the command, before the other colours. Red is 255,0,0 and is not among
  // those already there.
  line.insert(1, QStringLiteral("--find=red"));
  const ParseResult r = parseArguments(line);
  EXPECT_EQ(r.action, ParseResult::Action::Error);
  // The message has to state the limit itself, not just that there were too many colours.
  EXPECT_TRUE(r.error.contains(QString::number(kMaxMatchColours))) << r.error.toStdString();
}

// A request for help wins over an error that stands earlier on the line, as in "mask --bogus -h".
// After "--" the same words are plain inputs, so that line runs.
TEST(Parse, HelpAndVersionWinAnywhereBeforeTheEndOfOptions) {
  EXPECT_EQ(parseArguments(words("--help")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("mask --bogus -h")).action, ParseResult::Action::Help);
  EXPECT_EQ(parseArguments(words("--version")).action, ParseResult::Action::Version);
  EXPECT_EQ(parseArguments(words("mask --find 1,1,1 -o o.png -- --version")).action,
            ParseResult::Action::Run);
  // Option names and format names are not translated, so both texts are searched for the same
  // list. A new option belongs in the list, or a help text that leaves it out goes unnoticed.
  for (const Language language : {Language::English, Language::Japanese}) {
    const QString help = helpText(language);
    for (const char* option :
         {"--find",        "--write", "--tolerance", "--format",       "--png-level",     "--jpeg-quality",
          "--progressive", "-o",      "--out-dir",   "--suffix",       "--skip-existing", "--files-from",
          "--null",        "-0",      "--shard",     "--stats",        "--jobs",          "--force",
          "--quiet",       "--help",  "--version",   "--keep-folders", "--webp-quality",  "--keep-alpha",
          "tiff",          "webp",    "transparent"})
      EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
  }
}

// The same faulty line is parsed twice, and only the language argument differs. The English
// message is held to its opening words, the Japanese one only to containing the phrase, so its
// word order is free.
TEST(Parse, MessagesFollowTheLanguage) {
  const ParseResult english = parseArguments(words("mask --find 1,1,1 --bogus -o o a"), Language::English);
  const ParseResult japanese = parseArguments(words("mask --find 1,1,1 --bogus -o o a"), Language::Japanese);
  EXPECT_TRUE(english.error.startsWith(QStringLiteral("unknown option"))) << english.error.toStdString();
  EXPECT_TRUE(japanese.error.contains(QStringLiteral("不明なオプション"))) << japanese.error.toStdString();
  EXPECT_TRUE(helpText(Language::English).startsWith(QStringLiteral("Usage")));
  EXPECT_TRUE(helpText(Language::Japanese).startsWith(QStringLiteral("使い方")));
}

// Three digits stand for six by doubling each one, so #abc is AA BB CC. Names and the rgb( ) form
// are read in any case, and spaces are allowed after the commas inside the brackets.
TEST(Parse, ColourForms) {
  EXPECT_EQ(parseColour(QStringLiteral("18,52,86")), packRgb(18, 52, 86));
  EXPECT_EQ(parseColour(QStringLiteral("#123456")), packRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(parseColour(QStringLiteral("#abcdef")), packRgb(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(parseColour(QStringLiteral("#abc")), packRgb(0xAA, 0xBB, 0xCC));
  EXPECT_EQ(parseColour(QStringLiteral("RED")), packRgb(255, 0, 0));
  EXPECT_EQ(parseColour(QStringLiteral("grey")), packRgb(128, 128, 128));
  EXPECT_EQ(parseColour(QStringLiteral("rebeccapurple")), std::nullopt);  // CSS 4, not SVG
  EXPECT_EQ(parseColour(QStringLiteral("rgb(255, 0, 0)")), packRgb(255, 0, 0));
  EXPECT_EQ(parseColour(QStringLiteral("RGB(1,2,3)")), packRgb(1, 2, 3));
  // Near misses of each form: too few or too many numbers, a sign, a fraction, a missing '#', a
  // missing bracket, a channel of 256. Spaces around a name are refused although spaces inside
  // rgb( ) are not. "transparent" and "#ff000000" are colours to QColor, but the result here has
  // no room for an alpha value.
  for (const char* bad :
       {"", "1,2,3,4", "a,b,c", "1.5,2,3", "#GG0000", "123456", "1,,3", "+1,2,3", "#ab", "#abcd",
        "transparent", "red ", " red", "rgb(1,2)", "rgb 1,2,3", "rgb(1,2,3", "rgb(256,0,0)", "#ff000000"})
    EXPECT_FALSE(parseColour(QString::fromUtf8(bad))) << bad;
}

// An output name whose extension is a picture format that is not written is refused, unless
// --format says what to write; names of no known format stay PNG.
TEST(Parse, OutputExtensionsOfFormatsNotWritten) {
  // "a.b/x.jxl" has a dot in its folder too; only the extension of the last part counts.
  for (const char* name : {"x.gif", "x.GIF", "x.avif", "a.b/x.jxl"}) {
    const ParseResult r = parseArguments({"mask", "--find", "red", "-o", name, "in.png"});
    EXPECT_EQ(r.action, ParseResult::Action::Error) << name;
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(name))) << r.error.toStdString();
    // With --format given, an extension of a format that is not written no longer matters. That
    // differs from an extension of a format that is written: "--format png -o o.bmp" stays
    // refused, as the table of refused lines shows.
    EXPECT_EQ(parseArguments({"mask", "--find", "red", "--format", "png", "-o", name, "in.png"}).action,
              ParseResult::Action::Run)
        << name;
  }
  // "x.png.part" ends in .part, which names no format, so it becomes PNG by the default and not
  // because of the .png in its middle. "-" is standard output and has no extension to go by.
  for (const char* name : {"x.out", "x", "x.png.part", "-"}) {
    const ParseResult r = parseArguments({"mask", "--find", "red", "-o", name, "in.png"});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << name << r.error.toStdString();
    EXPECT_EQ(r.options.save.SaveFormat, SaveFormats::Png) << name;
  }
  // Passed as a list because the colour holds spaces, which words() would cut into three pieces. A
  // shell hands over a quoted argument in this way.
  const ParseResult spaced = parseArguments({"mask", "--find", "rgb(255, 0, 0)", "-o", "x.png", "in.png"});
  ASSERT_EQ(spaced.action, ParseResult::Action::Run) << spaced.error.toStdString();
  EXPECT_EQ(spaced.options.match.colours[0], packRgb(255, 0, 0));
}

// Every --files-from counts, in the order given; standard input only once.
TEST(Parse, SeveralListsInOrder) {
  // Mixes the two ways to give the value, as a separate word and after '=', to show that both add
  // to the same list.
  const ParseResult r =
      parseArguments(words("mask --find red --files-from a --files-from=b --files-from - --out-dir d"));
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
  EXPECT_EQ(r.options.filesFrom, (QStringList{"a", "b", "-"}));
  // Standard input can be read to its end only once, so a second "-" would find nothing left.
  EXPECT_EQ(parseArguments(words("mask --find red --files-from - --files-from - --out-dir d")).action,
            ParseResult::Action::Error);
}

// Takes Qt's own list of names as the reference, so a name that is missing or has a wrong value in
// parseColour() is reported by name.
TEST(Parse, TheSvgNamesAreTheOnesQtKnows) {
  int names = 0;
  for (const QString& name : QColor::colorNames()) {
    // Qt lists this name among the others, but parseColour() refuses it, as ColourForms checks.
    if (name == u"transparent") continue;
    ++names;
    const QColor qt = QColor::fromString(name);
    EXPECT_EQ(parseColour(name), packRgb(qt.red(), qt.green(), qt.blue())) << name.toStdString();
  }
  // Guards the loop: if Qt returned an empty or shorter list, the comparisons above would pass
  // without having tested much.
  EXPECT_EQ(names, 147);
}

// The text after the last dot decides, in any case. "x.png.gz" is therefore no PNG, and "png"
// without a dot is a bare name, not an extension. No match gives nullopt and not a default;
// falling back to PNG is left to the caller.
TEST(FormatFromName, Extensions) {
  EXPECT_EQ(formatFromName(QStringLiteral("a/b.c/x.PNG")), SaveFormats::Png);
  EXPECT_EQ(formatFromName(QStringLiteral("x.bmp")), SaveFormats::Bmp);
  EXPECT_EQ(formatFromName(QStringLiteral("x.JPEG")), SaveFormats::Jpeg);
  EXPECT_EQ(formatFromName(QStringLiteral("x.jpg")), SaveFormats::Jpeg);
  EXPECT_EQ(formatFromName(QStringLiteral("x.tif")), SaveFormats::Tiff);
  EXPECT_EQ(formatFromName(QStringLiteral("x.TIFF")), SaveFormats::Tiff);
  EXPECT_EQ(formatFromName(QStringLiteral("x.webp")), SaveFormats::Webp);
  EXPECT_EQ(formatFromName(QStringLiteral("x.png.gz")), std::nullopt);
  EXPECT_EQ(formatFromName(QStringLiteral("png")), std::nullopt);
}

// The flag chooses the separator: false splits at line ends, true at NUL bytes.
TEST(FileList, LinesAndNuls) {
  // A line may end in LF or CRLF. Empty lines are dropped, while a space inside a name is kept.
  EXPECT_EQ(splitFileList("a.png\nb c.png\r\n\n./-d.png\n", false),
            (QStringList{"a.png", "b c.png", "./-d.png"}));
  // The length is given because a plain C string would end at the first NUL. 8 covers the seven
  // characters written and the literal's own closing NUL. The line break is part of the first name
  // here, and the empty pieces at the end give no entries.
  EXPECT_EQ(splitFileList(QByteArray("a\nb\0c\0\0", 8), true), (QStringList{"a\nb", "c"}));
  EXPECT_EQ(splitFileList("", false), QStringList());
}

// Every entry goes to exactly one shard, whatever the list's length and the number of shards.
TEST(Shards, AreDisjointAndCoverTheList) {
  // The lengths include an empty list, and some are not multiples of the shard counts, so the
  // shares cannot all be equal.
  for (int length : {0, 1, 2, 7, 16, 101}) {
    QStringList all;
    for (int i = 0; i < length; ++i) all << QStringLiteral("f%1").arg(i);
    // 200 shards are more than the longest list has entries, so some shards must come out empty
    // without any entry being lost.
    for (int shards : {1, 2, 3, 8, 200}) {
      // A multi-hash keeps a name once for each shard that took it. A plain QHash would replace
      // the earlier entry and hide a name that was handed out twice.
      QMultiHash<QString, int> owner;
      // The smallest share starts at the full length, which no share can exceed, so the first
      // shard always sets it properly.
      qsizetype largest = 0, smallest = length;
      for (int k = 1; k <= shards; ++k) {
        const QStringList mine = shardOf(all, k, shards);
        largest = std::max(largest, mine.size());
        smallest = std::min(smallest, mine.size());
        for (const QString& name : mine) owner.insert(name, k);
      }
      // The total alone is not enough, since one lost name and one doubled name would cancel out;
      // the loop after it checks that each name has exactly one owner.
      EXPECT_EQ(owner.size(), length) << length << " in " << shards;
      for (const QString& name : all) EXPECT_EQ(owner.count(name), 1) << name.toStdString();
      EXPECT_LE(largest - smallest, 1);  // by position: the shares differ by one at most
    }
  }
  // Shards count from 1 and entries are dealt out in turn: shard 2 of 3 takes places 2 and 5,
  // which are b and e.
  EXPECT_EQ(shardOf({"a", "b", "c", "d", "e"}, 2, 3), (QStringList{"b", "e"}));
}

// completeInputs() takes the options by reference, adds the names read from the lists, and returns
// a message that is empty when all is well.
TEST(CompleteInputs, TheListJoinsTheCommandLineThenTheShardIsTaken) {
  ParseResult r = parseArguments(words("mask --find 1,1,1 --out-dir d --files-from list --shard 1/2 a b"));
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
  // The joined list is a b c d e, and shard 1 of 2 takes places 1, 3 and 5. Had the parse already
  // cut "a b" down to "a", the result would be a c d e or another wrong share, so with a list the
  // cut has to wait until the list is in.
  EXPECT_TRUE(completeInputs(r.options, {"c", "d", "e"}).isEmpty());
  EXPECT_EQ(r.options.inputs, (QStringList{"a", "c", "e"}));

  // The parse cannot know how many names the list will bring, so -o is accepted here. The refusal
  // comes once two inputs turn out to share one output.
  r = parseArguments(words("mask --find 1,1,1 -o x.png --files-from list"));
  ASSERT_EQ(r.action, ParseResult::Action::Run);
  EXPECT_FALSE(completeInputs(r.options, {"c", "d"}).isEmpty());
  // One "-" on the command line gets through the parse. The list then brings a second, and both
  // would read the same standard input.
  r = parseArguments(words("mask --find 1,1,1 --out-dir d --files-from list -"));
  ASSERT_EQ(r.action, ParseResult::Action::Run);
  EXPECT_FALSE(completeInputs(r.options, {"-"}).isEmpty());
}

// Decoding has to keep bytes that are not valid UTF-8, so that printing can show them as \x and
// two hex digits. Valid characters next to them stay readable. Control characters are escaped as
// well, so a name cannot break a line or steer the terminal.
TEST(Names, ControlCharactersAndStrayBytesAreEscaped) {
  // The literal is cut in two after \x01 because a hex escape takes all the hex digits that
  // follow, and the letter e is one.
  EXPECT_EQ(printableName(decodeLocalName("a\nb\tc\rd\x01"
                                          "e\x7f.png")),
            QStringLiteral("a\\nb\\tc\\rd\\x01e\\x7f.png"));
  // Two stray bytes at the start do not spoil the rest: the two Japanese characters after them
  // decode as usual.
  EXPECT_EQ(printableName(decodeLocalName("\xff\xfe-\xe5\x86\x99\xe7\x9c\x9f.png")),
            QStringLiteral("\\xff\\xfe-写真.png"));
  EXPECT_EQ(printableName(decodeLocalName("\xe5\x86.png")), QStringLiteral("\\xe5\\x86.png"));  // cut short
  EXPECT_EQ(printableName(decodeLocalName("\xc0\xaf")), QStringLiteral("\\xc0\\xaf"));          // overlong
  EXPECT_EQ(printableName(decodeLocalName("\xed\xa0\x80")),
            QStringLiteral("\\xed\\xa0\\x80"));  // a surrogate
  // A valid four-byte character has to come out just as Qt decodes it, with no trace of the
  // handling for stray bytes.
  EXPECT_EQ(decodeLocalName("\xf0\x9f\x8e\xa8"), QString::fromUtf8("\xf0\x9f\x8e\xa8"));
  // Beyond the Basic Multilingual Plane, and a backslash that would otherwise look like an escape.
  EXPECT_EQ(printableName(decodeLocalName("\xf0\x9f\x93\x81\\x.png")),
            QString::fromUtf8("\xf0\x9f\x93\x81\\\\x.png"));
}

// What the locale's character set holds decides which characters of a name show as themselves.
TEST(Names, TheTerminalsCharacterSetDecides) {
  // Holds one character each of two, three and four UTF-8 bytes after plain ASCII, so each
  // character set below draws its line at a different place.
  const QString name = decodeLocalName("caf\xc3\xa9 \xe5\x86\x99\xf0\x9f\x93\x81");
  struct Case {
    const char* codeset;
    const char* shown;
  };
  // ASCII can show none of the three characters, ISO-8859-1 only the é, EUC-JP also the 写, and
  // UTF-8 all of them. The escapes give the UTF-8 bytes of the name, not bytes of the terminal's
  // own character set.
  for (const Case& c : {Case{"UTF-8", "caf\xc3\xa9 \xe5\x86\x99\xf0\x9f\x93\x81"},
                        Case{"ANSI_X3.4-1968", "caf\\xc3\\xa9 \\xe5\\x86\\x99\\xf0\\x9f\\x93\\x81"},
                        Case{"ISO-8859-1", "caf\xc3\xa9 \\xe5\\x86\\x99\\xf0\\x9f\\x93\\x81"},
                        Case{"EUC-JP", "caf\xc3\xa9 \xe5\x86\x99\\xf0\\x9f\\x93\\x81"}}) {
    const TerminalCharset charset(c.codeset);
    // From here on printableName() follows this character set, which it gets through shared state
    // and not through an argument.
    useTerminalCharset(&charset);
    // The result is compared as UTF-8 in all rows, because printableName() only chooses what to
    // escape; turning the text into the terminal's bytes is the work of encode().
    EXPECT_EQ(printableName(name).toStdString(), std::string(c.shown)) << c.codeset;
    // The setting is undone before charset goes out of scope, or later calls would use a pointer
    // to an object that is gone. An EXPECT is used above for this reason too, as a failing ASSERT
    // would return before this line.
    useTerminalCharset(nullptr);
  }
  const TerminalCharset latin1("ISO-8859-1");
  // encode() does not escape: a character that the set lacks becomes a question mark, so names
  // have to go through printableName() first to keep their bytes visible.
  EXPECT_EQ(latin1.encode(QStringLiteral("café 写")), QByteArray("caf\xe9 ?"));
  const TerminalCharset eucJp("EUC-JP");
  EXPECT_EQ(eucJp.encode(QStringLiteral("写")), QByteArray("\xbc\xcc"));
  EXPECT_EQ(TerminalCharset("UTF-8").encode(QStringLiteral("写")), QStringLiteral("写").toUtf8());
}

// Classes given on the line and classes from a file go into one list that keeps the order of the
// command line. The long names are shortened here too, and --skip-em is just long enough to tell
// --skip-empty from --skip-existing.
TEST(Parse, LabelCommandsTakeTheirOwnOptionsInOrder) {
  const ParseResult r = parseArguments(
      words("split --class a=red --pal=p.txt --cla b=#00F --skip-em --tolerance 3 --out-dir d x"));
  ASSERT_EQ(r.action, ParseResult::Action::Run) << r.error.toStdString();
  EXPECT_EQ(r.options.labels.command, LabelCommand::Split);
  // An ASSERT, since the lines below index the three sources.
  ASSERT_EQ(r.options.labels.sources.size(), 3u);
  // The file flag tells how to read the text next to it: false means that the text is the class
  // itself, true that it is the name of a file to read classes from.
  EXPECT_FALSE(r.options.labels.sources[0].file);
  EXPECT_EQ(r.options.labels.sources[0].text, QStringLiteral("a=red"));
  EXPECT_TRUE(r.options.labels.sources[1].file);
  EXPECT_EQ(r.options.labels.sources[1].text, QStringLiteral("p.txt"));
  EXPECT_EQ(r.options.labels.sources[2].text, QStringLiteral("b=#00F"));
  EXPECT_TRUE(r.options.labels.skipEmpty);
  EXPECT_EQ(r.options.match.tolerance, 3);
  // 300 is above 255, so a value that was squeezed into eight bits would be caught here. The next
  // test refuses 65536, the first value that needs more than sixteen bits.
  const ParseResult classes = parseArguments(words("classes --class a=red --unmatched 300 -o m.png x"));
  ASSERT_EQ(classes.action, ParseResult::Action::Run) << classes.error.toStdString();
  EXPECT_EQ(classes.options.labels.unmatched, 300);
}

// Each command knows only its own options, and this also decides what a shortened name can mean.
// For split, --sk fits both --skip-existing and --skip-empty and is refused; mask has only the
// first of them.
TEST(Parse, LabelOptionsBelongToTheLabelCommandsOnly) {
  struct Case {
    const char* line;
    const char* named;
  };
  // Besides options given to the wrong command, the rows cover split without any class, a value of
  // 65536 for --unmatched, and a format other than PNG for classes, where the message must say
  // which format is needed.
  for (const Case& c : std::vector<Case>{
           {"mask --find red --class a=red -o o a", "--class"},
           {"mask --find red --skip-empty -o o a", "--skip-empty"},
           {"split --class a=red --sk --out-dir d a", "--skip-existing"},
           {"split --class a=red --unmatched 3 --out-dir d a", "--unmatched"},
           {"classes --class a=red --skip-empty -o m.png a", "--skip-empty"},
           {"classes --class a=red --unmatched 65536 -o m.png a", "65536"},
           {"classes --class a=red --format bmp -o m.bmp a", "PNG"},
           {"colours --class a=red --tolerance 2 -o c.png a", "--tolerance"},
           {"split --out-dir d a", "--class"},
           {"split --class a=red --find red --out-dir d a", "--find"},
           {"change --class a=red --find red -o o a", "--class"},
       }) {
    const ParseResult r = parseArguments(words(c.line));
    EXPECT_EQ(r.action, ParseResult::Action::Error) << c.line;
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.named))) << c.line << ": " << r.error.toStdString();
  }
  // With the label options unknown to it, mask keeps --sk for --skip-existing.
  EXPECT_TRUE(parseArguments(words("mask --find red --sk --out-dir d a")).options.skipExisting);
}

// Runs the whole chain for the label commands: parse, complete the classes, plan, process. A
// failure must come out with its exact status and not just as a failed job.
TEST(LabelFiles, FailuresCarryTheirStatus) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // A real picture is needed for the second half, so that the refusal there cannot come from an
  // input that is missing.
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("a.png"))));
  for (const char* command : {"split", "classes", "colours"}) {
    // Not const, because completeClasses() fills in the labels afterwards. The input none.png is
    // never created.
    ParseResult parsed =
        parseArguments({QString::fromLatin1(command), QStringLiteral("--class"), QStringLiteral("r=red"),
                        QStringLiteral("--out-dir"), dir.filePath(QStringLiteral("out")),
                        dir.filePath(QStringLiteral("none.png"))});
    ASSERT_EQ(parsed.action, ParseResult::Action::Run) << parsed.error.toStdString();
    // Has to come between the parse and the plan, as the parse only keeps the class texts. An
    // empty message means success.
    ASSERT_TRUE(completeClasses(parsed.options.labels, Language::English).isEmpty());
    // split has a planner of its own, since it names its outputs after the classes, as m-r.png
    // below shows. The other two commands use the ordinary one.
    const OutputPlan missing = parsed.options.labels.command == LabelCommand::Split
                                   ? planSplit(parsed.options)
                                   : planOutputs(parsed.options);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(missing.jobs.size(), 1u);
    const FileOutcome notFound = processFile(missing.jobs.front(), parsed.options, 1);
    EXPECT_FALSE(notFound.ok()) << command;
    // The missing file is noticed only when the job runs; the plan above has already accepted it.
    EXPECT_EQ(notFound.status, codec::Status::NotFound) << command;
  }
  // An output that is there already is refused as Exists, before anything is read.
  ParseResult split = parseArguments(
      {QStringLiteral("split"), QStringLiteral("--class"), QStringLiteral("r=red"), QStringLiteral("-o"),
       dir.filePath(QStringLiteral("m.png")), dir.filePath(QStringLiteral("a.png"))});
  ASSERT_EQ(split.action, ParseResult::Action::Run) << split.error.toStdString();
  ASSERT_TRUE(completeClasses(split.options.labels, Language::English).isEmpty());
  // Puts a file where the output of class r goes: -o m.png gives m-r.png. The options hold neither
  // --force nor --skip-existing, so the file may be neither replaced nor passed over.
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("m-r.png"))));
  const OutputPlan plan = planSplit(split.options);
  ASSERT_EQ(plan.jobs.size(), 1u);
  const FileOutcome refused = processFile(plan.jobs.front(), split.options, 1);
  EXPECT_EQ(refused.status, codec::Status::Exists);
  // a.png is 4 pixels wide, so a width of 0 shows that the job was refused before the picture was
  // read.
  EXPECT_EQ(refused.width, 0);
}

}  // namespace
}  // namespace pelorin::cli
