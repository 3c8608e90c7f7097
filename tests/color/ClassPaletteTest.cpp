// SPDX-License-Identifier: MIT
// Palette files of label pictures: both line forms, comments, and every fault with its line.
#include <gtest/gtest.h>

#include "color/ClassPalette.h"

namespace pelorin {
namespace {

// One text mixes what the parser must accept: a byte order mark, CRLF and LF ends, blank lines,
// indented comments, blanks around commas, a tab before a hex colour, a name with a space inside,
// a UTF-8 name and a last line with no line end. Classes keep the order of their lines.
TEST(ClassPalette, BothFormsCommentsAndBlankLines) {
  const PaletteRead read = parsePalette(
      "\xEF\xBB\xBF# classes of the street pictures\r\n"
      "road,128,64,128\r\n"
      "\n"
      "   # an indented comment\n"
      "side walk #F423E8\n"
      "  sky ,  70 , 130 ,180  \n"
      "vegetation\t#6b8e23\n"
      "\t\n"
      "交通標識 #DCDC00");
  // Asserted before the classes are compared, so that a refused text reports its fault and line
  // and not just a differing list.
  ASSERT_TRUE(read.ok()) << int(read.fault.kind) << " line " << read.fault.line;
  const std::vector<LabelClass> expected = {{QStringLiteral("road"), packRgb(128, 64, 128)},
                                            {QStringLiteral("side walk"), packRgb(0xF4, 0x23, 0xE8)},
                                            {QStringLiteral("sky"), packRgb(70, 130, 180)},
                                            {QStringLiteral("vegetation"), packRgb(0x6B, 0x8E, 0x23)},
                                            {QStringLiteral("交通標識"), packRgb(0xDC, 0xDC, 0)}};
  EXPECT_EQ(read.classes, expected);
}

struct FaultCase {
  const char* name;
  QByteArray text;
  PaletteFault::Kind kind;
  // Counts from 1 and includes comments and blank lines. It is 0 when the fault belongs to no
  // single line, as with a text that has no classes.
  int line;
  // A null string, written {}, leaves the fault's text unchecked. An empty but non-null one, as in
  // "emptyName", is compared.
  QString detail;
  // Stays None except in the BadName cases, and is compared in every case.
  NameFault nameFault = NameFault::None;
};

class PaletteFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PaletteFaults, NamedWithTheirLine) {
  const FaultCase& c = GetParam();
  const PaletteRead read = parsePalette(c.text);
  EXPECT_FALSE(read.ok());
  // A fault drops the classes read before it as well: "hexNotHex" has a good first line and still
  // must give an empty list.
  EXPECT_TRUE(read.classes.empty());
  EXPECT_EQ(read.fault.kind, c.kind);
  EXPECT_EQ(read.fault.line, c.line);
  if (!c.detail.isNull()) {
    EXPECT_EQ(read.fault.text, c.detail);
  }
  EXPECT_EQ(read.fault.nameFault, c.nameFault);
}

// A number outside 0 to 255 is a BadValue, so 256 and -1 land there, while "x" or a wrong count of
// digits or channels spoils the whole line. A line whose first mark is # is a comment, even if it
// looks like a colour. The "control" text is split in two literals because a hex escape would
// otherwise swallow the b that follows it.
INSTANTIATE_TEST_SUITE_P(
    Lines, PaletteFaults,
    ::testing::Values(
        FaultCase{"empty", "", PaletteFault::Kind::NoClasses, 0, {}},
        FaultCase{"onlyComments", "# a\n\n# b\n", PaletteFault::Kind::NoClasses, 0, {}},
        FaultCase{"wordsOnly", "a,1,2,3\nno colour here\n", PaletteFault::Kind::BadLine, 2,
                  QStringLiteral("no colour here")},
        FaultCase{"twoChannels", "# x\na,1,2\n", PaletteFault::Kind::BadLine, 2, {}},
        FaultCase{"shortHex", "a #12345\n", PaletteFault::Kind::BadLine, 1, {}},
        FaultCase{"hexNotHex", "b,1,1,1\nc #12345G\n", PaletteFault::Kind::BadLine, 2, {}},
        FaultCase{"hexAloneIsAComment", "  #123456\n", PaletteFault::Kind::NoClasses, 0, {}},
        FaultCase{"channelAbove255", "a,1,2,3\n\nb,1,256,3\n", PaletteFault::Kind::BadValue, 3,
                  QStringLiteral("256")},
        FaultCase{"negativeChannel", "a,-1,2,3\n", PaletteFault::Kind::BadValue, 1, QStringLiteral("-1")},
        FaultCase{"channelNotANumber", "a,1,x,3\n", PaletteFault::Kind::BadLine, 1, {}},
        FaultCase{"emptyName", "a,1,2,3\n,4,5,6\n", PaletteFault::Kind::BadName, 2, QString(""),
                  NameFault::Empty},
        FaultCase{"slash", "roads/a,1,2,3\n", PaletteFault::Kind::BadName, 1, QStringLiteral("roads/a"),
                  NameFault::Separator},
        FaultCase{"backslash",
                  "x #000000\n..\\b #000001\n",
                  PaletteFault::Kind::BadName,
                  2,
                  {},
                  NameFault::Separator},
        FaultCase{"dotDot", ".. #000000\n", PaletteFault::Kind::BadName, 1, QStringLiteral(".."),
                  NameFault::Dots},
        FaultCase{"dot", ".,0,0,0\n", PaletteFault::Kind::BadName, 1, QStringLiteral("."), NameFault::Dots},
        FaultCase{"colon", "a:b,0,0,0\n", PaletteFault::Kind::BadName, 1, {}, NameFault::Reserved},
        FaultCase{"control",
                  "a\x01"
                  "b,0,0,0\n",
                  PaletteFault::Kind::BadName,
                  1,
                  {},
                  NameFault::Control},
        FaultCase{"nameTwice", "a,1,2,3\nb #000000\na #010101\n", PaletteFault::Kind::NameTwice, 3,
                  QStringLiteral("a")},
        FaultCase{"notUtf8", "a,1,2,3\nb\xFF,1,2,3\n", PaletteFault::Kind::NotUtf8, 2, {}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ClassPalette, NameTwiceSaysWhereItCameFirst) {
  const PaletteRead read = parsePalette("# x\na,1,2,3\nb #000000\na #010101\n");
  EXPECT_EQ(read.fault.firstLine, 2);
}

TEST(ClassPalette, UpTo65535Classes) {
  QByteArray text;
  // The low byte of k goes to red and the high byte to green, so each class has its own colour as
  // well as its own name.
  for (int k = 0; k < kMaxPaletteClasses; ++k)
    text += "c" + QByteArray::number(k) + "," + QByteArray::number(k & 0xFF) + "," +
            QByteArray::number(k >> 8) + ",7\n";
  const PaletteRead full = parsePalette(text);
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full.classes.size(), std::size_t(kMaxPaletteClasses));
  // The last k is 65534, or 0xFFFE, which gives red 0xFE and green 0xFF. This also confirms that
  // the end of the list was kept.
  EXPECT_EQ(full.classes.back().colour, packRgb(0xFE, 0xFF, 7));
  const PaletteRead over = parsePalette("# one too many\n" + text + "last,0,0,0\n");
  EXPECT_EQ(over.fault.kind, PaletteFault::Kind::TooMany);
  EXPECT_EQ(over.fault.line, kMaxPaletteClasses + 2);
}

}  // namespace
}  // namespace pelorin
