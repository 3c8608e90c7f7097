// SPDX-License-Identifier: MIT
#include "cli/CliRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/CliMemory.h"
#include "cli/CliMessages.h"
#include "core/Parallel.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"
#include "save/PictureWriter.h"

namespace pelorin::cli {

namespace {

// The path by which two names for one file compare equal, whether it exists yet or not.
QString identity(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
  return (dir.isEmpty() ? info.absolutePath() : dir) + u'/' + info.fileName();
}

qint64 jobCost(const FileJob& job) {
  if (job.skip || !job.refusal.isEmpty()) return 0;
  if (job.input != u"-") return fileCost(job.input);
  QBuffer buffer;
  buffer.setData(job.data);
  return buffer.open(QIODevice::ReadOnly) ? fileCost(buffer) : kUnknownCost;
}

}  // namespace

std::vector<FileJob> planOutputs(const CliOptions& options) {
  auto say = [&options](Msg id) { return text(id, options.language); };
  QSet<QString> inputs;
  for (const QString& input : options.inputs)
    if (input != u"-") inputs.insert(identity(input));
  QSet<QString> outputs;
  std::vector<FileJob> jobs;
  for (const QString& input : options.inputs) {
    FileJob job;
    job.input = input;
    job.output = !options.outFile.isEmpty()
                     ? options.outFile
                     : QDir(options.outDir)
                           .filePath(QFileInfo(input).completeBaseName() + options.suffix + u'.' +
                                     extensionFor(options.save));
    if (options.toStdout()) {
      jobs.push_back(job);
      continue;
    }
    const QString out = identity(job.output);
    if (inputs.contains(out) && !(options.force && !options.outFile.isEmpty()))
      job.refusal = say(Msg::OutputIsInput);
    else if (outputs.contains(out))
      job.refusal = say(Msg::OutputOverlaps).arg(printableName(job.output));
    else if (!options.force && QFileInfo::exists(job.output)) {
      if (options.skipExisting)
        job.skip = true;
      else
        job.refusal = say(Msg::OutputExists).arg(printableName(job.output));
    }
    outputs.insert(out);
    jobs.push_back(job);
  }
  return jobs;
}

FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads) {
  const Language language = options.language;
  FileOutcome outcome;
  outcome.input = job.input;
  outcome.output = job.output;
  outcome.error = job.refusal;
  outcome.skipped = job.skip;
  if (!outcome.ok() || job.skip) return outcome;
  PictureRead loaded;
  if (job.input == u"-") {
    QBuffer buffer;
    buffer.setData(job.data);
    buffer.open(QIODevice::ReadOnly);
    loaded = readPicture(buffer);
  } else {
    loaded = readPicture(job.input);
  }
  if (!loaded.ok()) {
    outcome.error = text(Msg::CannotRead, language).arg(statusText(loaded.status, loaded.detail, language));
    return outcome;
  }
  QImage& picture = loaded.picture;
  if (loaded.incomplete()) outcome.warnings << text(Msg::CutShort, language);
  outcome.width = picture.width();
  outcome.height = picture.height();
  outcome.matched = runMatchPass(options.pass, picture, picture, options.match, options.write, passThreads);
  if (outcome.matched == 0) outcome.warnings << text(Msg::NothingMatched, language);
  if (options.toStdout()) {
    QBuffer buffer(&outcome.encoded);
    buffer.open(QIODevice::WriteOnly);
    if (const codec::Outcome written = writePicture(picture, options.save, buffer); !written.ok()) {
      outcome.encoded.clear();
      outcome.error =
          text(Msg::CannotWrite, language).arg(QStringLiteral("-"), statusText(written, language));
    }
    return outcome;
  }
  if (!options.outDir.isEmpty() && !QDir().mkpath(options.outDir)) {
    outcome.error = text(Msg::CannotMakeFolder, language).arg(printableName(options.outDir));
    return outcome;
  }
  const SaveMode mode = options.force ? SaveMode::Replace : SaveMode::NoReplace;
  if (const codec::Outcome saved = savePictureFile(picture, options.save, job.output, mode); !saved.ok())
    outcome.error =
        text(Msg::CannotWrite, language).arg(printableName(job.output), statusText(saved, language));
  return outcome;
}

RunReport runJobs(const std::vector<FileJob>& jobs, const CliOptions& options, qint64 memoryBudget,
                  const std::function<void(const FileOutcome&)>& onOutcome,
                  const std::function<void(int, int)>& onTick) {
  const int total = int(jobs.size());
  const int cores = coreCount();
  const int workers = std::clamp(options.jobs > 0 ? options.jobs : cores, 1, std::max(1, total));
  // Cores that file-level parallelism leaves idle go to each picture's own work; all of it runs on
  // the one pool, so the working threads never outnumber the cores.
  const int pictureThreads = std::max(1, cores / workers);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<FileOutcome>> finished(jobs.size());
  std::size_t nextTicket = 0;  // the next file a worker takes
  std::size_t nextStart = 0;   // the next file allowed to start: files start in input order
  int running = 0;
  qint64 inUse = 0;
  bool allDone = false;
  // The files run on the pool from this one thread, so that this one can report as they finish.
  std::thread files([&] {
    parallelFor(std::size_t(total), workers, [&](std::size_t) {
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        index = nextTicket++;
      }
      const FileJob& job = jobs[index];
      const qint64 cost = jobCost(job);
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return nextStart == index && admits(inUse, running, cost, memoryBudget); });
        ++nextStart;
        ++running;
        inUse += cost;
      }
      changed.notify_all();
      FileOutcome outcome = processFile(job, options, pictureThreads);
      {
        std::lock_guard lock(mutex);
        --running;
        inUse -= cost;
        finished[index] = std::move(outcome);
      }
      changed.notify_all();
    });
    std::lock_guard lock(mutex);
    allDone = true;
    changed.notify_all();
  });

  // Reports go out in input order: a file that finished early waits for those before it.
  RunReport report;
  std::size_t nextReport = 0;
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait_for(lock, std::chrono::milliseconds(100),
                     [&] { return allDone || (nextReport < finished.size() && finished[nextReport]); });
    while (nextReport < finished.size() && finished[nextReport]) {
      FileOutcome outcome = std::move(*finished[nextReport]);
      finished[nextReport].reset();
      ++nextReport;
      lock.unlock();
      ++report.done;
      if (!outcome.ok()) ++report.failed;
      onOutcome(outcome);
      lock.lock();
    }
    const bool end = allDone && nextReport == finished.size();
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
