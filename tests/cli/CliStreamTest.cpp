// SPDX-License-Identifier: MIT
// Jobs run in bands against the same jobs read whole: the same file, the same outcome.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "cli/CliStream.h"
#include "codec/PngRows.h"
#include "fixtures/TestPictures.h"
#include "load/ReadPicture.h"
#include "load/ReadRows.h"
#include "save/PictureWriter.h"
#include "support/BandFixtures.h"
#include "support/LoadFixtures.h"

namespace pelorin::cli {
namespace {

using codec::Outcome;
using codec::Status;

// What the band writers made for a job saw.
struct WriterLog {
  // Counts calls of makeWriter, so 0 after a successful job shows that it never went in bands.
  int made = 0;
  int failAtBand = 0;  // write() of this band (from 1) fails with NoSpace; 0: none fails
  std::vector<RowSurvey> surveys;
};

// Gathers the rows and writes them whole at the end: the bytes of the whole path by its making, so
// that what is tested is the job around the writer.
class GatheringWriter : public codec::RowWriter {
 public:
  // Holds device and log by reference, so both must outlive the writer. The full picture is
  // allocated here, before the first row arrives.
  GatheringWriter(const SaveSettings& settings, QIODevice& device, qint64 width, qint64 height,
                  WriterLog& log)
      : settings_(settings),
        device_(device),
        picture_(int(width), int(height), QImage::Format_RGB32),
        log_(log) {}
  // Takes rows of four bytes a pixel, stride bytes apart, and appends them below those already
  // held. Nothing reaches the device yet.
  Outcome write(const uchar* rows, qsizetype stride, int count) override {
    EXPECT_LE(next_ + count, picture_.height());
    // EXPECT only records the failure and goes on, so this return is what keeps the copy below
    // from running past the picture.
    if (next_ + count > picture_.height()) return {Status::WriteFailed};
    for (int i = 0; i < count; ++i)
      std::memcpy(picture_.scanLine(next_ + i), rows + i * stride, std::size_t(picture_.width()) * 4);
    next_ += count;
    // Bands are counted from 1, so failAtBand 0 never matches. With 3, two writes succeed and the
    // third fails after its rows have been stored.
    if (++bands_ == log_.failAtBand) return {Status::NoSpace};
    return {};
  }
  // The only place that touches the device. Every row must have come by now, since rows never
  // written would hold undefined pixels.
  Outcome finish() override {
    EXPECT_EQ(next_, picture_.height());
    return writePicture(picture_, settings_, device_);
  }

 private:
  SaveSettings settings_;
  QIODevice& device_;
  QImage picture_;
  WriterLog& log_;
  int next_ = 0;
  int bands_ = 0;
};

// The hook keeps a reference to log, so the log must live until processFile has returned.
detail::StreamHooks gathering(WriterLog& log, int bandRows) {
  detail::StreamHooks hooks;
  hooks.bandRows = bandRows;
  hooks.makeWriter = [&log](const SaveSettings& settings, QIODevice& device, qint64 width, qint64 height,
                            const RowSurvey& survey, int) {
    ++log.made;
    // Kept as told when the writer is made, before any row is handed over, so a test can hold it
    // against the finished file.
    log.surveys.push_back(survey);
    return std::make_unique<GatheringWriter>(settings, device, width, height, log);
  };
  return hooks;
}

// A flat picture with the mask's red, and a band of grey rows below it.
QImage sourcePicture() {
  QImage picture = test::flatPicture(53, 41);
  // Rows 30 to 40 become a grey ramp. The widest column gives 52 * 4 = 208, so no value leaves the
  // range 0 to 255.
  for (int y = 30; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
  return picture;
}

struct Input {
  const char* name;
  QByteArray bytes;
};

// Complete pictures stand beside cut ones and a file that is no picture at all, so agreement is
// checked for failures and warnings as well as for successes.
std::vector<Input> inputs() {
  const QImage picture = sourcePicture();
  const QByteArray png = test::savedAs(picture, {SaveFormats::Png, 0, 0});
  const QByteArray jpeg = test::savedAs(picture, {SaveFormats::Jpeg, 95, 0});
  const QByteArray grey = test::savedAs(test::maskPicture(40, 24), {SaveFormats::Png, 0, 0});
  return {{"png", png},
          {"png_grey", grey},
          {"bmp", test::savedAs(picture, {SaveFormats::Bmp, 0, 0})},
          {"jpeg", jpeg},
          {"tiff", test::savedAs(picture, {SaveFormats::Tiff, 0, 0})},
          {"webp", test::savedAs(picture, {SaveFormats::Webp, 0, 0})},
          {"gif", test::tinyGif()},
          {"png_cut", png.left(png.size() / 2)},
          {"jpeg_cut", jpeg.left(jpeg.size() * 2 / 3)},
          {"not_picture", QByteArray("words, not a picture")}};
}

struct Output {
  const char* name;
  SaveSettings settings;
};

const Output kOutputs[] = {{"bmp", {SaveFormats::Bmp, 0, 0}},
                           {"png", {SaveFormats::Png, 0, 0}},
                           {"png_fast", {SaveFormats::Png, 1, 0}},
                           {"jpeg", {SaveFormats::Jpeg, 80, 0}},
                           {"tiff", {SaveFormats::Tiff, 0, 0}}};

FileJob jobOf(const QString& input, const QString& output) {
  FileJob job;
  job.input = input;
  job.output = output;
  return job;
}

// Looks for one colour, the mask's red. The write colour is set for both passes, so the same
// options serve Mask and Change. The output must be the path given to jobOf as well.
CliOptions optionsFor(PassKind pass, const SaveSettings& settings, const QString& output) {
  CliOptions options;
  options.pass = pass;
  options.match.colours[0] = packRgb(200, 40, 40);
  options.match.count = 1;
  options.write = packRgb(0, 0, 255);
  options.save = settings;
  options.outFile = output;
  return options;
}

// The outcome with the output's name taken out of its words, for two outputs to compare.
FileOutcome named(FileOutcome outcome, const QString& output) {
  outcome.error.replace(output, QStringLiteral("OUT"));
  outcome.output.clear();
  return outcome;
}

// Error, status, warnings and match count must agree on every outcome; the size is compared only
// when the reference succeeded.
void expectSame(const FileOutcome& got, const FileOutcome& want) {
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.warnings, want.warnings);
  EXPECT_EQ(got.matched, want.matched);
  if (want.ok()) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
  }
}

// Gathering puts GatheringWriter behind the job and fills the log; Own lets processFile make the
// program's writer, so the real band writers are checked too.
enum class Writer { Gathering, Own };

class StreamJob : public testing::TestWithParam<std::tuple<Input, Output, PassKind, int, Writer>> {
 protected:
  // A new folder for each test, on which the file counts rely.
  QTemporaryDir dir_;
};

// Runs the same job twice, first whole for the reference and then in bands, and compares outcome
// and bytes. For a successful job with the gathering writer it goes on to check whether bands were
// used and what the writer was told about the rows.
TEST_P(StreamJob, GivesTheFileAndOutcomeOfTheWholePath) {
  const auto& [input, output, pass, bandRows, writer] = GetParam();
  // Settings that cannot be written in rows have no band writer of their own to try.
  if (writer == Writer::Own && !writesInRows(output.settings)) GTEST_SKIP() << "written whole";
  const QString in = test::writeFile(dir_, QStringLiteral("in"), input.bytes);
  const QString wholeOut = dir_.filePath(QStringLiteral("whole.out"));
  const QString bandsOut = dir_.filePath(QStringLiteral("bands.out"));
  detail::StreamHooks whole;
  // Makes the first run the reference by keeping it off the bands.
  whole.whole = true;
  const FileOutcome want = detail::processFile(
      jobOf(in, wholeOut), optionsFor(pass, output.settings, wholeOut), 2, nullptr, whole);
  WriterLog log;
  detail::StreamHooks hooks = gathering(log, bandRows);
  // Clears only the maker; the band size set by gathering() stays in force.
  if (writer == Writer::Own) hooks.makeWriter = nullptr;
  const FileOutcome got = detail::processFile(jobOf(in, bandsOut),
                                              optionsFor(pass, output.settings, bandsOut), 2, nullptr, hooks);
  // The two outputs have different names, which may appear in the error text, so both outcomes go
  // through named() first.
  expectSame(named(got, bandsOut), named(want, wholeOut));
  EXPECT_EQ(test::fileBytes(bandsOut), test::fileBytes(wholeOut));
  EXPECT_EQ(QFileInfo::exists(bandsOut), want.ok());
  // Three files are the input and the two outputs. After a failure only the input may be left.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), want.ok() ? 3 : 1) << "no temporary left";

  // Only a format with a band reader streams.
  QFile file(in);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const bool streams = readsInRows(sniffPictureDevice(file));
  // The program's own writer leaves the log empty, and after a failure the number of writers made
  // is not checked.
  if (!want.ok() || writer == Writer::Own) return;
  EXPECT_EQ(log.made, streams ? 1 : 0);
  if (log.made != 1) return;
  const RowSurvey told = log.surveys.front();
  // The whole-path file serves as the measure, its bytes having just been compared with those of
  // the band output.
  const PictureRead back = readPicture(wholeOut);
  ASSERT_TRUE(back.outcome.ok());
  const RowSurvey seen = test::surveyOf(back.picture);
  // A mask has only two colours whatever the input, so its survey is the fixed one and needs no
  // look at the pixels.
  if (pass == PassKind::Mask) {
    EXPECT_EQ(told, blackAndWhiteSurvey());
  } else if (output.settings.SaveFormat == SaveFormats::Jpeg) {
    // JPEG is lossy, so pixels read back can differ from those surveyed; only greyness is
    // compared.
    EXPECT_EQ(told.grey, seen.grey);
  } else if (output.settings.SaveFormat == SaveFormats::Tiff) {
    EXPECT_EQ(told.blackAndWhite, seen.blackAndWhite);
  } else if (output.settings.SaveFormat == SaveFormats::Png) {
    EXPECT_EQ(told.pngLayout, seen.pngLayout);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, StreamJob,
                         testing::Combine(testing::ValuesIn(inputs()), testing::ValuesIn(kOutputs),
                                          testing::Values(PassKind::Mask, PassKind::Change),
                                          testing::Values(1, 3, 7, 0),
                                          testing::Values(Writer::Gathering, Writer::Own)),
                         [](const auto& info) {
                           // Gives names such as png_to_bmp_mask_rows_3_own. The band size is part
                           // of the name because the names must be unique.
                           return std::string(std::get<0>(info.param).name) + "_to_" +
                                  std::get<1>(info.param).name +
                                  (std::get<2>(info.param) == PassKind::Mask ? "_mask" : "_change") +
                                  "_rows_" + std::to_string(std::get<3>(info.param)) +
                                  (std::get<4>(info.param) == Writer::Own ? "_own" : "");
                         });

// Fails the third band of a 41-row picture taken 4 rows at a time, so rows are written before the
// failure and others are still to come. The first round has no output file beforehand, the second
// has one that must survive.
TEST(StreamJobFailure, AWriterThatFailsMidwayLeavesNoFileAndSaysWhy) {
  QTemporaryDir dir;
  const QString in = test::writeFile(dir, QStringLiteral("in.png"),
                                     test::savedAs(sourcePicture(), {SaveFormats::Png, 0, 0}));
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    if (existing) {
      // Opening for writing creates the file, and the temporary QFile closes it at the end of the
      // statement.
      ASSERT_TRUE(QFile(out).open(QIODevice::WriteOnly));
    }
    const QByteArray before = test::fileBytes(out);
    WriterLog log;
    log.failAtBand = 3;
    CliOptions options = optionsFor(PassKind::Mask, {SaveFormats::Bmp, 0, 0}, out);
    // Lets the round with an existing file get as far as the writer, and not stop at the taken
    // name.
    options.force = true;
    const FileOutcome outcome = detail::processFile(jobOf(in, out), options, 1, nullptr, gathering(log, 4));
    EXPECT_EQ(outcome.status, Status::NoSpace);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(QFileInfo::exists(out), existing);
    EXPECT_EQ(test::fileBytes(out), before);
    // The input alone, or the input and the file that was there before; a third would be a
    // leftover temporary.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), existing ? 2 : 1) << "no temporary left";
  }
}

// Sets up two faults at once, a cut input and a taken output name, and requires the band path to
// report the same one as the whole path.
TEST(StreamJobFailure, AFileThatCannotBeReadIsToldSoEvenWhereTheOutputCannotBeWritten) {
  QTemporaryDir dir;
  const QByteArray png = test::savedAs(test::photoLikePicture(64, 64), {SaveFormats::Png, 0, 0});
  const QString in = test::writeFile(dir, QStringLiteral("cut.png"), png.left(png.size() / 2));
  const QString out = test::writeFile(dir, QStringLiteral("taken.bmp"), QByteArray("already here"));
  WriterLog log;
  // Without --force the name is taken: the whole path never gets that far.
  const FileOutcome outcome =
      detail::processFile(jobOf(in, out), optionsFor(PassKind::Mask, {SaveFormats::Bmp, 0, 0}, out), 1,
                          nullptr, gathering(log, 0));
  detail::StreamHooks whole;
  whole.whole = true;
  const FileOutcome want = detail::processFile(
      jobOf(in, out), optionsFor(PassKind::Mask, {SaveFormats::Bmp, 0, 0}, out), 1, nullptr, whole);
  // Guards the reference: if the whole path itself reported the taken name, agreement with it
  // would not show that the read error comes first.
  EXPECT_NE(want.status, Status::Exists);
  expectSame(outcome, want);
  EXPECT_EQ(test::fileBytes(out), QByteArray("already here"));
}

TEST(StreamJobFailure, AStoppedJobLeavesNoFile) {
  QTemporaryDir dir;
  const QString in = test::writeFile(dir, QStringLiteral("in.png"),
                                     test::savedAs(sourcePicture(), {SaveFormats::Png, 0, 0}));
  const QString out = dir.filePath(QStringLiteral("out.bmp"));
  // Already set before the job starts, so the result does not depend on timing.
  const std::atomic<bool> stop{true};
  WriterLog log;
  const FileOutcome outcome = detail::processFile(
      jobOf(in, out), optionsFor(PassKind::Mask, {SaveFormats::Bmp, 0, 0}, out), 1, &stop, gathering(log, 0));
  // A stopped job has no status of its own here: it reports WriteFailed.
  EXPECT_EQ(outcome.status, Status::WriteFailed);
  EXPECT_FALSE(QFileInfo::exists(out));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace pelorin::cli
