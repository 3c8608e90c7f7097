// SPDX-License-Identifier: MIT
// pelorin-cli run as a user runs it, on files whose jobs go in bands: the files, messages and
// --stats lines of the same jobs read whole.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "cli/CliStream.h"
#include "codec/CodecLimits.h"
#include "fixtures/TestPictures.h"
#include "load/ReadRows.h"
#include "save/PictureWriter.h"
#include "save/RowWriters.h"
#include "support/BandFixtures.h"
#include "support/LoadFixtures.h"
#include "support/RawPng.h"

namespace pelorin::cli {
namespace {

// Runs the built pelorin-cli as a child process and holds its exit code, both output streams and
// its output files to what is expected. For StreamRun the expected result comes from
// detail::processFile in this process, fed with the same arguments through parseArguments and told
// to read whole. FullDisk gives the child an output folder too small for any result and looks for
// leftovers. StreamRunLarge makes a picture too big to be read whole, so there the input itself is
// the measure of the output.
struct CliResult {
  int exitCode = -1;
  QString err;
  QString out;
};

// Waits up to five minutes (300000 ms) for the child. A timeout is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and whatever came out is still
// returned for the caller's own checks. Closing the write channel gives the child an end of file
// on its standard input.
CliResult cli(const QStringList& arguments) {
  QProcess process;
  // The caller's environment but its locale, so that a sanitizer's settings reach the child too.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Messages are compared as text, so their language must not depend on the machine. LC_ALL is put
  // back only after this loop, which would otherwise remove it again.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(300000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
          QString::fromUtf8(process.readAllStandardOutput())};
}

// The upper 120 of the 203 rows are flat and the other 83 photo-like, so bands from one file meet
// both kinds of content.
QImage sourcePicture() {
  QImage picture = test::photoLikePicture(301, 203);
  const QImage flat = test::flatPicture(301, 120);
  // Copies whole lines of flat, which needs both pictures to have the same width and pixel format.
  for (int y = 0; y < flat.height(); ++y)
    std::memcpy(picture.scanLine(y), flat.constScanLine(y), std::size_t(flat.bytesPerLine()));
  return picture;
}

struct Input {
  const char* name;
  QByteArray bytes;
};

// Four colours, the one to find among them, on an Adam7 grid of its own.
QByteArray interlacedPng() {
  std::vector<std::vector<int>> samples(157, std::vector<int>(211));
  // Each sample is an index into the four colours below. At x = 26, y = 14 the sum is 2 + 2 = 4,
  // so index 0, the 200,40,40 that --find looks for; at x = 13, y = 7 it is 2, white.
  for (int y = 0; y < 157; ++y)
    for (int x = 0; x < 211; ++x) samples[std::size_t(y)][std::size_t(x)] = (x / 13 + y / 7) % 4;
  return pelorin::testing::writeRaw(
      samples, 8, 3, {qRgb(200, 40, 40), qRgb(10, 20, 30), qRgb(255, 255, 255), qRgb(0, 0, 0)}, true);
}

std::vector<Input> inputs() {
  const QImage picture = sourcePicture();
  const QByteArray interlaced = interlacedPng();
  const QByteArray png = test::savedAs(picture, {SaveFormats::Png, 0, 0});
  const QByteArray jpeg = test::savedAs(picture, {SaveFormats::Jpeg, 92, 0});
  const QByteArray tiff = test::savedAs(picture, {SaveFormats::Tiff, 0, 0});
  // The names become part of the test names, so they must be unique and hold only letters, digits
  // and underscores. The cut files lose their tail, which brings the error and warning texts into
  // the comparison.
  return {{"png", png},
          {"png_cut", png.left(png.size() / 2)},
          {"bmp", test::savedAs(picture, {SaveFormats::Bmp, 0, 0})},
          {"jpeg", jpeg},
          {"jpeg_progressive", test::savedAs(picture, {SaveFormats::Jpeg, 92, -1})},
          {"jpeg_cut", jpeg.left(jpeg.size() / 2)},
          {"tiff", tiff},
          {"tiff_cut", tiff.left(tiff.size() / 2)},
          {"gif", test::tinyGif()},
          {"png_interlaced", interlaced},
          {"png_interlaced_cut", interlaced.left(interlaced.size() * 3 / 4)}};
}

struct Output {
  const char* name;
  QStringList options;
  // No --format is passed in StreamRun, so the extension is all that tells bmp from tiff, whose
  // options are both empty.
  const char* extension;
};

const Output kOutputs[] = {
    {"png", {QStringLiteral("--png-level"), QStringLiteral("0")}, "png"},
    {"png_fast", {QStringLiteral("--png-level"), QStringLiteral("1")}, "png"},
    {"bmp", {}, "bmp"},
    {"jpeg", {QStringLiteral("--jpeg-quality"), QStringLiteral("70")}, "jpg"},
    {"jpeg_progressive", {QStringLiteral("--progressive")}, "jpg"},
    {"tiff", {}, "tif"},
};

class StreamRun : public ::testing::TestWithParam<std::tuple<Input, Output, const char*>> {
 protected:
  // GoogleTest makes a new fixture for each test, so the folder starts empty and the file count at
  // the end of the test is exact.
  QTemporaryDir dir_;
};

// Compares a run of pelorin-cli with the same job read whole in this process.
TEST_P(StreamRun, WritesAndSaysWhatTheWholePathDoes) {
  const auto& [input, output, command] = GetParam();
  const QString in = test::writeFile(dir_, QStringLiteral("in"), input.bytes);
  const QString out = dir_.filePath(QStringLiteral("out.") + QLatin1String(output.extension));
  const QString whole = dir_.filePath(QStringLiteral("whole.") + QLatin1String(output.extension));
  QStringList arguments = {QLatin1String(command), QStringLiteral("--find"), QStringLiteral("200,40,40"),
                           QStringLiteral("--stats")};
  // The command is a plain char pointer; without the string_view, == would compare addresses and
  // not letters.
  if (std::string_view(command) == "change")
    arguments << QStringLiteral("--write") << QStringLiteral("0,0,255");
  arguments << output.options;
  // The program's own parser turns the child's arguments into options, so both runs work from the
  // same settings and differ only in the name after -o.
  const ParseResult parsed = parseArguments(arguments + QStringList{QStringLiteral("-o"), whole, in});
  ASSERT_EQ(parsed.action, ParseResult::Action::Run) << parsed.error.toStdString();
  FileJob job;
  job.input = in;
  job.output = whole;
  detail::StreamHooks readWhole;
  // Keeps the reference run off the bands, or the test would compare the streaming path with
  // itself.
  readWhole.whole = true;
  const FileOutcome want = detail::processFile(job, parsed.options, 1, nullptr, readWhole);

  const CliResult got = cli(arguments + QStringList{QStringLiteral("-o"), out, in});
  EXPECT_EQ(got.exitCode, want.ok() ? 0 : 1) << got.err.toStdString();
  EXPECT_EQ(test::fileBytes(out), test::fileBytes(whole));
  QStringList lines;
  // A failed job is expected to print its error alone, a successful one its warnings in order.
  // Each line begins with the program's name and the input path.
  if (!want.ok()) lines << QStringLiteral("pelorin-cli: ") + in + QStringLiteral(": ") + want.error;
  if (want.ok())
    for (const QString& warning : want.warnings)
      lines << QStringLiteral("pelorin-cli: ") + in + QStringLiteral(": ") + warning;
  // SkipEmptyParts drops the empty piece that split() leaves after the last newline.
  EXPECT_EQ(got.err.split(u'\n', Qt::SkipEmptyParts), lines);
  if (want.ok()) {
    // Both paths go into one arg() call, so a %2 inside the first is not filled with the second.
    EXPECT_EQ(got.out, QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                           .arg(in, out)
                           .arg(want.width)
                           .arg(want.height)
                           .arg(want.matched));
  }
  // Three files are the input, the child's output and the whole-path output; after a failure only
  // the input may remain.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), want.ok() ? 3 : 1) << "no temporary left";
}

INSTANTIATE_TEST_SUITE_P(Jobs, StreamRun,
                         ::testing::Combine(::testing::ValuesIn(inputs()), ::testing::ValuesIn(kOutputs),
                                            ::testing::Values("mask", "change")),
                         [](const auto& info) {
                           // Gives names such as png_cut_to_tiff_mask. Eleven inputs, six outputs
                           // and two commands make 132 tests.
                           return std::string(std::get<0>(info.param).name) + "_to_" +
                                  std::get<1>(info.param).name + "_" + std::get<2>(info.param);
                         });

// A file system of our own inside the temporary folder; skipped where mounting is not allowed.
class FullDisk : public ::testing::Test {
 protected:
  bool mountSmall() {
    small_ = dir_.filePath(QStringLiteral("small"));
    if (!QDir(dir_.path()).mkdir(QStringLiteral("small"))) return false;
    if (::mount("tmpfs", QFile::encodeName(small_).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      return false;
    // Set only once the mount has worked, so TearDown never unmounts something this test did not
    // mount.
    mounted_ = true;
    return true;
  }
  // Runs before the members are destroyed, so the mount is gone when dir_ removes its folder.
  // MNT_DETACH takes it out of the tree at once, even if something still holds it busy.
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(small_).constData(), MNT_DETACH);
  }
  QTemporaryDir dir_;
  QString small_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AnOutputThatDoesNotFitLeavesNoFile) {
  if (!mountSmall()) GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(errno);
  // Noise does not compress: far more than 64 KiB in every format.
  const QString in =
      test::writeFile(dir_, QStringLiteral("in.tif"),
                      test::savedAs(test::photoLikePicture(1500, 1000), {SaveFormats::Tiff, 0, 0}));
  for (const char* format : {"bmp", "png", "jpeg", "tiff"}) {
    SCOPED_TRACE(format);
    // The same name serves every format, which works because each round must leave the folder
    // empty. It has no extension, so --format decides. The input stays outside the small file
    // system.
    const QString out = small_ + QStringLiteral("/out");
    const CliResult got =
        cli({QStringLiteral("change"), QStringLiteral("--find"), QStringLiteral("1,2,3"),
             QStringLiteral("--format"), QLatin1String(format), QStringLiteral("-o"), out, in});
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_TRUE(got.err.contains(QStringLiteral("no space left"))) << got.err.toStdString();
    // Hidden is in the filter so that a leftover temporary whose name begins with a dot is counted
    // too.
    EXPECT_TRUE(QDir(small_).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
  }
}

// Narrow and tall: past the limit of a picture held whole, within TIFF's own.
class StreamRunLarge : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(StreamRunLarge, APicturePastTheWholeLimitStreamsWhereItsFormatsAllow) {
  constexpr qint64 kWidth = 16;
  // The division rounds down, so one more row always passes the limit: were it 100, 100 / 16 + 1 =
  // 7 rows would give 112 pixels.
  constexpr qint64 kHeight = codec::kMaxPixels / kWidth + 1;
  const SaveSettings settings{GetParam(), 0, 0};
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("tall.") + saveFormatExtension(settings.SaveFormat));
  {
    // The block ends the writer and closes the file, so all its bytes are on disk before the child
    // opens it.
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    RowSurvey survey = blackAndWhiteSurvey();
    const auto writer = makeRowWriter(settings, file, kWidth, kHeight, survey, 0);
    ASSERT_NE(writer, nullptr);
    // Black on a slant, so that every band holds black and white and every row differs from the last.
    constexpr int kBand = 4096;
    std::vector<QRgb> rows(std::size_t(kWidth) * kBand);
    for (qint64 y = 0; y < kHeight; y += kBand) {
      // The last band is shorter when kHeight is no multiple of kBand.
      const int count = int(std::min<qint64>(kBand, kHeight - y));
      for (int r = 0; r < count; ++r)
        for (int x = 0; x < kWidth; ++x)
          rows[std::size_t(r * kWidth + x)] = (y + r) % kWidth == x ? 0xFF000000u : 0xFFFFFFFFu;
      ASSERT_TRUE(writer->write(reinterpret_cast<const uchar*>(rows.data()), kWidth * 4, count).ok());
    }
    ASSERT_TRUE(writer->finish().ok());
  }
  // A mask of black: the same pixels, so the same file.
  const QString out = dir.filePath(QStringLiteral("mask.") + saveFormatExtension(settings.SaveFormat));
  const CliResult got = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("black"),
                             QStringLiteral("--stats"), QStringLiteral("-o"), out, in});
  EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
  // The last number is the count of matched pixels: the slant puts exactly one black pixel in each
  // row, so it equals the height.
  EXPECT_EQ(got.out,
            QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(in, out).arg(kWidth).arg(kHeight).arg(kHeight));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two huge files.
  EXPECT_TRUE(test::fileBytes(out) == test::fileBytes(in));
  // Read whole, it is refused.
  const CliResult refused = cli({QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("black"),
                                 QStringLiteral("--format"), QStringLiteral("webp"), QStringLiteral("-o"),
                                 dir.filePath(QStringLiteral("mask.webp")), in});
  // The same input with WebP as its output takes the whole path, and the refusal must name the
  // picture's size.
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("%1 x %2").arg(kWidth).arg(kHeight)))
      << refused.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamRunLarge, ::testing::Values(SaveFormats::Png, SaveFormats::Tiff),
                         [](const auto& info) { return saveFormatExtension(info.param).toStdString(); });

}  // namespace
}  // namespace pelorin::cli
