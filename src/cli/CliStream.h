// SPDX-License-Identifier: MIT
#pragma once
// The batch command's jobs that never hold the whole picture: read, pass and write in bands of rows.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "cli/CliRunner.h"
#include "codec/RowStream.h"
#include "save/RowWriters.h"

namespace pelorin::cli {

namespace detail {
using RowWriterMaker = std::function<std::unique_ptr<codec::RowWriter>(
    const SaveSettings&, QIODevice&, qint64 width, qint64 height, const RowSurvey&, int threads)>;
// For tests: how a job is run.
struct StreamHooks {
  bool whole = false;         // every job read whole, as where nothing streams
  int bandRows = 0;           // the most rows passed and written at once; 0: the reader's bands
  RowWriterMaker makeWriter;  // in place of makeRowWriter, for every setting; null: makeRowWriter
};
}  // namespace detail

// Whether a job may run in bands, before its file is looked at: a file read and a file written
// (neither standard input nor output), mask or change without alpha, into settings that have a
// band writer.
bool mayStream(const FileJob& job, const CliOptions& options, const detail::StreamHooks& hooks = {});

// Runs a job that mayStream in bands, with the outcome processFile would give it: the same
// warnings, errors and counts, and the same file. Nothing when its file is read whole instead: it
// cannot be opened, or its format has no band reader.
std::optional<FileOutcome> streamFile(const FileJob& job, const CliOptions& options, int passThreads,
                                      const std::atomic<bool>* stop, const detail::StreamHooks& hooks = {});

namespace detail {
// processFile run as the hooks say.
FileOutcome processFile(const FileJob& job, const CliOptions& options, int passThreads,
                        const std::atomic<bool>* stop, const StreamHooks& hooks);
}  // namespace detail

}  // namespace pelorin::cli
