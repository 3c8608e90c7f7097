#pragma once
// Runs the passes of pelorin-cli over its input files: read, pass, write, several files at once.

#include <QString>
#include <functional>
#include <vector>

#include "cli/CliOptions.h"

namespace pelorin::cli {

struct FileJob {
  QString input;
  QString output;
  QString refusal;  // set when the output cannot be planned; the file is then not read
};

struct FileOutcome {
  QString input;
  QString output;
  QString error;    // empty on success
  QString warning;  // the file was written, but the user should know this
  bool ok() const { return error.isEmpty(); }
};

// Output paths for every input, in order; inputs that would overwrite an input, an earlier output, or
// (without --force) an existing file carry a refusal.
std::vector<FileJob> planOutputs(const CliOptions& options);

// Reads one picture, runs the pass in place and writes it atomically, as the window would save it.
FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads);

struct RunReport {
  int done = 0;
  int failed = 0;
};

// Processes every job on up to options.jobs threads. onOutcome runs for each finished file and
// onTick about ten times a second, both on the calling thread.
RunReport runJobs(const std::vector<FileJob>& jobs, const CliOptions& options,
                  const std::function<void(const FileOutcome&)>& onOutcome,
                  const std::function<void(int done, int total)>& onTick);

}  // namespace pelorin::cli
