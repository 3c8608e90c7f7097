// SPDX-License-Identifier: MIT
// The label picture commands of the built pelorin-cli: masks and class maps against references
// worked out here, palette faults with their lines, and names that must not become paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <random>

#include "support/RawPng.h"

namespace {

using pelorin::testing::RawPng;
using pelorin::testing::readRaw;
using pelorin::testing::writeRaw;

// Standard output is kept apart from standard error, because --stats lines and messages are
// checked separately.
struct CliResult {
  int exitCode = -1;
  QString err;
  QString out;
};

// Runs the binary with the given folder as its working directory. The tests can so pass short
// relative names and expect the same names back in messages and statistics, whatever the temporary
// folder is called.
CliResult cli(const QStringList& arguments, const QString& folder) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The tests compare message texts, so the language settings of the machine must not reach the
  // process.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(folder);
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  // Closes standard input, so that a read from it would meet end of file instead of waiting for
  // the time limit.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(120000));
  // The order is that of the fields: status, standard error, then standard output.
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
          QString::fromUtf8(process.readAllStandardOutput())};
}

QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this function, and the calling test goes on. The file is flushed and
// closed when f goes out of scope, before the caller starts the binary.
void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Distinct class colours, the k-th from k alone.
QRgb classColour(int k) { return qRgb((k * 53) & 0xFF, (k >> 8) * 7 + (k & 3) * 60, (k * 11 + 90) & 0xFF); }

// A label picture: blocks of class colours, some pixels a few levels off, some of no class.
QImage labelPicture(int width, int height, int classes, int shift, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  // A fixed seed gives the same picture on each run of the same build, so a failure can be
  // repeated.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Blocks are 4 wide and 3 high, with a random 0 to 2 added to roughen them. At x = 5, y = 4
      // with 20 classes the sum is 1 + 7 + 0..2, which gives class 9 to 11. The + 1 keeps 0 free
      // for pixels of no class.
      const int k = int((x / 4 + (y / 3) * 7 + int(random() % 3)) % unsigned(classes)) + 1;
      QRgb p = classColour(k);
      // One draw decides both kinds of disturbance, so a pixel gets at most one of them, each
      // about once in 16.
      const unsigned r = random() % 16;
      // For up to 255 classes the class greens are 0, 60, 120 or 180, so green 250 is no exact
      // match for any of them. A wide tolerance may still reach it, and the reference then
      // decides.
      if (r == 0) p = qRgb(int(random() & 0xFF), 250, 3);
      if (r == 1 && shift > 0) {
        // With shift 3 the remainder is 0 to 6, so a channel moves by -3 to 3. The clamp keeps it
        // from wrapping round at 0 or 255.
        auto moved = [&](int v) { return std::clamp(v + int(random() % (2 * shift + 1)) - shift, 0, 255); };
        p = qRgb(moved(qRed(p)), moved(qGreen(p)), moved(qBlue(p)));
      }
      image.setPixel(x, y, p);
    }
  return image;
}

// Writes the same colours that classColour() gives, as a palette file. It opens with a comment
// line and alternates the two notations, so that a run reads both.
QByteArray paletteText(int classes) {
  QByteArray text = "# generated\n";
  for (int k = 1; k <= classes; ++k) {
    const QRgb c = classColour(k);
    // Odd classes are written in decimal, as c1,53,60,101, and even ones in hex, as c2 #6a7870.
    // The padding matters when red is small: class 58 is 0278d8 and would otherwise lose its
    // leading zero.
    text += k % 2 ? "c" + QByteArray::number(k) + "," + QByteArray::number(qRed(c)) + "," +
                        QByteArray::number(qGreen(c)) + "," + QByteArray::number(qBlue(c)) + "\n"
                  : "c" + QByteArray::number(k) + " #" +
                        QByteArray::number(c & 0xFFFFFF, 16).rightJustified(6, '0') + "\n";
  }
  return text;
}

// Works out the expected class independently of the binary: the nearest class by the largest
// difference in one channel, the lower number on a tie, and 0 when none is within the tolerance.
int referenceClass(QRgb p, int classes, int tolerance) {
  if (tolerance == 0) {
    // The first class of the colour, looked up by colour: thousands of classes are checked in time.
    static std::map<int, std::map<QRgb, int>> firsts;
    // The table is kept between calls, one for each class count, and filled on first use. Without
    // it the largest class map would compare each pixel with 65535 colours.
    std::map<QRgb, int>& first = firsts[classes];
    // Counts down so that the lowest class number is written last and wins if two classes had one
    // colour.
    if (first.empty())
      for (int k = classes; k >= 1; --k) first[classColour(k)] = k;
    // The keys come from qRgb, which sets alpha to 255, so the pixel gets the same alpha before
    // the lookup.
    const auto it = first.find(p | 0xFF000000u);
    return it == first.end() ? 0 : it->second;
  }
  // Starting one past the tolerance lets the strict comparison below do two things: with tolerance
  // 6 a distance of 6 is accepted and 7 is not, and an equal distance keeps the earlier class.
  int best = 0, bestDistance = tolerance + 1;
  for (int k = 1; k <= classes; ++k) {
    const QRgb c = classColour(k);
    const int d = std::max(
        {std::abs(qRed(p) - qRed(c)), std::abs(qGreen(p) - qGreen(c)), std::abs(qBlue(p) - qBlue(c))});
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

// shift is how far the picture's disturbed pixels may stray in a channel, tolerance how far the
// command may reach. A shift above the tolerance puts some pixels out of reach.
struct SplitCase {
  const char* name;
  int classes;
  int tolerance;
  int shift;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

// Splits one picture and checks the masks sample by sample against referenceClass(), then the
// statistics as one text.
TEST_P(SplitTable, EveryMaskAndItsCountAsTheReferenceSays) {
  const SplitCase& c = GetParam();
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // The width of 61 is no multiple of 8, so a row of a 1-bit mask ends in a partly used byte.
  const QImage picture = labelPicture(61, 29, c.classes, c.shift, 5);
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("street.png"))));
  writeText(dir.filePath(QStringLiteral("classes.txt")), paletteText(c.classes));
  const CliResult r =
      cli({QStringLiteral("split"), QStringLiteral("--palette"), QStringLiteral("classes.txt"),
           QStringLiteral("--tolerance"), QString::number(c.tolerance), QStringLiteral("--out-dir"),
           QStringLiteral("masks"), QStringLiteral("--suffix"), QStringLiteral("_m"),
           QStringLiteral("--stats"), QStringLiteral("street.png")},
          tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Index 0 counts the pixels of no class, hence one entry more than there are classes.
  std::vector<int> expected(std::size_t(c.classes + 1), 0);
  std::vector<int> ref(std::size_t(picture.width() * picture.height()));
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int k = referenceClass(picture.pixel(x, y), c.classes, c.tolerance);
      ref[std::size_t(y * picture.width() + x)] = k;
      ++expected[std::size_t(k)];
    }
  QString stats;
  for (int k = 1; k <= c.classes; ++k) {
    // The name is built from the input's base name, a dash, the class name and the suffix.
    const QString out = QStringLiteral("masks/street-c%1_m.png").arg(k);
    const RawPng raw = readRaw(bytes(dir.filePath(out)));
    ASSERT_TRUE(raw.ok) << out.toStdString();
    EXPECT_EQ(raw.bitDepth, 1);
    EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_GRAY);
    // Sample 0, black, marks the pixels of the class and 1 the rest. ASSERT stops at the first
    // wrong pixel instead of reporting thousands.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        ASSERT_EQ(raw.samples[y][x], ref[std::size_t(y * picture.width() + x)] == k ? 0 : 1)
            << "class " << k << " at " << x << "," << y;
    stats += QStringLiteral("street.png\t%1\t61\t29\t%2\n").arg(out).arg(expected[std::size_t(k)]);
  }
  // Compares the whole output, so the lines must come in palette order and nothing else may be
  // printed.
  EXPECT_EQ(r.out, stats);
}

// Tolerance 70 is wider than the step of 60 between class greens, so a pixel can be within reach
// of several classes and the nearest must win.
INSTANTIATE_TEST_SUITE_P(Classes, SplitTable,
                         ::testing::Values(SplitCase{"one", 1, 0, 0}, SplitCase{"twentyExact", 20, 0, 3},
                                           SplitCase{"twentyTolerance", 20, 6, 8},
                                           SplitCase{"overlappingTolerance", 20, 70, 10}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           // The case name becomes part of the test's name, so it must be unique
                           // in the table and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

// Holds split to the mask command: for the same colour the two files must be equal byte for byte,
// not just in their pixels.
TEST(CliLabels, SplitMaskIsTheMaskCommandsFileAndSkipEmptyLeavesOut) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  ASSERT_TRUE(labelPicture(40, 20, 3, 0, 1).save(dir.filePath(QStringLiteral("a.png"))));
  const QString second = QStringLiteral("%1,%2,%3")
                             .arg(qRed(classColour(2)))
                             .arg(qGreen(classColour(2)))
                             .arg(qBlue(classColour(2)));
  ASSERT_EQ(cli({QStringLiteral("mask"), QStringLiteral("--find"), second, QStringLiteral("-o"),
                 QStringLiteral("m.png"), QStringLiteral("a.png")},
                tmp.path())
                .exitCode,
            0);
  // The class named none has a colour that does not occur in the picture: its red is 1, while the
  // three classes have 53, 106 and 159 and the stray pixels have green 250.
  const CliResult r = cli(
      {QStringLiteral("split"), QStringLiteral("--class"), QStringLiteral("two=") + second,
       QStringLiteral("--class"), QStringLiteral("none=#010203"), QStringLiteral("--skip-empty"),
       QStringLiteral("--stats"), QStringLiteral("-o"), QStringLiteral("out.png"), QStringLiteral("a.png")},
      tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(bytes(dir.filePath(QStringLiteral("out-two.png"))), bytes(dir.filePath(QStringLiteral("m.png"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out-none.png"))));
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("a.png\tout-two.png\t40\t20\t")));
  // The skipped class still gets its statistics line, with an empty output field and a count of 0.
  EXPECT_EQ(lines[1], QStringLiteral("a.png\t\t40\t20\t0"));
}

// unmatched is the number written for pixels of no class, and 0 means that the option is left out.
// depth is the bit depth the map must then have.
struct MapCase {
  const char* name;
  int classes;
  int unmatched;
  int depth;
};

class ClassMapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(ClassMapTable, NumbersAndPaletteReadBackByLibpng) {
  const MapCase& c = GetParam();
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // Every class at least once where the picture has room for all of them.
  const int width = 256, height = std::max(8, (c.classes + 255) / 256 + 2);
  QImage picture = labelPicture(width, height, c.classes, 0, 9);
  // Row by row, class 1 goes to 0,0 and class 257 to 0,1. With 65535 classes the height is 258 and
  // the last class lands at 254,255. The counts are taken from the picture afterwards, so these
  // pixels are in them.
  for (int k = 1; k <= c.classes; ++k) picture.setPixel((k - 1) % width, (k - 1) / width, classColour(k));
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("in.png"))));
  writeText(dir.filePath(QStringLiteral("p.txt")), paletteText(c.classes));
  QStringList args = {QStringLiteral("classes"), QStringLiteral("--palette"), QStringLiteral("p.txt"),
                      QStringLiteral("-o"),      QStringLiteral("map.png"),   QStringLiteral("--stats")};
  if (c.unmatched) args << QStringLiteral("--unmatched") << QString::number(c.unmatched);
  const CliResult r = cli(args << QStringLiteral("in.png"), tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const RawPng raw = readRaw(bytes(dir.filePath(QStringLiteral("map.png"))));
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.bitDepth, c.depth);
  // A PNG palette has at most 256 entries, so numbers past 255 need 16-bit grey.
  EXPECT_EQ(raw.colourType, c.depth == 8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY);
  std::vector<qint64> counts(std::size_t(c.classes + 1), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = referenceClass(picture.pixel(x, y), c.classes, 0);
      ++counts[std::size_t(k)];
      // When unmatched equals a class number, the map cannot tell the two apart. The counts still
      // do, since pixels of no class are counted under 0.
      ASSERT_EQ(raw.samples[y][x], k ? k : c.unmatched) << x << "," << y;
    }
  if (c.depth == 8) {
    // The palette must reach the largest number written: 20 classes with unmatched 200 need at
    // least 201 entries.
    ASSERT_GE(int(raw.palette.size()), std::max(c.classes, c.unmatched) + 1);
    EXPECT_EQ(raw.palette[0], qRgb(0, 0, 0));
    for (int k = 1; k <= c.classes; ++k)
      ASSERT_EQ(raw.palette[std::size_t(k)], classColour(k) & 0xFFFFFFFF) << k;
  }
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  // One line for each class and a last one for the pixels of no class, whose name field is empty.
  ASSERT_EQ(lines.size(), c.classes + 1);
  const QString size = QStringLiteral("%1\t%2").arg(width).arg(height);
  EXPECT_EQ(lines[0], QStringLiteral("in.png\tmap.png\t%1\t1\tc1\t%2").arg(size).arg(counts[1]));
  EXPECT_EQ(lines.last(),
            QStringLiteral("in.png\tmap.png\t%1\t%2\t\t%3").arg(size).arg(c.unmatched).arg(counts[0]));
}

// The depth changes between 255 and 256 classes. An unmatched number of 256 forces 16 bits too,
// even with four classes, and 65535 is the largest number that 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Depths, ClassMapTable,
    ::testing::Values(MapCase{"twenty", 20, 0, 8}, MapCase{"unmatchedIsAClass", 20, 3, 8},
                      MapCase{"unmatchedPastTheClasses", 20, 200, 8}, MapCase{"c255", 255, 0, 8},
                      MapCase{"c256", 256, 0, 16}, MapCase{"unmatched256", 4, 256, 16},
                      MapCase{"c65535", 65535, 0, 16}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// Everything under the folder, as relative paths.
QStringList filesUnder(const QString& folder) {
  QStringList files;
  // Hidden files are listed too, so a leftover dot file would show up in the comparisons.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  // QDirIterator promises no order, and the callers compare whole lists.
  files.sort();
  return files;
}

// One faulty call. The test adds the input a.png to the options itself.
struct RefusalCase {
  const char* name;
  QStringList options;
  // Null and empty differ here: {} gives a null array, and then no p.txt is written at all.
  QByteArray palette;  // written as p.txt when given
  QString message;     // a part of the one line on standard error
};

class RefusalTable : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTable, StatusTwoOneLineAndNothingWritten) {
  const RefusalCase& c = GetParam();
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // The command runs one folder down, so that a name such as ../up would land inside the temporary
  // folder, where the listing sees it.
  dir.mkdir(QStringLiteral("work"));
  const QString work = dir.filePath(QStringLiteral("work"));
  ASSERT_TRUE(labelPicture(10, 10, 2, 0, 1).save(QDir(work).filePath(QStringLiteral("a.png"))));
  if (!c.palette.isNull()) writeText(QDir(work).filePath(QStringLiteral("p.txt")), c.palette);
  // Taken after the inputs are written and before the run, so that any difference later comes from
  // the command.
  const QStringList before = filesUnder(tmp.path());
  const CliResult r = cli(c.options + QStringList{QStringLiteral("a.png")}, work);
  EXPECT_EQ(r.exitCode, 2);
  // Exactly one line break means one message, with no usage text after it.
  EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  EXPECT_EQ(filesUnder(tmp.path()), before);
}

// Defined above the table because its rows use these two.
const QString kSplit = QStringLiteral("split");
const QString kOutDir = QStringLiteral("--out-dir");

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusalTable,
    ::testing::Values(
        RefusalCase{
            "slashInName",
            {kSplit, QStringLiteral("--class"), QStringLiteral("../up=red"), kOutDir, QStringLiteral("m")},
            {},
            QStringLiteral("it holds /")},
        RefusalCase{"emptyName",
                    {kSplit, QStringLiteral("--class"), QStringLiteral("=red"), kOutDir, QStringLiteral("m")},
                    {},
                    QStringLiteral("it is empty")},
        RefusalCase{
            "dotDotName",
            {kSplit, QStringLiteral("--class"), QStringLiteral("..=red"), kOutDir, QStringLiteral("m")},
            {},
            QStringLiteral("name folders")},
        RefusalCase{
            "dotDotInPalette",
            {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), kOutDir, QStringLiteral("m")},
            "ok,1,2,3\n\n.. #FF0000\n",
            QStringLiteral("p.txt:3: the name ..")},
        RefusalCase{
            "slashInPalette",
            {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), kOutDir, QStringLiteral("m")},
            "# x\n../../etc/x,1,2,3\n",
            QStringLiteral("p.txt:2:")},
        RefusalCase{
            "badLine",
            {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), kOutDir, QStringLiteral("m")},
            "a,1,2,3\nb 1 2 3\n",
            QStringLiteral("p.txt:2: not NAME,R,G,B or NAME #RRGGBB: b 1 2 3")},
        RefusalCase{"badValue",
                    {QStringLiteral("classes"), QStringLiteral("--palette"), QStringLiteral("p.txt"),
                     QStringLiteral("-o"), QStringLiteral("x.png")},
                    "a,1,2,300\n",
                    QStringLiteral("p.txt:1: 300 is not 0..255")},
        RefusalCase{"nameTwice",
                    {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), QStringLiteral("--class"),
                     QStringLiteral("a=blue"), kOutDir, QStringLiteral("m")},
                    "a,1,2,3\n",
                    QStringLiteral("the class a is given twice")},
        RefusalCase{
            "noClasses", {kSplit, kOutDir, QStringLiteral("m")}, {}, QStringLiteral("name the classes")},
        RefusalCase{"findWithSplit",
                    {kSplit, QStringLiteral("--class"), QStringLiteral("a=red"), QStringLiteral("--find"),
                     QStringLiteral("red"), kOutDir, QStringLiteral("m")},
                    {},
                    QStringLiteral("--find does not go with split")},
        RefusalCase{"classesAsJpeg",
                    {QStringLiteral("classes"), QStringLiteral("--class"), QStringLiteral("a=red"),
                     QStringLiteral("-o"), QStringLiteral("x.jpg")},
                    {},
                    QStringLiteral("PNG only")},
        RefusalCase{"skipEmptyWithClasses",
                    {QStringLiteral("classes"), QStringLiteral("--class"), QStringLiteral("a=red"),
                     QStringLiteral("--skip-empty"), QStringLiteral("-o"), QStringLiteral("x.png")},
                    {},
                    QStringLiteral("--skip-empty goes with split only")},
        RefusalCase{"splitToStdout",
                    {kSplit, QStringLiteral("--class"), QStringLiteral("a=red"), QStringLiteral("-o"),
                     QStringLiteral("-")},
                    {},
                    QStringLiteral("standard output")},
        RefusalCase{
            "missingPalette",
            {kSplit, QStringLiteral("--palette"), QStringLiteral("none.txt"), kOutDir, QStringLiteral("m")},
            {},
            QStringLiteral("cannot read the palette none.txt")}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Goes through the ways of meeting existing files in turn. The steps build on each other: the
// first run makes both masks, and the later ones need what it left.
TEST(CliLabels, ExistingMasksNeedForceOrAreSkipped) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  ASSERT_TRUE(labelPicture(12, 12, 2, 0, 1).save(dir.filePath(QStringLiteral("a.png"))));
  const QStringList base = {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), kOutDir,
                            QStringLiteral("m")};
  writeText(dir.filePath(QStringLiteral("p.txt")), paletteText(2));
  ASSERT_EQ(cli(base + QStringList{QStringLiteral("a.png")}, tmp.path()).exitCode, 0);
  const CliResult again = cli(base + QStringList{QStringLiteral("a.png")}, tmp.path());
  // Status 1, not 2: the command line is right and the files are what stops it.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("exists"))) << again.err.toStdString();
  // With one mask gone and one left, --skip-existing has something to write and something to skip.
  ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("m/a-c2.png"))));
  const CliResult skip = cli(base + QStringList{QStringLiteral("--skip-existing"), QStringLiteral("--stats"),
                                                QStringLiteral("a.png")},
                             tmp.path());
  EXPECT_EQ(skip.exitCode, 0) << skip.err.toStdString();
  EXPECT_TRUE(skip.out.startsWith(QStringLiteral("a.png\tm/a-c2.png\t"))) << skip.out.toStdString();
  // Only the mask written now is reported; the skipped one gets no line.
  EXPECT_EQ(skip.out.count(u'\n'), 1);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("m/a-c2.png"))));
  EXPECT_EQ(cli(base + QStringList{QStringLiteral("--force"), QStringLiteral("a.png")}, tmp.path()).exitCode,
            0);
}

// The parameter is the number of classes.
class RoundTripTable : public ::testing::TestWithParam<int> {};

TEST_P(RoundTripTable, ClassesThenColoursGivesThePictureBack) {
  const int classes = GetParam();
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // Class colours only, so that the way back is exact.
  QImage picture(97, 13, QImage::Format_RGB32);
  // The numbers stay within 1 to classes: with 1000 classes the corner 96,12 gives 1332 % 1000 + 1
  // = 333.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, classColour((x * 13 + y * 7) % classes + 1));
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("in.png"))));
  writeText(dir.filePath(QStringLiteral("p.txt")), paletteText(classes));
  const QStringList palette = {QStringLiteral("--palette"), QStringLiteral("p.txt")};
  ASSERT_EQ(cli(QStringList{QStringLiteral("classes")} + palette +
                    QStringList{QStringLiteral("-o"), QStringLiteral("map.png"), QStringLiteral("in.png")},
                tmp.path())
                .exitCode,
            0);
  // The second command reads the map the first one wrote, with the same palette. If the two
  // numbered the classes differently, the colours would not come back.
  const CliResult r = cli(QStringList{QStringLiteral("colours")} + palette +
                              QStringList{QStringLiteral("--stats"), QStringLiteral("-o"),
                                          QStringLiteral("back.bmp"), QStringLiteral("map.png")},
                          tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The last field is 1261, which is every pixel of the 97 by 13 picture.
  EXPECT_EQ(r.out, QStringLiteral("map.png\tback.bmp\t97\t13\t%1\n").arg(97 * 13));
  const QImage back = QImage(dir.filePath(QStringLiteral("back.bmp"))).convertToFormat(QImage::Format_RGB32);
  // The size is checked first so that the pixel reads below stay within the picture.
  ASSERT_EQ(back.size(), picture.size());
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      ASSERT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

// 255 and 256 lie on either side of the change from an 8-bit palette map to 16-bit grey, so both
// kinds are read back.
INSTANTIATE_TEST_SUITE_P(Depths, RoundTripTable, ::testing::Values(1, 20, 255, 256, 1000));

TEST(CliLabels, ColoursOfAGreyMapFromElsewhereAndOfNoMap) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // Numbers 0..4 in 4-bit grey, as another program may write them: 0 and 4 are no class of two.
  std::vector<std::vector<int>> samples(3, std::vector<int>(5));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) samples[std::size_t(y)][std::size_t(x)] = (x + y) % 5;
  QFile file(dir.filePath(QStringLiteral("grey.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(writeRaw(samples, 4, PNG_COLOR_TYPE_GRAY));
  // Closed by hand because file lives on to the end of the test, and the command must find the
  // data on disk.
  file.close();
  // The classes are numbered in the order given: a is 1 and b is 2.
  const CliResult r = cli({QStringLiteral("colours"), QStringLiteral("--class"), QStringLiteral("a=#102030"),
                           QStringLiteral("--class"), QStringLiteral("b=white"), QStringLiteral("-o"),
                           QStringLiteral("out.png"), QStringLiteral("grey.png")},
                          tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QImage out = QImage(dir.filePath(QStringLiteral("out.png"))).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int v = (x + y) % 5;
      // The numbers 0, 3 and 4 have no class here and must come out black.
      const QRgb expected = v == 1 ? qRgb(0x10, 0x20, 0x30) : v == 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      ASSERT_EQ(out.pixel(x, y), expected) << x << "," << y;
    }
  // A picture in colours is no class map.
  QImage colours(300, 1, QImage::Format_RGB32);
  // Gives 300 distinct colours, more than a palette can hold: x = 255 is 255,0,1 and x = 256 is
  // 0,1,1.
  for (int x = 0; x < 300; ++x) colours.setPixel(x, 0, qRgb(x & 0xFF, x >> 8, 1));
  ASSERT_TRUE(colours.save(dir.filePath(QStringLiteral("rgb.png"))));
  const CliResult refused =
      cli({QStringLiteral("colours"), QStringLiteral("--class"), QStringLiteral("a=red"),
           QStringLiteral("-o"), QStringLiteral("no.png"), QStringLiteral("rgb.png")},
          tmp.path());
  // An unsuitable input is a failure of the run, status 1, not a usage error.
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("not a class map"))) << refused.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no.png"))));
}

// Finding nothing is no failure: the status stays 0, the output is written and one warning line is
// given, which -q silences.
TEST(CliLabels, APictureOfNoClassIsWarnedAndStillWritten) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  ASSERT_TRUE(labelPicture(9, 9, 2, 0, 1).save(dir.filePath(QStringLiteral("a.png"))));
  for (const char* command : {"split", "classes"}) {
    // --force is there for the quiet run, which writes the same names a second time.
    const QStringList base = {QString::fromLatin1(command), QStringLiteral("--class"),
                              QStringLiteral("x=#FEFDFC"),  QStringLiteral("--force"),
                              QStringLiteral("-o"),         QStringLiteral("out.png")};
    const CliResult r = cli(base + QStringList{QStringLiteral("a.png")}, tmp.path());
    EXPECT_EQ(r.exitCode, 0) << command;
    // Compares the whole of standard error, so a second message would fail the test too.
    EXPECT_EQ(r.err, QStringLiteral("pelorin-cli: a.png: no pixel is of any of the classes\n")) << command;
    // split puts the class name into the file name, while classes writes the name as given.
    EXPECT_TRUE(QFile::exists(dir.filePath(
        QString::fromLatin1(command) == u"split" ? QStringLiteral("out-x.png") : QStringLiteral("out.png"))));
    const CliResult quiet =
        cli(base + QStringList{QStringLiteral("-q"), QStringLiteral("a.png")}, tmp.path());
    EXPECT_EQ(quiet.err, QString()) << command;
  }
}

// Without their folders both inputs would be written to m/x-c1.png and m/x-c2.png, and one would
// overwrite the other.
TEST(CliLabels, InputsOfOneNameCollideUnlessTheirFoldersAreKept) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  for (const char* folder : {"a", "b"}) {
    dir.mkdir(QString::fromLatin1(folder));
    ASSERT_TRUE(labelPicture(8, 8, 2, 0, 1)
                    .save(dir.filePath(QString::fromLatin1(folder) + QStringLiteral("/x.png"))));
  }
  writeText(dir.filePath(QStringLiteral("p.txt")), paletteText(2));
  const QStringList base = {kSplit, QStringLiteral("--palette"), QStringLiteral("p.txt"), kOutDir,
                            QStringLiteral("m")};
  const QStringList inputs = {QStringLiteral("a/x.png"), QStringLiteral("b/x.png")};
  // Each shard gets the full list of inputs and must refuse on its own, although the two clashing
  // files need not both fall to it.
  for (const QString& shard : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
    const CliResult collide = cli(base + QStringList{QStringLiteral("--shard"), shard} + inputs, tmp.path());
    EXPECT_EQ(collide.exitCode, 2) << shard.toStdString();
    EXPECT_TRUE(collide.err.contains(QStringLiteral("a/x.png"))) << collide.err.toStdString();
  }
  // Not even the output folder may exist, so the clash has to be found before anything is made.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("m"))));
  const CliResult kept = cli(base + QStringList{QStringLiteral("--keep-folders")} + inputs, tmp.path());
  ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
  // filesUnder() sorts its result, so the expected names must stand in sorted order.
  EXPECT_EQ(filesUnder(dir.filePath(QStringLiteral("m"))),
            QStringList({QStringLiteral("a/x-c1.png"), QStringLiteral("a/x-c2.png"),
                         QStringLiteral("b/x-c1.png"), QStringLiteral("b/x-c2.png")}));
}

}  // namespace
