// SPDX-License-Identifier: MIT
#include "cli/CliPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "cli/CliMessages.h"
#include "codec/FileAccess.h"
#include "messages/StatusWords.h"

namespace pelorin::cli {

namespace {

// The path by which two names for one file compare equal, whether it exists yet or not. Folders
// are looked up once each: a list of many files names few folders.
class Identities {
 public:
  // A file that exists is known by its canonical path, so a link and its target count as one. A
  // name not there yet gets its folder's canonical path plus the name as written, which lets two
  // future outputs be compared before either is made.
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
      // The recursion climbs until a folder resolves and stops at a root, which is its own parent.
      // With only /a present, /a/b/c gives folder(/a/b) + /c, that is /a + /b + /c.
      canonical = parent == absolute ? absolute : folder(parent) + u'/' + QFileInfo(absolute).fileName();
    }
    folders_.insert(absolute, canonical);
    return canonical;
  }
  QHash<QString, QString> folders_;
};

// Judged by the text alone once cleaned: a/../../b becomes ../b and leaves, a/../b becomes b and
// stays. The slash in the prefix keeps a folder named ..b inside.
bool leavesTheFolder(const QString& input) {
  if (QDir::isAbsolutePath(input)) return true;
  const QString clean = QDir::cleanPath(input);
  return clean == u".." || clean.startsWith(u"../");
}

}  // namespace

QString outputFor(const QString& input, const CliOptions& options) {
  if (!options.outFile.isEmpty()) return options.outFile;
  const QFileInfo info(input);
  // Only the last extension is replaced: a.b.tif with suffix -m and extension png becomes
  // a.b-m.png.
  const QString name = info.completeBaseName() + options.suffix + u'.' + extensionFor(options.save);
  QDir dir(options.outDir);
  if (options.keepFolders) {
    const QString folder = QDir::cleanPath(info.path());
    if (folder != u".") return dir.filePath(folder + u'/' + name);
  }
  return dir.filePath(name);
}

OutputPlan planOutputs(const CliOptions& options) {
  auto say = [&options](Msg id) { return text(id, options.language); };
  const QStringList& all = options.allInputs.isEmpty() ? options.inputs : options.allInputs;
  const bool sharded = !options.allInputs.isEmpty() && options.shards > 1;
  OutputPlan plan;
  Identities identities;
  QSet<QString> inputs;
  // Gathered in full before any output is checked, so an output that falls on a later input is
  // found too.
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
    // With shard 2 of 3, the entries at i = 1, 4, 7 are this run's.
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
    // Recorded before other shards' entries are passed over, so a collision with one of them is
    // still seen.
    outputs.insert(out, i);
    if (!mine) continue;
    // Tested before existence, so --skip-existing cannot turn this refusal into a skip. --force
    // lifts it only with -o; under --out-dir the file hit may be an input that another job still
    // has to read.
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
  // A skipped job has no error, so it keeps status Ok and counts as a success.
  if (!outcome.ok()) outcome.status = codec::Status::Exists;
  return outcome;
}

}  // namespace pelorin::cli
