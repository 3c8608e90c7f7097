// SPDX-License-Identifier: MIT
#pragma once
// Opening picture files the safe way: only regular files, and never a wait on a FIFO or device.
// The few POSIX calls this needs live in FileAccess_unix.cpp, the portable fallback in
// FileAccess_other.cpp.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <atomic>
#include <functional>
#include <memory>

#include "codec/Status.h"

namespace pelorin::codec {

// Opens path read-only when it names a regular file (a symbolic link to one is followed). A FIFO,
// device or socket is refused as NotRegularFile and a folder as IsFolder, at once and without
// blocking; the system's reason otherwise (NotFound, PermissionDenied, NameTooLong, ReadFailed).
// EmptyPath for the empty path.
Outcome openRegularFile(const QString& path, QFile& file);

// Status for an errno value from a failed open, read or write.
Status statusFromErrno(int error, Status fallback);

// Makes the folder and those above it that are missing. On failure the system's reason as a status
// (PermissionDenied, ReadOnlyFileSystem, NoSpace, NameTooLong...) or WriteFailed, with its errno.
Outcome makeFolders(const QString& path);

// File names are bytes on this system. A name whose bytes are not UTF-8 keeps each stray byte as a
// lone surrogate U+DC80..U+DCFF, so that decodePath and encodePath round-trip any name; valid UTF-8
// decodes as usual. Command-line arguments should come through decodePath(argv[i]).
QString decodePath(const QByteArray& bytes);
QByteArray encodePath(const QString& path);
// The one way both programs show a name, on one line and told apart from every other: each
// character as itself where the output can show it (holds; every character when it is empty),
// else its UTF-8 bytes as \xNN; a backslash as \\; newline, tab and CR as \n, \t, \r; other
// control characters and the marks that turn the writing direction as their bytes; bytes that
// were not UTF-8 (stray bytes) as \xNN.
QString displayPath(const QString& path, const std::function<bool(char32_t)>& holds = {});

// Whether finishing a written file may replace a file of the same name.
enum class SaveMode { Replace, NoReplace };

// A file written beside its final name and given that name only once complete. Output never goes
// through a device, FIFO, socket or dangling symbolic link (NotWritableTarget); a symbolic link to
// a regular file is followed, and its target is what gets replaced. The folder is opened once, so a
// folder swapped for another meanwhile changes nothing. Where the file system can, the file has no
// name at all until it is whole (O_TMPFILE), so that even a killed process leaves nothing behind;
// elsewhere a named temporary is used, which removeTemporaries finds. No temporary file stays
// behind after a failure or when the object goes away uncommitted.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the target and creates the temporary file. NoReplace refuses a name already taken
  // (Exists); IsFolder, NotFound (no such folder), PermissionDenied, ReadOnlyFileSystem,
  // NameTooLong and the like as the system says.
  Outcome open(const QString& path, SaveMode mode);
  // Where the picture goes; valid after a successful open.
  QIODevice& device();
  // Flushes and gives the file its final name. NoReplace: only while the name is still free, else
  // Exists and the other file is kept. NoSpace, QuotaExceeded and the like as the system says.
  Outcome commit();
  // Removes the temporary file.
  void discard();
  // The system's reason for a failed write to device() (NoSpace and the like), Ok when none.
  Outcome systemError() const;

 private:
  Outcome nameUnnamed();
  Outcome nameTemporary();
  struct State;
  std::unique_ptr<State> state_;
};

// Removes the named temporaries of every OutputFile open now. Safe in a signal handler.
void removeTemporaries() noexcept;

// Handlers for SIGINT, SIGTERM and SIGHUP that remove the temporaries and end the process with
// 128 + the signal's number, for a program that has no stopping of its own (the window).
void removeTemporariesOnSignals();

// From now on no OutputFile opens or takes its final name (both fail); returns once a commit
// that is under way has finished. For a program that is about to end on a signal.
void stopCommits();

// Where a successful commit on this thread records that a file took its final name; null for none.
void noteCommitsIn(std::atomic<bool>* flag);
// What noteCommitsIn last set on this thread, so that work handed to other threads can note there too.
std::atomic<bool>* commitsNotedIn();

// For tests: false makes OutputFile use named temporaries even where unnamed ones could be made.
void setUnnamedTemporaries(bool allowed);

}  // namespace pelorin::codec
