// SPDX-License-Identifier: MIT
#include "cli/CliRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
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

// The path by which two names for one file compare equal, whether it exists yet or not. Folders
// are looked up once each: a list of many files names few folders.
class Identities {
 public:
  QString of(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
      const QString canonical = info.canonicalFilePath();
      if (!canonical.isEmpty()) return canonical;
    }
    return folder(info.absolutePath()) + u'/' + info.fileName();
  }

 private:
  QString folder(const QString& absolute) {
    auto found = folders_.constFind(absolute);
    if (found != folders_.constEnd()) return *found;
    QString canonical = QFileInfo(absolute).canonicalFilePath();
    if (canonical.isEmpty()) {
      // Not made yet: the nearest folder that is there, and the rest as written.
      const QString parent = QFileInfo(absolute).path();
      canonical = parent == absolute ? absolute : folder(parent) + u'/' + QFileInfo(absolute).fileName();
    }
    folders_.insert(absolute, canonical);
    return canonical;
  }
  QHash<QString, QString> folders_;
};

qint64 jobCost(const FileJob& job, const CliOptions& options) {
  if (job.skip || !job.refusal.isEmpty()) return 0;
  if (job.input != u"-" && mayStream(job, options)) {
    QFile file;
    // Only a regular file is opened, never in a way that could wait.
    return codec::openRegularFile(job.input, file).ok() ? streamFileCost(file) : kUnknownCost;
  }
  if (job.input != u"-") return fileCost(job.input);
  QBuffer buffer;
  buffer.setData(job.data);
  return buffer.open(QIODevice::ReadOnly) ? fileCost(buffer) : kUnknownCost;
}

}  // namespace

QString outputFor(const QString& input, const CliOptions& options) {
  if (!options.outFile.isEmpty()) return options.outFile;
  const QFileInfo info(input);
  const QString name = info.completeBaseName() + options.suffix + u'.' + extensionFor(options.save);
  QDir dir(options.outDir);
  if (options.keepFolders) {
    const QString folder = QDir::cleanPath(info.path());
    if (folder != u".") return dir.filePath(folder + u'/' + name);
  }
  return dir.filePath(name);
}

bool leavesTheFolder(const QString& input) {
  if (QDir::isAbsolutePath(input)) return true;
  const QString clean = QDir::cleanPath(input);
  return clean == u".." || clean.startsWith(u"../");
}

OutputPlan planOutputs(const CliOptions& options) {
  auto say = [&options](Msg id) { return text(id, options.language); };
  const QStringList& all = options.allInputs.isEmpty() ? options.inputs : options.allInputs;
  const bool sharded = !options.allInputs.isEmpty() && options.shards > 1;
  OutputPlan plan;
  Identities identities;
  QSet<QString> inputs;
  for (const QString& input : all)
    if (input != u"-") inputs.insert(identities.of(input));
  // Every shard plans the whole list, so that each refuses a collision wherever it falls.
  QHash<QString, qsizetype> outputs;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QString& input = all.at(i);
    if (options.keepFolders && leavesTheFolder(input)) {
      plan.errors << say(Msg::KeepFoldersOutside).arg(printableName(input));
      continue;
    }
    FileJob job;
    job.input = input;
    job.output = outputFor(input, options);
    const bool mine = !sharded || i % options.shards == options.shard - 1;
    if (options.toStdout()) {
      if (mine) plan.jobs.push_back(job);
      continue;
    }
    const QString out = identities.of(job.output);
    if (const auto earlier = outputs.constFind(out); earlier != outputs.constEnd()) {
      plan.errors << say(Msg::OutputsCollide)
                         .arg(printableName(all.at(*earlier)), printableName(input),
                              printableName(job.output));
      continue;
    }
    outputs.insert(out, i);
    if (!mine) continue;
    if (inputs.contains(out) && !(options.force && !options.outFile.isEmpty()))
      job.refusal = say(Msg::OutputIsInput);
    else if (!options.force && QFileInfo::exists(job.output)) {
      if (options.skipExisting)
        job.skip = true;
      else
        job.refusal = say(Msg::OutputExists).arg(printableName(job.output));
    }
    plan.jobs.push_back(job);
  }
  if (!plan.errors.isEmpty()) plan.jobs.clear();
  return plan;
}

QString makeOutputFolder(const QString& folder, Language language) {
  const codec::Outcome made = codec::makeFolders(folder);
  return made.ok()
             ? QString()
             : text(Msg::CannotMakeFolder, language).arg(printableName(folder), statusText(made, language));
}

FileOutcome outcomeBeforeReading(const FileJob& job) {
  FileOutcome outcome;
  outcome.input = job.input;
  outcome.output = job.output;
  outcome.error = job.refusal;
  outcome.skipped = job.skip;
  if (!outcome.ok()) outcome.status = codec::Status::Exists;
  return outcome;
}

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
