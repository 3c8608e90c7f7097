// Runs the built pelorin-cli as a user would and checks its files, messages and exit codes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct CliResult {
  int exitCode = -1;
  QString err;
};

CliResult cli(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Left half red, right half blue, one green pixel at (1, 1).
QImage picture() {
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, x < 3 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  image.setPixel(1, 1, qRgb(0, 255, 0));
  return image;
}

QImage expectedRedMask() {
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      image.setPixel(x, y, x < 3 && !(x == 1 && y == 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

QString write(const QDir& dir, const QString& name, const char* format) {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(QImageWriter(path, format).write(picture()));
  return path;
}

QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage read(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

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
  f.close();
  const QString out = dir.filePath(QStringLiteral("out"));

  const CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                           QStringLiteral("--out-dir"), out, bmp, broken, png});
  EXPECT_EQ(r.exitCode, 1);
  const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
  EXPECT_TRUE(lines[0].contains(broken)) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(u'\r'));  // no progress line when stderr is not a terminal
  EXPECT_EQ(read(QDir(out).filePath(QStringLiteral("a.bmp"))), expectedRedMask());
  EXPECT_EQ(read(QDir(out).filePath(QStringLiteral("写真 b.bmp"))), expectedRedMask());
  EXPECT_TRUE(bytes(QDir(out).filePath(QStringLiteral("a.bmp"))).startsWith("BM"));
  EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("c.bmp"))));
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
  expected.setPixel(1, 1, qRgb(1, 2, 3));
  EXPECT_EQ(read(output), expected);
  EXPECT_TRUE(bytes(output).startsWith("\x89PNG"));
}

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
  r = cli(QStringList(args) << QStringLiteral("--force"));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(read(output), expectedRedMask());
}

TEST(CliRun, InputIsReplacedOnlyWhenForceNamesIt) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString input = write(dir, QStringLiteral("in.bmp"), "bmp");
  const QByteArray original = bytes(input);
  // An output folder that maps the input onto itself is refused even with --force.
  CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                     QStringLiteral("--force"), QStringLiteral("--out-dir"), dir.path(), input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(bytes(input), original);
  r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"), QStringLiteral("-o"),
           input, input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(bytes(input), original);
  r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
           QStringLiteral("--force"), QStringLiteral("-o"), input, input});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(read(input), expectedRedMask());
}

TEST(CliRun, TwoInputsOntoOneOutputName) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  dir.mkdir(QStringLiteral("a"));
  dir.mkdir(QStringLiteral("b"));
  const QString first = write(QDir(dir.filePath(QStringLiteral("a"))), QStringLiteral("x.bmp"), "bmp");
  const QString second = write(QDir(dir.filePath(QStringLiteral("b"))), QStringLiteral("x.png"), "png");
  const QString out = dir.filePath(QStringLiteral("out"));
  const CliResult r = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("255,0,0"),
                           QStringLiteral("--out-dir"), out, first, second});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(second));
  EXPECT_EQ(read(QDir(out).filePath(QStringLiteral("x.bmp"))), expectedRedMask());
}

}  // namespace
