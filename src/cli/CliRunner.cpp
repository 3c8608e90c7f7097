// SPDX-License-Identifier: MIT
#include "cli/CliRunner.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/CliAlpha.h"
#include "cli/CliMemory.h"
#include "cli/CliMessages.h"
#include "cli/CliStream.h"
#include "codec/FileAccess.h"
#include "core/Parallel.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"
#include "save/PictureWriter.h"

namespace pelorin::cli {

namespace {

qint64 jobCost(const FileJob& job, const CliOptions& options) {
  if (job.skip || !job.refusal.isEmpty()) return 0;
  if (job.input != u"-" && mayStream(job, options)) {
    QFile file;
    // Only a regular file is opened, never in a way that could wait.
    return codec::openRegularFile(job.input, file).ok()
               ? streamFileCost(file, options.save, options.pass == PassKind::Mask)
               : kUnknownCost;
  }
  if (job.input != u"-") return fileCost(job.input);
  QBuffer buffer;
  buffer.setData(job.data);
  return buffer.open(QIODevice::ReadOnly) ? fileCost(buffer) : kUnknownCost;
}

}  // namespace

FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads,
                        const std::atomic<bool>* stop) {
  return detail::processFile(job, options, passThreads, stop, {});
}

FileOutcome detail::processFile(const FileJob& job, const CliOptions& options, int passThreads,
                                const std::atomic<bool>* stop, const StreamHooks& hooks) {
  if (options.labels.command != LabelCommand::None) return processLabelFile(job, options, passThreads, stop);
  const Language language = options.language;
  FileOutcome outcome = outcomeBeforeReading(job);
  if (!outcome.ok() || job.skip) return outcome;
  if (job.input == u"-" && job.data.isEmpty()) {
    outcome.status = codec::Status::EmptyFile;
    outcome.error = text(Msg::StdinEmpty, language);
    return outcome;
  }
  if (mayStream(job, options, hooks)) {
    if (std::optional<FileOutcome> streamed = streamFile(job, options, passThreads, stop, hooks))
      return *streamed;
  }
  PictureRead loaded;
  // A picture's own alpha goes only where the output can hold it.
  const bool keepAlpha = options.keepAlpha && options.save.SaveFormat != SaveFormats::Bmp &&
                         options.save.SaveFormat != SaveFormats::Jpeg;
  if (job.input == u"-") {
    QBuffer buffer;
    buffer.setData(job.data);
    buffer.open(QIODevice::ReadOnly);
    loaded = readPicture(buffer, keepAlpha);
  } else {
    loaded = readPicture(job.input, keepAlpha);
  }
  if (!loaded.outcome.ok()) {
    outcome.status = loaded.outcome.status;
    outcome.error = text(Msg::CannotRead, language).arg(statusText(loaded.outcome, language));
    return outcome;
  }
  QImage& picture = loaded.picture;
  if (loaded.outcome.incomplete()) outcome.warnings << text(Msg::CutShort, language);
  if (loaded.severalFrames) outcome.warnings << text(Msg::FirstFrameOnly, language);
  outcome.width = picture.width();
  outcome.height = picture.height();
  if (needsAlphaPass(options, picture)) {
    outcome.matched = runAlphaPass(options, picture, passThreads);
    if (outcome.matched < 0) {
      outcome.status = codec::Status::NoMemory;
      outcome.error =
          text(Msg::CannotRead, language).arg(statusText(codec::Outcome(codec::Status::NoMemory), language));
      return outcome;
    }
  } else {
    outcome.matched = runMatchPass(options.pass, picture, picture, options.match, options.write, passThreads);
  }
  if (outcome.matched == 0)
    outcome.warnings << text(loaded.format == codec::PictureFormat::Jpeg && options.match.tolerance == 0
                                 ? Msg::NothingMatchedJpeg
                                 : Msg::NothingMatched,
                             language);
  if (options.toStdout()) {
    QBuffer buffer(&outcome.encoded);
    buffer.open(QIODevice::WriteOnly);
    if (const codec::Outcome written = writePicture(picture, options.save, buffer); !written.ok()) {
      outcome.encoded.clear();
      outcome.status = written.status;
      outcome.error =
          text(Msg::CannotWrite, language).arg(QStringLiteral("-"), statusText(written, language));
    }
    return outcome;
  }
  if (const QString folder = QFileInfo(job.output).path();
      !options.outDir.isEmpty() && !(outcome.error = makeOutputFolder(folder, language)).isEmpty()) {
    outcome.status = codec::Status::WriteFailed;
    return outcome;
  }
  const SaveMode mode = options.force ? SaveMode::Replace : SaveMode::NoReplace;
  if (const codec::Outcome saved = savePictureFile(picture, options.save, job.output, mode, stop);
      !saved.ok()) {
    outcome.status = saved.status;
    outcome.error =
        text(Msg::CannotWrite, language).arg(printableName(job.output), statusText(saved, language));
  }
  return outcome;
}

namespace {

// What the file thread and the reporting thread share. Held by both, since after a signal the
// reporting thread returns while files are still running, until the process ends.
struct RunState {
  explicit RunState(std::size_t files) : finished(files), committed(files), started(files) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<FileOutcome>> finished;
  std::vector<std::atomic<bool>> committed;  // the output took its name
  std::vector<char> started;
  std::size_t nextTicket = 0;  // the next file a worker takes
  std::size_t nextStart = 0;   // the next file allowed to start: files start in input order
  int running = 0;
  qint64 inUse = 0;
  bool allDone = false;
  bool stopping = false;
};

}  // namespace

RunReport runJobs(const std::vector<FileJob>& jobs, const CliOptions& options, qint64 memoryBudget,
                  const std::function<void(const FileOutcome&)>& onOutcome,
                  const std::function<void(int, int)>& onTick, const std::atomic<int>* stop) {
  const int total = int(jobs.size());
  const int cores = coreCount();
  const int workers = std::clamp(options.jobs > 0 ? options.jobs : cores, 1, std::max(1, total));
  // Cores that file-level parallelism leaves idle go to each picture's own work; all of it runs on
  // the one pool, so the working threads never outnumber the cores.
  const int pictureThreads = std::max(1, cores / workers);

  const auto state = std::make_shared<RunState>(jobs.size());
  // The files run on the pool from this one thread, so that this one can report as they finish.
  std::thread files([state, &jobs, &options, total, workers, pictureThreads, memoryBudget] {
    RunState& s = *state;
    parallelFor(std::size_t(total), workers, [&](std::size_t) {
      std::size_t index;
      {
        std::lock_guard lock(s.mutex);
        index = s.nextTicket++;
      }
      const FileJob& job = jobs[index];
      const qint64 cost = jobCost(job, options);
      {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] {
          return s.stopping || (s.nextStart == index && admits(s.inUse, s.running, cost, memoryBudget));
        });
        if (s.stopping) return;
        ++s.nextStart;
        ++s.running;
        s.inUse += cost;
        s.started[index] = 1;
      }
      s.changed.notify_all();
      codec::noteCommitsIn(&s.committed[index]);
      FileOutcome outcome = processFile(job, options, pictureThreads);
      codec::noteCommitsIn(nullptr);
      {
        std::lock_guard lock(s.mutex);
        --s.running;
        s.inUse -= cost;
        s.finished[index] = std::move(outcome);
      }
      s.changed.notify_all();
    });
    std::lock_guard lock(s.mutex);
    s.allDone = true;
    s.changed.notify_all();
  });

  // Reports go out in input order: a file that finished early waits for those before it.
  RunState& s = *state;
  RunReport report;
  std::size_t nextReport = 0;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
      return s.allDone || (nextReport < s.finished.size() && s.finished[nextReport]);
    });
    const int signal = stop ? stop->load() : 0;
    if (signal != 0 && !s.allDone) {
      // No file starts now, and none of those running takes its name: what is reported is all
      // there will be.
      s.stopping = true;
      lock.unlock();
      s.changed.notify_all();
      codec::stopCommits();
      codec::removeTemporaries();
      lock.lock();
      for (std::size_t i = nextReport; i < s.finished.size(); ++i) {
        if (s.finished[i]) {
          FileOutcome outcome = std::move(*s.finished[i]);
          s.finished[i].reset();
          lock.unlock();
          ++report.done;
          if (!outcome.ok()) ++report.failed;
          onOutcome(outcome);
          lock.lock();
        } else if (s.committed[i]) {
          ++report.done;  // written just before the stop, but not yet reported
        } else {
          ++report.notDone;
        }
      }
      report.stoppedBy = signal;
      lock.unlock();
      files.detach();
      return report;
    }
    while (nextReport < s.finished.size() && s.finished[nextReport]) {
      FileOutcome outcome = std::move(*s.finished[nextReport]);
      s.finished[nextReport].reset();
      ++nextReport;
      lock.unlock();
      ++report.done;
      if (!outcome.ok()) ++report.failed;
      onOutcome(outcome);
      lock.lock();
    }
    const bool end = s.allDone && nextReport == s.finished.size();
    lock.unlock();
    onTick(report.done, total);
    lock.lock();
    if (end) break;
  }
  lock.unlock();
  files.join();
  return report;
}

}  // namespace pelorin::cli
