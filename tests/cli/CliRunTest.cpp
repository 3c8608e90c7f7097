// SPDX-License-Identifier: MIT
// Runs the built pelorin-cli as a user would and checks its files, messages and exit codes.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Starts the command line program as a separate process and judges it from outside, by exit
// status, the two output streams and the files it leaves behind. A typical test fills its own
// temporary folder with small known pictures, builds an argument list, runs the program through a
// helper that returns a CliResult, then decodes the output and compares it with a picture computed
// here. The statuses checked are 0 for success, even when nothing matched, 1 for a file or stream
// that failed, 2 for a command line or list that is refused, and 128 plus the number after a
// signal. Tests that need a certain working directory either pass it to the helper or change that
// of the test process, which the program inherits, and put it back at the end.
struct CliResult {
  int exitCode = -1;
  QString err;
  QByteArray out;
};

// Runs the command with the locale variables cleared and then set as `locale` says, feeding it
// `input` on standard input, in `folder` when one is given.
CliResult cli(const QStringList& arguments, const QByteArray& input = {},
              const QStringList& locale = {QStringLiteral("LC_ALL=C")}, const QString& folder = {}) {
  // The order matters: folder and environment have to be set before start(), and the exit code and
  // both streams are read only after the process has ended.
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // All four variables go, so that the language of the machine running the tests cannot change the
  // messages they look for.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  // Splits at the first equals sign only: "LC_ALL=ja_JP.UTF-8" gives the name LC_ALL and the value
  // ja_JP.UTF-8, and a later equals sign would stay in the value.
  for (const QString& setting : locale) env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  process.write(input);
  // Closing the channel gives the program end of file once the input has been delivered. Without
  // it a run that reads standard input would wait until the timeout below.
  process.closeWriteChannel();
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a result.
  EXPECT_TRUE(process.waitForFinished(60000));
  // Standard error is decoded as text for searching, while standard output stays as raw bytes
  // because it may hold a picture.
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
          process.readAllStandardOutput()};
}

// Left half red, right half blue, one green pixel at (1, 1).
QImage picture() {
  // Of the 24 pixels 12 are blue, 11 red and 1 green, since the green one replaces a red one. The
  // counts expected from --stats further down rest on these numbers.
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, x < 3 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  image.setPixel(1, 1, qRgb(0, 255, 0));
  return image;
}

// The mask that a search for exact red must give for picture(): black where a pixel matched, white
// elsewhere. The 11 red pixels turn black; the green one at (1, 1) lies in the red half but stays
// white. It has to be changed together with picture().
QImage expectedRedMask() {
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      image.setPixel(x, y, x < 3 && !(x == 1 && y == 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

// Saves picture() in the format given, whatever the ending of the name says, and returns the full
// path, ready to be used as an argument. A failed write is recorded as a test failure but the test
// goes on.
QString write(const QDir& dir, const QString& name, const char* format) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(QImageWriter(path, format).write(picture()));
  return path;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Checks for a
// leading signature therefore fail on a missing file, as they should, but an expected empty result
// would not tell the two apart.
QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The file is closed when the function returns, so a program started
// afterwards sees the whole text.
bool writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Brought to one pixel format because QImage's comparison treats pictures of different formats as
// unequal, and a PNG or BMP may load in another one. A file that is missing or cannot be decoded
// gives a null image, which equals none of the expected pictures.
QImage read(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The bad file is passed between the two good ones, so the test also shows that a failure does not
// stop the files after it. The run as a whole still ends with status 1.
TEST(CliRun, FolderWithOneBrokenFile) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  dir.mkdir(QStringLiteral("in"));
  QDir in(dir.filePath(QStringLiteral("in")));
  const QString bmp = write(in, QStringLiteral("a.bmp"), "bmp");
  const QString png = write(in, QStringLiteral("写真 b.png"), "png");
  const QString broken = in.filePath(QStringLiteral("c.png"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is text, not a picture");
  // Closed before the program starts, because QFile buffers and the text might not be on disk yet.
  f.close();
  const QString out = dir.filePath(QStringLiteral("out"));

  const CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                           QStringLiteral("--format"), QStringLiteral("bmp"), QStringLiteral("--out-dir"),
                           out, bmp, broken, png});
  EXPECT_EQ(r.exitCode, 1);
  const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
  // ASSERT, since the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
  EXPECT_TRUE(lines[0].contains(broken)) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(u'\r'));  // no progress line when stderr is not a terminal
  EXPECT_EQ(read(QDir(out).filePath(QStringLiteral("a.bmp"))), expectedRedMask());
  EXPECT_EQ(read(QDir(out).filePath(QStringLiteral("写真 b.bmp"))), expectedRedMask());
  // The first bytes are checked as well, because a picture that merely loads with the right pixels
  // could still be stored in another format under this name.
  EXPECT_TRUE(bytes(QDir(out).filePath(QStringLiteral("a.bmp"))).startsWith("BM"));
  EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("c.bmp"))));
}

// A regular file stands where a parent folder is needed, so making a-file/out fails with ENOTDIR.
// The message has to carry the system's own text for that error, not just say that it failed.
TEST(CliRun, AnOutputFolderThatCannotBeMadeSaysWhy) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("in.bmp"), "bmp");
  QFile file(dir.filePath(QStringLiteral("a-file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString out = dir.filePath(QStringLiteral("a-file/out"));
  const CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("red"),
                           QStringLiteral("--out-dir"), out, input});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("cannot make the folder")) &&
              r.err.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
      << r.err.toStdString();
}

TEST(CliRun, ChangeWritesTheColourAndSucceeds) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("in.bmp"), "bmp");
  const QString output = dir.filePath(QStringLiteral("out.png"));
  const CliResult r = cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("#00FF00"),
                           QStringLiteral("--write"), QStringLiteral("1,2,3"), QStringLiteral("--format"),
                           QStringLiteral("png"), QStringLiteral("-o"), output, input});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty());
  QImage expected = picture();
  // Green occurs in one pixel only, so the expected result is the input picture with that single
  // pixel replaced.
  expected.setPixel(1, 1, qRgb(1, 2, 3));
  EXPECT_EQ(read(output), expected);
  EXPECT_TRUE(bytes(output).startsWith("\x89PNG"));
}

// 300 is above the largest channel value, 255. The input y is not created by this test, yet the
// status is 2 and the message quotes the colour, so the option is what gets reported.
TEST(CliRun, BadOptionIsOneLineAndStatusTwo) {
  const CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("300,0,0"),
                           QStringLiteral("-o"), QStringLiteral("x"), QStringLiteral("y")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.count(u'\n'), 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("300,0,0")));
}

TEST(CliRun, ExistingOutputNeedsForce) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("in.bmp"), "bmp");
  const QString output = dir.filePath(QStringLiteral("out.bmp"));
  QFile f(output);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Not a picture on purpose: if the program touched the file in the refused run, the comparison
  // of bytes below would show it.
  f.write("keep me");
  f.close();
  const QStringList args = {QStringLiteral("mask"),
                            QStringLiteral("--find"),
                            QStringLiteral("255,0,0"),
                            QStringLiteral("-o"),
                            output,
                            input};
  CliResult r = cli(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(output));
  EXPECT_EQ(bytes(output), QByteArray("keep me"));
  // The same command with one word added, made on a copy because args is const. Only --force can
  // account for the different outcome.
  r = cli(QStringList(args) << QStringLiteral("--force"));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(read(output), expectedRedMask());
}

TEST(CliRun, InputIsReplacedOnlyWhenForceNamesIt) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("in.bmp"), "bmp");
  // Kept as bytes and not as pixels, so that even rewriting the file with the same picture would
  // be noticed in the two refused runs.
  const QByteArray original = bytes(input);
  // An output folder that maps the input onto itself is refused even with --force.
  CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                     QStringLiteral("--force"), QStringLiteral("--format"), QStringLiteral("bmp"),
                     QStringLiteral("--out-dir"), dir.path(), input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(bytes(input), original);
  r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"), QStringLiteral("-o"),
           input, input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(bytes(input), original);
  // Only this combination, --force together with -o naming the input itself, may replace it. The
  // mask must be right as well, which means that the input was read before it was overwritten.
  r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
           QStringLiteral("--force"), QStringLiteral("-o"), input, input});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(read(input), expectedRedMask());
}

// Two inputs onto one output is found over the whole list, by every shard alike: exit 2, both
// named, nothing written. --keep-folders keeps them apart.
TEST(CliRun, TwoInputsOntoOneOutputName) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  dir.mkpath(QStringLiteral("scans/a"));
  dir.mkpath(QStringLiteral("scans/b"));
  write(QDir(dir.filePath(QStringLiteral("scans/a"))), QStringLiteral("x.bmp"), "bmp");
  write(QDir(dir.filePath(QStringLiteral("scans/b"))), QStringLiteral("x.png"), "png");
  write(QDir(dir.filePath(QStringLiteral("scans"))), QStringLiteral("y.png"), "png");
  // Relative names, resolved in the folder given to cli(). As the output is PNG by default,
  // scans/a/x.bmp and scans/b/x.png both come to out/x.png, while y.png collides with nothing.
  const QStringList inputs{QStringLiteral("scans/a/x.bmp"), QStringLiteral("scans/y.png"),
                           QStringLiteral("scans/b/x.png")};
  // With three shards for three inputs, the colliding pair cannot be in the hands of every shard.
  // Each one must refuse all the same, otherwise some shards would write files for a job that the
  // others reject.
  for (const QString& shard :
       {QStringLiteral("1/1"), QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}) {
    const CliResult r = cli(
        QStringList{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                    QStringLiteral("--shard"), shard, QStringLiteral("--out-dir"), QStringLiteral("out")} +
            inputs,
        {}, {QStringLiteral("LC_ALL=C")}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << shard.toStdString();
    EXPECT_TRUE(r.err.contains(inputs[0]) && r.err.contains(inputs[2])) << r.err.toStdString();
    // The output folder itself must not exist either, so the check has to come before anything is
    // created.
    EXPECT_FALSE(dir.exists(QStringLiteral("out"))) << shard.toStdString();
  }
  // Both shards write below the same folder, one after the other. The three files are looked for
  // only after the loop, because neither shard has to produce all of them.
  for (const QString& shard : {QStringLiteral("1/2"), QStringLiteral("2/2")}) {
    const CliResult r =
        cli(QStringList{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                        QStringLiteral("--shard"), shard, QStringLiteral("--keep-folders"),
                        QStringLiteral("--out-dir"), QStringLiteral("out")} +
                inputs,
            {}, {QStringLiteral("LC_ALL=C")}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  for (const char* made : {"out/scans/a/x.png", "out/scans/b/x.png", "out/scans/y.png"})
    EXPECT_EQ(read(dir.filePath(QString::fromUtf8(made))), expectedRedMask()) << made;
  // An input outside the current folder has no place under --out-dir.
  for (const QString& outside : {dir.filePath(QStringLiteral("scans/y.png")), QStringLiteral("../y.png"),
                                 QStringLiteral("scans/../../y.png")}) {
    // Three ways to be refused: an absolute path, even though that file lies below the current
    // folder, a path that starts by going up, and one that climbs out midway, as scans/../../y.png
    // goes down one level and up two. The last two name files that were not made, and still the
    // status is 2, not 1.
    const CliResult r =
        cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
             QStringLiteral("--keep-folders"), QStringLiteral("--out-dir"), QStringLiteral("out2"), outside},
            {}, {QStringLiteral("LC_ALL=C")}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << outside.toStdString();
    EXPECT_TRUE(r.err.contains(outside)) << r.err.toStdString();
  }
  EXPECT_FALSE(dir.exists(QStringLiteral("out2")));
}

// Starts a command that masks exact red and appends the words given. The list is returned by
// value, so callers can go on adding to it with <<. Input names may be among the words.
QStringList maskRed(std::initializer_list<QString> more) {
  QStringList args{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0")};
  for (const QString& word : more) args << word;
  return args;
}

// The file type follows -o's name unless --format says it, and the two may not disagree.
TEST(CliRun, FormatFollowsTheOutputName) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("photo.png"), "png");
  // One run that must succeed: the output name, the words put before -o, and the bytes the written
  // file must begin with.
  struct Case {
    const char* name;
    QStringList extra;
    QByteArray magic;
  };
  // Covers endings in either case, an ending that is not a known format (t5.out becomes PNG), and
  // names without an ending where --format decides. The TIFF signature is given with its length of
  // 4 because it ends in a zero byte, at which a plain C string would stop.
  const Case cases[] = {
      {"t1.png", {}, "\x89PNG"},
      {"t2.BMP", {}, "BM"},
      {"t3.jpeg", {}, "\xFF\xD8"},
      {"t4.JPG", {}, "\xFF\xD8"},
      {"t5.out", {}, "\x89PNG"},
      {"t6", {QStringLiteral("--format"), QStringLiteral("bmp")}, "BM"},
      {"t7.jpg", {QStringLiteral("--format"), QStringLiteral("JPEG")}, "\xFF\xD8"},
      {"t8.tif", {}, QByteArray("II*\0", 4)},
      {"t9.webp", {}, "RIFF"},
      {"t10", {QStringLiteral("--format"), QStringLiteral("tiff")}, QByteArray("II*\0", 4)}};
  for (const Case& c : cases) {
    const QString output = dir.filePath(QString::fromUtf8(c.name));
    const CliResult r = cli(maskRed({}) << c.extra << QStringLiteral("-o") << output << input);
    EXPECT_EQ(r.exitCode, 0) << c.name << r.err.toStdString();
    EXPECT_TRUE(bytes(output).startsWith(c.magic)) << c.name;
    // TIFF and WebP are read back by libtiff and libwebp in the codec's own tests.
    if (c.magic.startsWith("\x89") || c.magic.startsWith("BM")) {
      // JPEG is left out here too: it is lossy, so its pixels need not equal the expected mask
      // exactly.
      EXPECT_EQ(read(output), expectedRedMask()) << c.name;
    }
  }
  // The name says PNG and the option says BMP. This is refused as a wrong command line, with
  // status 2, and no file is made under the name.
  const QString contradicted = dir.filePath(QStringLiteral("t11.png"));
  const CliResult r = cli(maskRed(
      {QStringLiteral("--format"), QStringLiteral("bmp"), QStringLiteral("-o"), contradicted, input}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(contradicted)) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(contradicted));
  // The input and one output for each of the ten cases. Hidden files are counted, so a leftover
  // temporary file would make the number too large.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1 + 10);
}

TEST(CliRun, StandardInputAndOutput) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QByteArray file = bytes(write(dir, QStringLiteral("in.bmp"), "bmp"));
  // The program inherits this working directory. If it took "-" for a file name, the file would
  // land here, where the check near the end looks for it.
  QDir::setCurrent(tmp.path());
  for (const char* format : {"png", "bmp", "jpeg"}) {
    const CliResult r = cli(maskRed({QStringLiteral("--format"), QString::fromLatin1(format),
                                     QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-")}),
                            file);
    // ASSERT, because decoding the output of a failed run would only add misleading failures.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QImage got = QImage::fromData(r.out).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(got.size(), QSize(6, 4)) << format;
    // Lossy JPEG may shift the pixels, so only the size is compared for it.
    if (std::string_view(format) != "jpeg") {
      EXPECT_EQ(got, expectedRedMask()) << format;
    }
  }
  // Without --format: PNG. --stats goes to standard error then, the file alone to standard output.
  const CliResult r = cli(
      maskRed({QStringLiteral("--stats"), QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-")}),
      file);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(r.out).convertToFormat(QImage::Format_RGB32), expectedRedMask());
  // The columns are input, output, width, height and number of matching pixels. Both names are "-"
  // here, and 11 is the number of red pixels in picture().
  EXPECT_EQ(r.err, QStringLiteral("-\t-\t6\t4\t11\n"));
  // From standard input into a file; nothing named "-" is ever made.
  const CliResult toFile = cli(
      maskRed({QStringLiteral("-o"), dir.filePath(QStringLiteral("from-stdin.png")), QStringLiteral("-")}),
      file);
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
  EXPECT_EQ(read(dir.filePath(QStringLiteral("from-stdin.png"))), expectedRedMask());
  // No bytes at all on standard input is a failed file, status 1, and nothing may appear on
  // standard output that a reader further down a pipe could take for a picture.
  const CliResult empty = cli(maskRed({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-")}), {});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(empty.out.isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("-"))));
  // The working directory belongs to the whole test process, so it is moved out of the temporary
  // folder before that folder is deleted.
  QDir::setCurrent(QDir::rootPath());
}

TEST(CliRun, StatsCountTheMatchesAndNothingMatchedIsWarned) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString a = write(dir, QStringLiteral("a.png"), "png");
  // 15 white pixels, none of which is near red or green, so the count for this file is 0.
  QImage white(5, 3, QImage::Format_RGB32);
  white.fill(qRgb(255, 255, 255));
  // The name holds a real tab. The program must print it as a backslash and a t, since a raw tab
  // would split the name into two columns of the --stats line.
  const QString b = dir.filePath(QStringLiteral("b\tname.png"));
  ASSERT_TRUE(white.save(b, "png"));
  const QString out = dir.filePath(QStringLiteral("out"));
  // Red and green: 11 + 1 pixels; with a tolerance that reaches no other colour, the same.
  for (const QStringList& finds :
       {QStringList{QStringLiteral("--find"), QStringLiteral("red"), QStringLiteral("--find"),
                    QStringLiteral("#0F0")},
        QStringList{QStringLiteral("--find"), QStringLiteral("250,5,5"), QStringLiteral("--tolerance"),
                    QStringLiteral("5"), QStringLiteral("--find"), QStringLiteral("lime")}}) {
    // The second round writes the same names again. Without removing the first round's files it
    // would fail on existing outputs.
    QDir(out).removeRecursively();
    // In the second round 250,5,5 is 5 away from 255,0,0 in each channel, so a tolerance of 5 just
    // reaches red. Together with the green pixel this again gives 12.
    const CliResult r =
        cli(QStringList{QStringLiteral("mask")} << finds << QStringLiteral("--stats")
                                                << QStringLiteral("--out-dir") << out << a << b);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString outA = QDir(out).filePath(QStringLiteral("a.png"));
    const QString outB = QDir(out).filePath(QStringLiteral("b\\tname.png"));
    // The four names go in with a single arg() call, which replaces all markers at once. With
    // chained calls a percent sign in a path could be taken for a marker.
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("%1\t%2\t6\t4\t12\n%3\t%4\t5\t3\t0\n")
                  .arg(a, outA, dir.filePath(QStringLiteral("b\\tname.png")), outB));
    // One warning, naming the file in which nothing matched.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("b\\tname.png"))) << r.err.toStdString();
  }
  // --quiet keeps the warning back.
  const CliResult quiet =
      cli(maskRed({QStringLiteral("--quiet"), QStringLiteral("--skip-existing"), QStringLiteral("--suffix"),
                   QStringLiteral("-q"), QStringLiteral("--out-dir"), out, b}));
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
}

// The README's first example on a JPEG: pure red is stored as 254,0,0 and found only with a tolerance.
TEST(CliRun, ToleranceFindsTheColourThatJpegShifted) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(red.save(photo, "jpeg", 90));
  const QImage stored = QImage(photo).convertToFormat(QImage::Format_RGB32);
  // Guards the premise: if the encoder kept pure red, the exact search below would match and the
  // test would show nothing about tolerance.
  ASSERT_NE(stored.pixel(8, 8), qRgb(255, 0, 0));  // what the user ran into
  const QString exact = dir.filePath(QStringLiteral("exact.png"));
  CliResult r = cli(maskRed({QStringLiteral("-o"), exact, photo}));
  // Finding nothing is a warning that names the file, not an error, so the status stays 0.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains(photo)) << r.err.toStdString();
  const QString near = dir.filePath(QStringLiteral("near.png"));
  r = cli(maskRed({QStringLiteral("--tolerance"), QStringLiteral("8"), QStringLiteral("-o"), near, photo}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  // The photo has a single colour, so once the tolerance covers the shift every pixel matches and
  // the mask is black throughout.
  QImage black(16, 16, QImage::Format_RGB32);
  black.fill(qRgb(0, 0, 0));
  EXPECT_EQ(read(near), black);
}

TEST(CliRun, DoubleDashMakesHelpAnInput) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  // The bare name matters, as a full path would not begin with dashes and could not be mistaken
  // for the option. That is why the test works from inside the folder.
  write(dir, QStringLiteral("--help"), "png");
  QDir::setCurrent(tmp.path());
  const CliResult r = cli(maskRed(
      {QStringLiteral("-o"), QStringLiteral("out.png"), QStringLiteral("--"), QStringLiteral("--help")}));
  QDir::setCurrent(QDir::rootPath());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Help would be printed to standard output, so an empty stream shows that the word was taken as
  // a file name.
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(read(dir.filePath(QStringLiteral("out.png"))), expectedRedMask());
}

TEST(CliRun, RerunWithSkipExistingAndSuffix) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString a = write(dir, QStringLiteral("a.png"), "png");
  const QString b = write(dir, QStringLiteral("b.bmp"), "bmp");
  // The output folder is the input folder. The suffix keeps a.png from being mapped onto itself by
  // giving a-mask.png. This list is reused below with more inputs added to copies of it.
  const QStringList first = maskRed(
      {QStringLiteral("--suffix"), QStringLiteral("-mask"), QStringLiteral("--out-dir"), dir.path(), a});
  EXPECT_EQ(cli(first).exitCode, 0);
  const QString maskA = dir.filePath(QStringLiteral("a-mask.png"));
  EXPECT_EQ(read(maskA), expectedRedMask());
  // Mark the first output: a skipped file must stay as it is.
  QFile mark(maskA);
  // Appending changes the bytes without harming the start of the file. If the program wrote the
  // mask anew, the added text would be gone.
  ASSERT_TRUE(mark.open(QIODevice::Append));
  mark.write("mark");
  mark.close();
  const QByteArray marked = bytes(maskA);
  // Rerun after adding a file: without --skip-existing the old output fails, with it, all is done.
  const CliResult again = cli(QStringList(first) << b);
  // Status 1 for the existing a-mask.png, yet b-mask.png is written in the same run: one refused
  // output does not hold back the other files.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(maskA)) << again.err.toStdString();
  EXPECT_EQ(read(dir.filePath(QStringLiteral("b-mask.png"))), expectedRedMask());
  const QString c = write(dir, QStringLiteral("c.png"), "png");
  // Now a and b both have outputs and only c is new. Skipped files count as success, cause no
  // message and get no --stats line, so the output is one line that starts with c.
  const CliResult skipping =
      cli(QStringList(first) << b << c << QStringLiteral("--skip-existing") << QStringLiteral("--stats"));
  EXPECT_EQ(skipping.exitCode, 0) << skipping.err.toStdString();
  EXPECT_TRUE(skipping.err.isEmpty()) << skipping.err.toStdString();
  EXPECT_EQ(bytes(maskA), marked);
  EXPECT_EQ(read(dir.filePath(QStringLiteral("c-mask.png"))), expectedRedMask());
  EXPECT_TRUE(QString::fromUtf8(skipping.out).startsWith(c + u'\t')) << skipping.out.toStdString();
  EXPECT_EQ(QString::fromUtf8(skipping.out).count(u'\n'), 1);  // the one file written
}

// Messages come out in input order however the files are spread over the jobs.
TEST(CliRun, MessagesInInputOrder) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QStringList inputs;
  for (int i = 0; i < 12; ++i) {
    const QString path = dir.filePath(QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')));
    // Files 0, 3, 6 and 9 are large pictures that take a while, and the other eight fail at once.
    // With six jobs the quick failures tend to finish first, so messages printed as they arise
    // would come out of order.
    if (i % 3 == 0) {
      QImage big(900 + i * 40, 700, QImage::Format_RGB32);
      big.fill(qRgb(255, 0, 0));
      ASSERT_TRUE(big.save(path, "png"));
    } else {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("broken");
    }
    inputs << path;
  }
  const CliResult r = cli(maskRed({QStringLiteral("--jobs"), QStringLiteral("6"), QStringLiteral("--stats"),
                                   QStringLiteral("--out-dir"), dir.filePath(QStringLiteral("out"))})
                          << inputs);
  EXPECT_EQ(r.exitCode, 1);
  QStringList failed, written;
  // A message reads "pelorin-cli: path: reason", so the part between the first and second colon is
  // the path.
  for (const QString& line : r.err.split(u'\n', Qt::SkipEmptyParts))
    failed << line.section(u':', 1, 1).trimmed();
  for (const QString& line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts))
    written << line.section(u'\t', 0, 0);
  QStringList expectFailed, expectWritten;
  // Sorts the inputs into the same two groups by the rule used to create them, each keeping the
  // input order that the program must reproduce.
  for (int i = 0; i < 12; ++i) (i % 3 == 0 ? expectWritten : expectFailed) << inputs[i];
  EXPECT_EQ(failed, expectFailed) << r.err.toStdString();
  EXPECT_EQ(written, expectWritten);
}

TEST(CliRun, FilesFromAListAndShards) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QByteArray list;
  // Each name ends in a zero byte, which is what -0 asks for. The names contain a space, so a
  // reader that split at blanks would not find the files.
  for (int i = 0; i < 5; ++i) list += write(dir, QStringLiteral("in %1.png").arg(i), "png").toUtf8() + '\0';
  const QString listFile = dir.filePath(QStringLiteral("list"));
  QFile f(listFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(list);
  f.close();
  const QString out = dir.filePath(QStringLiteral("out"));
  QStringList seen;
  // The second shard gets the list through standard input and the others read the file. All three
  // must divide the same five names alike, or an input would be missing or done twice.
  for (int k = 1; k <= 3; ++k) {
    const CliResult r =
        cli(maskRed({QStringLiteral("--files-from"), k == 2 ? QStringLiteral("-") : listFile,
                     QStringLiteral("-0"), QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k),
                     QStringLiteral("--stats"), QStringLiteral("--out-dir"), out}),
            k == 2 ? list : QByteArray());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts))
      seen << line.section(u'\t', 0, 0);
  }
  // Which shard takes which file is not laid down here, only that together they cover each input
  // once. Sorting removes the order of the shards, and a duplicate would still show up in the
  // comparison.
  seen.sort();
  QStringList all;
  for (int i = 0; i < 5; ++i) all << dir.filePath(QStringLiteral("in %1.png").arg(i));
  EXPECT_EQ(seen, all);
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 5);
  // A list that cannot be read is treated like a wrong command line, status 2, and not like a
  // picture that failed.
  const CliResult missing =
      cli(maskRed({QStringLiteral("--files-from"), dir.filePath(QStringLiteral("nothing")),
                   QStringLiteral("--out-dir"), out}));
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("nothing")));
}

// The settings are handed to cli() in place of its default LC_ALL=C; the label only identifies the
// case in a failure message.
struct LocaleCase {
  const char* label;
  QStringList settings;
  bool japanese;
};

// English unless the first locale variable that is set (LC_ALL, LC_MESSAGES, LANG) is Japanese.
TEST(CliRun, LanguageFollowsTheLocale) {
  // The cases with two variables contradict each other on purpose, to show which one wins: in the
  // first LC_ALL=C beats a Japanese LANG, and in the sixth LC_MESSAGES=C does.
  const LocaleCase cases[] = {
      {"LC_ALL=C", {QStringLiteral("LC_ALL=C"), QStringLiteral("LANG=ja_JP.UTF-8")}, false},
      {"LC_ALL=ja_JP.UTF-8", {QStringLiteral("LC_ALL=ja_JP.UTF-8"), QStringLiteral("LANG=C")}, true},
      {"LANG only", {QStringLiteral("LANG=ja_JP.UTF-8")}, true},
      {"LANG only, English", {QStringLiteral("LANG=en_GB.UTF-8")}, false},
      {"LC_MESSAGES only", {QStringLiteral("LC_MESSAGES=ja_JP.UTF-8")}, true},
      {"LC_MESSAGES over LANG", {QStringLiteral("LC_MESSAGES=C"), QStringLiteral("LANG=ja_JP.UTF-8")}, false},
      {"nothing set", {}, false}};
  for (const LocaleCase& c : cases) {
    // An unknown option fails before any picture is needed, which makes it a quick way to get a
    // message in the chosen language.
    const CliResult bad = cli(maskRed({QStringLiteral("--bogus")}), {}, c.settings);
    EXPECT_EQ(bad.exitCode, 2);
    // Comparing with the flag checks both directions: the Japanese text must be there in Japanese
    // cases and absent in the others. The English text is checked the opposite way below, so a
    // mixture of the two fails.
    EXPECT_EQ(bad.err.contains(QStringLiteral("不明なオプション")), c.japanese)
        << c.label << bad.err.toStdString();
    EXPECT_EQ(bad.err.contains(QStringLiteral("unknown option")), !c.japanese)
        << c.label << bad.err.toStdString();
    const CliResult help = cli({QStringLiteral("--help")}, {}, c.settings);
    EXPECT_EQ(QString::fromUtf8(help.out).startsWith(QStringLiteral("使い方")), c.japanese) << c.label;
  }
}

// A damaged JPEG makes Qt's reader and libjpeg talk; only our one line reaches standard error.
TEST(CliRun, OnlyOurOwnLinesOnStandardError) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QImage image(200, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
  const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
  ASSERT_TRUE(image.save(whole, "jpeg", 95));
  // The name holds a real control character. In the message it has to appear as a backslash, x01,
  // and the raw character must not reach the terminal.
  const QString cut = dir.filePath(QStringLiteral("cut\x01.jpg"));
  QFile f(cut);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Two thirds of the file keep the header and part of the picture data, so it still opens as a
  // JPEG but runs out before the end.
  f.write(bytes(whole).left(bytes(whole).size() * 2 / 3));
  f.close();
  // Every pixel is found, so the one line left is the warning that the file was cut short.
  const CliResult r = cli(maskRed({QStringLiteral("--tolerance"), QStringLiteral("255"), QStringLiteral("-o"),
                                   dir.filePath(QStringLiteral("o.png")), cut}));
  // A cut file is still worked on with what could be decoded, so this counts as a success with a
  // warning.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("pelorin-cli: "))) << r.err.toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("cut\\x01.jpg"))) << r.err.toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("cut short"))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(u'\x01'));
}

}  // namespace

// Noise that the smallest PNG choice takes a while over, so that a signal lands mid-run.
QImage noise(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  quint32 state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which is well defined, so a seed gives the same
      // picture on every machine. The state advances on white pixels too.
      state = state * 1664525u + 1013904223u;
      // Blocks 7 wide and 5 high. Where the sum of the block numbers divides by 3 the pixel is
      // white, so (0, 0) is white, (7, 0) is noise and (14, 5), with 2 + 1, is white again. The
      // test below relies on (0, 0) being white. Noise uses the upper 24 bits, since the low bits
      // of such a generator vary poorly, and sets alpha to opaque.
      image.setPixel(x, y, (x / 7 + y / 5) % 3 ? (state >> 8) | 0xFF000000u : 0xFFFFFFFFu);
    }
  return image;
}

// A signal at any moment: no file starts after it, none is left half written or as a temporary,
// the tally is shown and the status is 128 + the signal; the same command with --skip-existing
// then writes exactly the files that are missing.
TEST(CliRun, ASignalStopsTheRunAndARerunDoesTheRest) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QStringList inputs;
  for (int i = 0; i < 24; ++i) {
    inputs << dir.filePath(QStringLiteral("in%1.png").arg(i, 2, 10, QLatin1Char('0')));
    // Four different pictures, each used six times. The two digits in the names make the
    // alphabetical order the same as the input order.
    ASSERT_TRUE(QImageWriter(inputs.last(), "png").write(noise(360, 360, quint32(i % 4))));
  }
  struct Moment {
    int signal;
    int afterMs;
  };
  // Counted from the first file reported written, so that the run has begun however slowly the
  // program starts (under a sanitizer, on a loaded machine).
  for (const Moment moment : {Moment{SIGTERM, 0}, Moment{SIGINT, 300}, Moment{SIGHUP, 650}}) {
    SCOPED_TRACE(moment.signal);
    // One folder for each signal, for example out15 for SIGTERM, so that no run finds the files of
    // the one before.
    const QString out = dir.filePath(QStringLiteral("out%1").arg(moment.signal));
    const QStringList command =
        QStringList{QStringLiteral("change"),  QStringLiteral("--find"),    QStringLiteral("white"),
                    QStringLiteral("--write"), QStringLiteral("1,2,3"),     QStringLiteral("--png-level"),
                    QStringLiteral("2"),       QStringLiteral("--jobs"),    QStringLiteral("2"),
                    QStringLiteral("--stats"), QStringLiteral("--out-dir"), out} +
        inputs;
    QProcess process;
    process.start(QStringLiteral(PELORIN_CLI_PATH), command);
    ASSERT_TRUE(process.waitForStarted());
    // With --stats a line appears on standard output for a file that has been written, so the
    // first readable byte proves that the work is under way.
    ASSERT_TRUE(process.waitForReadyRead(60000)) << "no file was reported written";
    QThread::msleep(moment.afterMs);
    ::kill(pid_t(process.processId()), moment.signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Hidden and system entries are included so that a temporary file left behind is seen and not
    // silently passed over.
    const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // With every file written there is no interrupted run to examine. The skip returns from the
    // whole test, so the signals still to come are not tried either.
    if (written.size() == inputs.size()) GTEST_SKIP() << "the run was over before the signal";
    // For SIGTERM, number 15, this is 143; for SIGINT 130 and for SIGHUP 129.
    EXPECT_EQ(process.exitCode(), 128 + moment.signal) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("stopped by"))) << err.toStdString();
    for (const QString& name : written) {
      EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
      // Takes the two digits out of a name such as in07.png, only to show them in the failure
      // message.
      const int i = name.mid(2, 2).toInt();
      const QImage result = read(QDir(out).filePath(name));
      EXPECT_EQ(result.size(), QSize(360, 360)) << name.toStdString();
      // This pixel is white in every noise picture, so the change command must have turned it into
      // 1,2,3.
      EXPECT_EQ(result.pixel(0, 0), qRgb(1, 2, 3)) << "whole, not cut: " << name.toStdString() << i;
    }
    const CliResult rest = cli(QStringList(command) << QStringLiteral("--skip-existing"));
    EXPECT_EQ(rest.exitCode, 0) << rest.err.toStdString();
    QStringList redone;
    for (const QString& line : QString::fromUtf8(rest.out).split(u'\n', Qt::SkipEmptyParts))
      redone << QFileInfo(line.section(u'\t', 1, 1)).fileName();
    QStringList missing;
    for (const QString& input : inputs)
      if (!written.contains(QFileInfo(input).fileName())) missing << QFileInfo(input).fileName();
    // Compares order as well as content: the rerun must report just the missing files, in input
    // order, and none that was already there.
    EXPECT_EQ(redone, missing);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), inputs.size());
  }
}

// Runs the command through sh after `setup`, with `redirect` applied, as a user's shell would.
// SIGXFSZ is ignored, so that a file size limit is a failed write rather than the end.
CliResult cliRedirected(const QStringList& arguments, const QString& setup, const QString& redirect,
                        const QString& folder, const QStringList& locale = {QStringLiteral("LC_ALL=C")}) {
  // The same preparation as in cli(), but the folder is required, because the file names in
  // `redirect` are resolved there by the shell.
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  for (const QString& setting : locale) env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(folder);
  // The word after the script becomes $0, here the program's path, and the rest arrive as "$@"
  // with their spaces intact. Only `setup` and `redirect` are read as shell code. exec replaces
  // the shell, so the exit code is that of the program, and limits set by `setup` carry over to
  // it. `setup` may not be empty, as a command has to stand before the semicolon.
  process.start(QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"),
                            setup + QStringLiteral("; trap '' XFSZ; exec \"$0\" \"$@\" ") + redirect,
                            QStringLiteral(PELORIN_CLI_PATH)} +
                    arguments);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
          process.readAllStandardOutput()};
}

// Output that cannot be written (a full file system, a stream that does not take writes) is exit
// status 1 and a message on standard error, never a silent success.
TEST(CliRun, WriteErrorsOnStandardStreamsAreStatusOne) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  write(dir, QStringLiteral("in.png"), "png");
  // Leaves an empty file: the QFile is a temporary that closes at the end of the statement. It is
  // made for the redirections that follow.
  ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("closed"))).open(QIODevice::WriteOnly));
  struct Case {
    const char* label;
    QStringList arguments;
    const char* setup;
    const char* redirect;
  };
  // "1<closed" opens the file for reading only as standard output, so each write to it fails.
  // "ulimit -f 0" allows files of no length at all, so the first byte written to `full` is
  // refused, much as on a full disk. A setup of ":" does nothing.
  const Case cases[] = {
      {"help, read-only stdout", {QStringLiteral("--help")}, ":", "1<closed"},
      {"version, full file", {QStringLiteral("--version")}, "ulimit -f 0", ">full"},
      {"stats",
       maskRed({QStringLiteral("--stats"), QStringLiteral("--out-dir"), QStringLiteral("o1"),
                QStringLiteral("in.png")}),
       ":", "1<closed"},
      {"picture on stdout", maskRed({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("in.png")}),
       ":", "1<closed"},
  };
  for (const Case& c : cases) {
    const CliResult r =
        cliRedirected(c.arguments, QString::fromUtf8(c.setup), QString::fromUtf8(c.redirect), dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.label << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot write to standard output")))
        << c.label << ": " << r.err.toStdString();
  }
  // Standard error that takes nothing: the warning is lost, the status says so.
  const CliResult warned =
      cliRedirected(QStringList{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("1,2,3"),
                                QStringLiteral("--out-dir"), QStringLiteral("o2"), QStringLiteral("in.png")},
                    QStringLiteral(":"), QStringLiteral("2<closed"), dir.path());
  EXPECT_EQ(warned.exitCode, 1);
  EXPECT_EQ(read(dir.filePath(QStringLiteral("o2/in.png"))).size(), QSize(6, 4)) << "the file is still made";
  // The same command with a working standard error gives 0. This shows that the 1 above came from
  // the lost warning and not from finding no match.
  EXPECT_EQ(
      cliRedirected(QStringList{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("1,2,3"),
                                QStringLiteral("--out-dir"), QStringLiteral("o3"), QStringLiteral("in.png")},
                    QStringLiteral(":"), {}, dir.path())
          .exitCode,
      0);
}

// Names print as the window shows them: every character as itself where the locale's character
// set holds it, backslashes doubled, the rest as bytes.
TEST(CliRun, NamesFromEveryPlaneInStatsAndMessages) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  // The characters around the backslash take four bytes each in UTF-8 and a pair of units in a
  // QString. Escaping that went unit by unit would tear them apart.
  const QString name = QString::fromUtf8("\xF0\x9F\x93\x81\\a \xF0\xA0\x80\x8B.png");
  write(dir, name, "png");
  // This file is not created. Its name must therefore turn up in an error message, while the other
  // one appears in the --stats line, so one run checks both streams.
  const QString missing = QString::fromUtf8("\xF3\xB0\x80\x80 gone.png");
  struct Case {
    const char* locale;
    const char* shown;
    const char* missingShown;
  };
  // The backslash is doubled in both locales. Under C.UTF-8 the other characters stay as they are,
  // while under C each of their bytes is written as \x and two hex digits.
  for (const Case& c :
       {Case{"LC_ALL=C.UTF-8", "\xF0\x9F\x93\x81\\\\a \xF0\xA0\x80\x8B.png", "\xF3\xB0\x80\x80 gone.png"},
        Case{"LC_ALL=C", "\\xf0\\x9f\\x93\\x81\\\\a \\xf0\\xa0\\x80\\x8b.png",
             "\\xf3\\xb0\\x80\\x80 gone.png"}}) {
    // The output folder carries the locale's name, such as out-C.UTF-8, so the second run does not
    // meet the files of the first.
    const CliResult r = cli(
        maskRed({QStringLiteral("--stats"), QStringLiteral("--out-dir"),
                 QStringLiteral("out-%1").arg(QString::fromUtf8(c.locale).section(u'=', 1)), name, missing}),
        {}, {QString::fromUtf8(c.locale)}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.locale;
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(QString::fromUtf8(c.shown) + u'\t'))
        << c.locale << ": " << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.missingShown))) << c.locale << ": " << r.err.toStdString();
  }
}

// Several lists count in the order given; empty standard input is said to be empty; a JPEG in
// which nothing matched exactly gets the hint about --tolerance.
TEST(CliRun, ListsInOrderEmptyInputAndTheJpegHint) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  for (const char* name : {"a.png", "b.png", "c.png"}) write(dir, QString::fromUtf8(name), "png");
  ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("first")), "c.png\n"));
  ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("second")), "a.png\n"));
  // c.png is named by the first list and again by standard input. That makes two inputs for one
  // output, which is refused before anything is written, so the next run can use the same folder.
  const CliResult lists =
      cli(maskRed({QStringLiteral("--files-from"), QStringLiteral("first"), QStringLiteral("--files-from"),
                   QStringLiteral("-"), QStringLiteral("--files-from"), QStringLiteral("second"),
                   QStringLiteral("--stats"), QStringLiteral("--out-dir"), QStringLiteral("out"),
                   QStringLiteral("b.png")}),
          "c.png\n", {QStringLiteral("LC_ALL=C")}, dir.path());
  EXPECT_EQ(lists.exitCode, 2) << "c.png twice onto one output: " << lists.err.toStdString();
  const CliResult ordered =
      cli(maskRed({QStringLiteral("--files-from"), QStringLiteral("first"), QStringLiteral("--files-from"),
                   QStringLiteral("second"), QStringLiteral("--stats"), QStringLiteral("--out-dir"),
                   QStringLiteral("out"), QStringLiteral("b.png")}),
          {}, {QStringLiteral("LC_ALL=C")}, dir.path());
  ASSERT_EQ(ordered.exitCode, 0) << ordered.err.toStdString();
  QStringList order;
  for (const QString& line : QString::fromUtf8(ordered.out).split(u'\n', Qt::SkipEmptyParts))
    order << line.section(u'\t', 0, 0);
  // Names on the command line come first, even though b.png stands after the lists, and then each
  // list in the order of its option. The extra parentheses keep the macro from splitting the list
  // at its commas.
  EXPECT_EQ(order, (QStringList{"b.png", "c.png", "a.png"}));

  // cli() sends no input here, so the program meets the end of the stream at once. It must say
  // that and not call the picture cut short, which is the message for a file that ends too early.
  const CliResult empty =
      cli(maskRed({QStringLiteral("-o"), dir.filePath(QStringLiteral("e.png")), QStringLiteral("-")}));
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(empty.err.contains(QStringLiteral("standard input is empty"))) << empty.err.toStdString();
  EXPECT_FALSE(empty.err.contains(QStringLiteral("cut short"))) << empty.err.toStdString();

  const QString jpeg = write(dir, QStringLiteral("p.jpg"), "jpeg");
  // This colour is absent from the picture. Since the input is a JPEG, whose colours may have
  // shifted, the warning should point to --tolerance.
  const CliResult shifted = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("1,2,3"),
                                 QStringLiteral("-o"), dir.filePath(QStringLiteral("p.png")), jpeg});
  EXPECT_EQ(shifted.exitCode, 0);
  EXPECT_TRUE(shifted.err.contains(QStringLiteral("--tolerance"))) << shifted.err.toStdString();
  // The same search on a PNG, which keeps colours exactly. The warning still comes, but without
  // the hint, as a tolerance would not explain the miss.
  const CliResult png =
      cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("1,2,3"), QStringLiteral("-o"),
           dir.filePath(QStringLiteral("q.png")), dir.filePath("a.png")});
  EXPECT_TRUE(png.err.contains(QStringLiteral("no pixel matched")));
  EXPECT_FALSE(png.err.contains(QStringLiteral("--tolerance"))) << "only JPEG shifts colours";
}
