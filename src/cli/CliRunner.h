// SPDX-License-Identifier: MIT
#pragma once
// Runs the passes of pelorin-cli over its input files: read, pass, write, several files at once.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "cli/CliLabels.h"
#include "cli/CliOptions.h"
#include "codec/Status.h"

namespace pelorin::cli {

struct FileJob {
  QString input;
  QString output;                 // "-": standard output
  QString refusal;                // set when the output cannot be planned; the file is then not read
  bool skip = false;              // --skip-existing and the output is there: done without reading
  QByteArray data;                // the input "-": what standard input held
  std::vector<MaskOutput> masks;  // split: one a class
};

struct FileOutcome {
  QString input;
  QString output;
  QString error;  // empty on success
  // The reading or writing status behind error (Exists for a refused output), for callers that
  // sort failures by kind.
  codec::Status status = codec::Status::Ok;
  QStringList warnings;  // the file was written, but the user should know this
  bool skipped = false;
  qint64 width = 0;
  qint64 height = 0;
  qint64 matched = 0;
  QByteArray encoded;              // -o -: the file, for the caller to write to standard output
  std::vector<LabelCount> counts;  // split, classes, colours: the --stats lines
  bool ok() const { return error.isEmpty(); }
};

struct OutputPlan {
  std::vector<FileJob> jobs;  // this shard's, in order
  QStringList errors;         // for exit status 2: then there are no jobs
};

// Output paths planned over the whole list, before the shard takes its part, so that every shard
// finds the same faults: two inputs onto one output, or with --keep-folders an input outside the
// current folder, is an error (each named) and nothing runs. Of this shard's jobs, those that would
// overwrite an input or (without --force) an existing file carry a refusal, or with
// --skip-existing are skipped.
OutputPlan planOutputs(const CliOptions& options);

// The output an input is written to: -o's name, or under --out-dir its name with --suffix and the
// format's extension, in its own folders with --keep-folders.
QString outputFor(const QString& input, const CliOptions& options);

// Makes an output folder and those above it; the message that says why it could not be made, or
// nothing.
QString makeOutputFolder(const QString& folder, Language language);

// A job's outcome before its picture is read: a refused or skipped job ends with it.
FileOutcome outcomeBeforeReading(const FileJob& job);

// Reads one picture, runs the pass in place and writes it atomically, as the window would save it.
// A file being written when *stop turns true is discarded (see savePictureFile).
FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads,
                        const std::atomic<bool>* stop = nullptr);

struct RunReport {
  int done = 0;  // written, skipped or failed
  int failed = 0;
  int notDone = 0;    // after a stop: not started, or abandoned with nothing written
  int stoppedBy = 0;  // the signal that stopped the run, or 0
};

// Processes every job on up to options.jobs threads, starting files in input order while their
// pictures fit in memoryBudget bytes beside those running (one at a time when none fits).
// onOutcome runs for each file in input order, and onTick about ten times a second, both on the
// calling thread. When *stop turns non-zero (a signal's number), no file starts any more and none
// of those running is written: the files that finished are reported, the rest counted as not
// done, and runJobs returns at once while the abandoned ones still run. The caller must then end
// the process without waiting for them.
RunReport runJobs(const std::vector<FileJob>& jobs, const CliOptions& options, qint64 memoryBudget,
                  const std::function<void(const FileOutcome&)>& onOutcome,
                  const std::function<void(int done, int total)>& onTick,
                  const std::atomic<int>* stop = nullptr);

}  // namespace pelorin::cli
