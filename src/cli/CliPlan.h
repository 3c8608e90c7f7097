// SPDX-License-Identifier: MIT
#pragma once
// The jobs of a pelorin-cli run before any file is read: each input's output, planned over the
// whole list, and what a job that never reads its picture ends with.

#include <QByteArray>
#include <QString>
#include <QStringList>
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

}  // namespace pelorin::cli
