#include "cli/CliRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

}  // namespace

std::vector<FileJob> planOutputs(const CliOptions& options) {
  QSet<QString> inputs;
  for (const QString& input : options.inputs) inputs.insert(identity(input));
  QSet<QString> outputs;
  std::vector<FileJob> jobs;
  for (const QString& input : options.inputs) {
    FileJob job;
    job.input = input;
    job.output = !options.outFile.isEmpty()
                     ? options.outFile
                     : QDir(options.outDir)
                           .filePath(QFileInfo(input).completeBaseName() + u'.' + extensionFor(options.save));
    const QString out = identity(job.output);
    if (inputs.contains(out) && !(options.force && !options.outFile.isEmpty()))
      job.refusal = QStringLiteral(
          "出力先が入力ファイルと同じです (入力を置き換えるには -o でその名前を指定し --force "
          "を付けてください)");
    else if (outputs.contains(out))
      job.refusal = QStringLiteral("出力先 %1 はほかの入力と重なります").arg(job.output);
    else if (!options.force && QFileInfo::exists(job.output))
      job.refusal =
          QStringLiteral("出力ファイル %1 はすでにあります (置き換えるには --force)").arg(job.output);
    outputs.insert(out);
    jobs.push_back(job);
  }
  return jobs;
}

FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads) {
  FileOutcome outcome{job.input, job.output, job.refusal, {}};
  if (!outcome.ok()) return outcome;
  PictureRead loaded = readPicture(job.input);
  if (!loaded.ok()) {
    outcome.error = QStringLiteral("読み込めません: %1")
                        .arg(statusText(loaded.status, loaded.detail, Language::Japanese));
    return outcome;
  }
  QImage& picture = loaded.picture;
  if (loaded.incomplete())
    outcome.warning = QStringLiteral("ファイルが途中で切れています。読めた部分だけを処理しました");
  runPass(options.pass, picture, picture, options.find, options.write, passThreads);
  if (!options.outDir.isEmpty()) QDir().mkpath(options.outDir);
  if (const codec::Outcome saved = savePictureFile(picture, options.save, job.output,
                                                   options.force ? SaveMode::Replace : SaveMode::NoReplace);
      !saved.ok())
    outcome.error =
        QStringLiteral("%1 に書き込めません: %2").arg(job.output, statusText(saved, Language::Japanese));
  return outcome;
}

RunReport runJobs(const std::vector<FileJob>& jobs, const CliOptions& options,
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
  std::deque<FileOutcome> finished;
  bool running = true;
  // The files run on the pool from this one thread, so that this one can report as they finish.
  std::thread files([&] {
    parallelFor(std::size_t(total), workers, [&](std::size_t i) {
      FileOutcome outcome = processFile(jobs[i], options, pictureThreads);
      std::lock_guard lock(mutex);
      finished.push_back(std::move(outcome));
      changed.notify_one();
    });
    std::lock_guard lock(mutex);
    running = false;
    changed.notify_one();
  });

  RunReport report;
  std::unique_lock lock(mutex);
  while (running || !finished.empty()) {
    changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !finished.empty() || !running; });
    while (!finished.empty()) {
      FileOutcome outcome = std::move(finished.front());
      finished.pop_front();
      lock.unlock();
      ++report.done;
      if (!outcome.ok()) ++report.failed;
      onOutcome(outcome);
      lock.lock();
    }
    lock.unlock();
    onTick(report.done, total);
    lock.lock();
  }
  lock.unlock();
  files.join();
  return report;
}

}  // namespace pelorin::cli
