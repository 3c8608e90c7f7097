// SPDX-License-Identifier: MIT
#pragma once
// Runs the passes of pelorin-cli over its input files: read, pass, write, several files at once.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "codec/Status.h"

namespace pelorin::cli {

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
