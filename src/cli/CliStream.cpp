// SPDX-License-Identifier: MIT
#include "cli/CliStream.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <cerrno>
#include <limits>

#include "cli/CliMessages.h"
#include "codec/CodecLimits.h"
#include "codec/FileAccess.h"
#include "load/ReadRows.h"
#include "messages/StatusWords.h"
#include "process/Passes.h"
#include "save/PictureWriter.h"

namespace pelorin::cli {

namespace {

using codec::Outcome;
using codec::Status;

// A stop is reported as a failed write with EINTR. Both targets also return it from start or take
// to make the reader give up early.
const Outcome kStopped{Status::WriteFailed, codec::ErrnoDetail{EINTR}};

// A null stop means the job cannot be stopped. Relaxed order is enough because the flag publishes
// no other data.
bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Runs the pass over the rows in place, at most bandRows at a time (0: all at once), handing each
// part on; returns the pixels found.
template <typename Each>
qint64 passRows(const CliOptions& options, uchar* rows, qsizetype stride, int count, qint64 width,
                int bandRows, int threads, Each each) {
  qint64 found = 0;
  // With 10 rows and bandRows 4 the parts are 4, 4 and 2 rows; with bandRows 0 the step is all 10.
  // When count is 0 the step may be 0 too, but the loop body is then not entered.
  const int step = bandRows > 0 ? bandRows : count;
  for (int y = 0; y < count; y += step) {
    const int n = qMin(step, count - y);
    uchar* part = rows + y * stride;
    // The image wraps the caller's memory without copying, so the pass's result lands in the rows
    // that each receives next. The memory has to outlive the band.
    QImage band(part, int(width), n, stride, QImage::Format_RGB32);
    found += runMatchPass(options.pass, band, band, options.match, options.write, threads);
    // Rows after the break are neither passed nor counted, so a caller that needs the full count
    // must return true throughout.
    if (!each(part, n)) break;
  }
  return found;
}

// The limit is 2147483647 / 4 = 536870911 pixels: at 4 bytes a pixel, a row's byte count still
// fits an int, and so does the width that passRows casts.
Outcome tooWide(qint64 width, qint64 height) {
  return {Status::RowTooLarge, codec::LimitDetail{.of = codec::LimitDetail::Of::RowPixels,
                                                  .value = std::numeric_limits<int>::max() / 4,
                                                  .width = width,
                                                  .height = height}};
}

// The pass's result looked at for what the writer must know, until that is decided.
class SurveyTarget : public codec::RowTarget {
 public:
  SurveyTarget(const CliOptions& options, int threads, const std::atomic<bool>* stop, int bandRows)
      : options_(options), threads_(threads), stop_(stop), bandRows_(bandRows) {}
  Outcome start(qint64 width, qint64 height) override {
    if (width > std::numeric_limits<int>::max() / 4) return tooWide(width, height);
    width_ = width;
    surveyor_ = std::make_unique<RowSurveyor>(options_.save, width, height);
    // Some settings may be decided by the size alone; the reader is then refused before it
    // delivers a row.
    return settled();
  }
  Outcome take(uchar* rows, qsizetype stride, int count) override {
    if (stopped(stop_)) return kStopped;
    // The count of matches is dropped here, since StreamTarget passes the same rows again and
    // counts them then.
    passRows(options_, rows, stride, count, width_, bandRows_, threads_, [&](const uchar* part, int n) {
      surveyor_->take(part, stride, n);
      return !surveyor_->decided();
    });
    return settled();
  }
  // The reading was stopped here, its answer found.
  bool decided = false;
  RowSurvey survey() const { return surveyor_ ? surveyor_->survey() : RowSurvey{}; }

 private:
  // Ends the reading by a refusal once the surveyor has its answer. The flag is set first, because
  // the returned status alone looks like a damaged picture; streamFile must check decided before
  // it believes a failed read.
  Outcome settled() {
    if (!surveyor_->decided()) return {};
    decided = true;
    return {Status::Corrupt};  // any refusal stops the reader
  }
  const CliOptions& options_;
  int threads_;
  const std::atomic<bool>* stop_;
  int bandRows_;
  qint64 width_ = 0;
  std::unique_ptr<RowSurveyor> surveyor_;
};

// The pass in bands, written as they come. A failure to write does not stop the reading, so that
// a file that cannot be read is told as such, as when it is read whole.
class StreamTarget : public codec::RowTarget {
 public:
  StreamTarget(const FileJob& job, const CliOptions& options, int threads, const std::atomic<bool>* stop,
               const detail::StreamHooks& hooks, const RowSurvey& survey)
      : job_(job),
        options_(options),
        threads_(threads),
        stop_(stop),
        hooks_(hooks),
        survey_(survey),
        file_(job.output, options.force ? SaveMode::Replace : SaveMode::NoReplace, stop) {}

  // Prepares folder, file and writer, in that order, as each needs the one before. Failures of
  // these three are stored and answered with success, which leaves writer_ null and lets the
  // reading go on; only a row too wide or a stop refuses the reader.
  Outcome start(qint64 width, qint64 height) override {
    if (width > std::numeric_limits<int>::max() / 4) return tooWide(width, height);
    width_ = width;
    height_ = height;
    if (stopped(stop_)) return kStopped;
    if (!options_.outDir.isEmpty()) {
      folderError = makeOutputFolder(QFileInfo(job_.output).path(), options_.language);
      if (!folderError.isEmpty()) return {};
    }
    if (Outcome opened = file_.open(); !opened.ok()) {
      writeFailure = opened;
      return {};
    }
    writer_ = hooks_.makeWriter
                  ? hooks_.makeWriter(options_.save, file_.device(), width, height, survey_, threads_)
                  : makeRowWriter(options_.save, file_.device(), width, height, survey_, threads_);
    if (!writer_) fail({Status::WriteFailed});
    return {};
  }

  Outcome take(uchar* rows, qsizetype stride, int count) override {
    if (stopped(stop_)) return kStopped;
    // Once nothing can be written, the rest is only read, to tell whether it can be.
    if (!writer_) return {};
    matched += passRows(options_, rows, stride, count, width_, hooks_.bandRows, threads_,
                        [&](const uchar* part, int n) {
                          // An earlier band of this same call may have failed and reset the
                          // writer, so it is tested for each band.
                          if (writer_) {
                            if (Outcome written = writer_->write(part, stride, n); !written.ok())
                              fail(written);
                          }
                          return true;
                        });
    return {};
  }

  // After the last row: the file finished and given its name.
  Outcome finish() {
    // Without a writer the answer is the stored failure. A folder that could not be made leaves
    // writeFailure untouched, so the caller has to look at folderError before calling this.
    if (!writer_) return writeFailure;
    const Outcome written = writer_->finish();
    // The writer works on the file's device, so it goes before the file is finished.
    writer_.reset();
    return file_.finish(written);
  }

  qint64 width() const { return width_; }
  qint64 height() const { return height_; }
  qint64 matched = 0;
  QString folderError;
  // Holds the first failure only: whatever sets it leaves writer_ null, and nothing is opened or
  // written after that.
  Outcome writeFailure;

 private:
  void fail(const Outcome& failure) {
    // Released before its device is closed. An ok outcome must not reach finish from here, as that
    // would keep a broken file, hence the replacement by WriteFailed.
    writer_.reset();
    // The file goes at once, with the system's reason where it has one.
    writeFailure = file_.finish(failure.ok() ? Outcome{Status::WriteFailed} : failure);
  }
  const FileJob& job_;
  const CliOptions& options_;
  int threads_;
  const std::atomic<bool>* stop_;
  const detail::StreamHooks& hooks_;
  RowSurvey survey_;
  PictureFileSave file_;
  // Declared after file_ so that it is destroyed first, while the device it was given still
  // exists.
  std::unique_ptr<codec::RowWriter> writer_;
  qint64 width_ = 0;
  qint64 height_ = 0;
};

FileOutcome readRefused(FileOutcome outcome, const Outcome& read, Language language) {
  outcome.status = read.status;
  outcome.error = text(Msg::CannotRead, language).arg(statusText(read, language));
  return outcome;
}

FileOutcome writeRefused(FileOutcome outcome, const Outcome& written, const QString& output,
                         Language language) {
  outcome.status = written.status;
  outcome.error = text(Msg::CannotWrite, language).arg(printableName(output), statusText(written, language));
  return outcome;
}

}  // namespace

bool mayStream(const FileJob& job, const CliOptions& options, const detail::StreamHooks& hooks) {
  // Bands are passed as RGB32, which carries no alpha, so jobs that need transparency in the
  // output are declined, as are label commands.
  if (hooks.whole || options.labels.command != LabelCommand::None || job.input == u"-" ||
      options.toStdout() || options.writeTransparent)
    return false;
  // Alpha is kept only where the output holds it.
  if (options.keepAlpha && options.save.SaveFormat != SaveFormats::Bmp &&
      options.save.SaveFormat != SaveFormats::Jpeg)
    return false;
  return hooks.makeWriter || writesInRows(options.save);
}

std::optional<FileOutcome> streamFile(const FileJob& job, const CliOptions& options, int passThreads,
                                      const std::atomic<bool>* stop, const detail::StreamHooks& hooks) {
  const Language language = options.language;
  QFile file;
  // An empty file is also left to the whole read.
  if (!codec::openRegularFile(job.input, file).ok() || file.size() == 0) return std::nullopt;
  const codec::PictureFormat format = sniffPictureDevice(file);
  // A picture read whole gains nothing from being written in bands, and its pass costs more so.
  if (!readsInRows(format)) return std::nullopt;
  const codec::RowLimits limits = rowLimitsFor(format);
  FileOutcome outcome = outcomeBeforeReading(job);

  // A mask's colours are known beforehand, so it needs no survey. Only a change may need the file
  // read twice.
  RowSurvey survey = blackAndWhiteSurvey();
  if (options.pass == PassKind::Change) {
    // A surveyor for a single pixel, given no rows, shows whether these settings need a survey at
    // all; if it is decided already, the first reading is saved.
    if (RowSurveyor(options.save, 1, 1).decided()) {
      survey = {};
    } else {
      SurveyTarget surveying(options, passThreads, stop, hooks.bandRows);
      const RowsRead read = readPictureRows(file, surveying, limits);
      // The stop is tested first, since it too comes back as a failed read and would otherwise be
      // told as an unreadable file.
      if (stopped(stop)) return writeRefused(outcome, kStopped, job.output, language);
      if (!surveying.decided && !read.outcome.ok()) return readRefused(outcome, read.outcome, language);
      survey = surveying.survey();
    }
  }

  StreamTarget target(job, options, passThreads, stop, hooks, survey);
  // The same open file is read from its beginning again if it was surveyed, this time to be
  // written.
  const RowsRead read = readPictureRows(file, target, limits);
  if (read.outcome.ok()) {
    outcome.width = target.width();
    outcome.height = target.height();
  }
  if (stopped(stop)) return writeRefused(outcome, kStopped, job.output, language);
  // Comes before the folder and write errors, so a file that fails both ways is reported as
  // unreadable.
  if (!read.outcome.ok()) return readRefused(outcome, read.outcome, language);
  // A picture cut short still counts as read: it is saved, with a warning.
  if (read.outcome.incomplete()) outcome.warnings << text(Msg::CutShort, language);
  if (read.severalFrames) outcome.warnings << text(Msg::FirstFrameOnly, language);
  outcome.matched = target.matched;
  // JPEG compression shifts colours slightly, so an exact match (tolerance 0) can miss a colour
  // that looks right; that case has its own message.
  if (outcome.matched == 0)
    outcome.warnings << text(format == codec::PictureFormat::Jpeg && options.match.tolerance == 0
                                 ? Msg::NothingMatchedJpeg
                                 : Msg::NothingMatched,
                             language);
  // The folder's error is already a full sentence, so it is used as it stands and not wrapped by
  // writeRefused.
  if (!target.folderError.isEmpty()) {
    outcome.error = target.folderError;
    outcome.status = Status::WriteFailed;
    return outcome;
  }
  // The output gets its name only here, after the whole input has been read without a refusal or a
  // stop.
  if (const Outcome saved = target.finish(); !saved.ok())
    return writeRefused(outcome, saved, job.output, language);
  return outcome;
}

}  // namespace pelorin::cli
