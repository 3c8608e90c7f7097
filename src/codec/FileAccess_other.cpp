// SPDX-License-Identifier: MIT
// The portable fallback: Qt's own file calls, without the guarantees that need POSIX (no wait on a
// FIFO, a name taken only while free, no name until a file is whole).
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "codec/FileAccess.h"

namespace pelorin::codec {

namespace {

std::mutex commitGate;
bool commitsStopped = false;

}  // namespace

Outcome openRegularFile(const QString& path, QFile& file) {
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  const QFileInfo info(path);
  if (!info.exists()) return {Status::NotFound, {}};
  if (info.isDir()) return {Status::IsFolder, {}};
  if (!info.isFile()) return {Status::NotRegularFile, {}};
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly))
    return {file.error() == QFileDevice::PermissionsError ? Status::PermissionDenied : Status::ReadFailed,
            {}};
  return {};
}

struct OutputFile::State {
  std::unique_ptr<QSaveFile> file;
  QString finalName;
  SaveMode mode = SaveMode::Replace;
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

QIODevice& OutputFile::device() { return *state_->file; }

void OutputFile::discard() {
  if (state_->file) state_->file->cancelWriting();
  state_->file.reset();
}

Outcome OutputFile::open(const QString& path, SaveMode mode) {
  discard();
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  const QFileInfo info(path);
  if (info.isSymLink() && !info.exists()) return {Status::NotWritableTarget, {}};
  if (info.isDir()) return {Status::IsFolder, {}};
  if (info.exists() && !info.isFile()) return {Status::NotWritableTarget, {}};
  if (info.exists() && mode == SaveMode::NoReplace) return {Status::Exists, {}};
  if (!QFileInfo(info.absolutePath()).isDir()) return {Status::NotFound, {}};
  state_->mode = mode;
  state_->finalName = info.exists() ? info.canonicalFilePath() : path;
  state_->file = std::make_unique<QSaveFile>(state_->finalName);
  if (!state_->file->open(QIODevice::WriteOnly)) {
    const QString reason = state_->file->errorString();
    state_->file.reset();
    return {Status::WriteFailed, ReasonDetail{reason}};
  }
  return {};
}

Outcome OutputFile::commit() {
  if (!state_->file) return {Status::WriteFailed, {}};
  std::lock_guard lock(commitGate);
  if (commitsStopped) {
    discard();
    return {Status::WriteFailed, ErrnoDetail{EINTR}};
  }
  // Without an atomic way to keep a name that appeared meanwhile, check once more just before.
  if (state_->mode == SaveMode::NoReplace && QFileInfo::exists(state_->finalName)) {
    discard();
    return {Status::Exists, {}};
  }
  const bool done = state_->file->commit();
  const QString reason = state_->file->errorString();
  state_->file.reset();
  return done ? Outcome{} : Outcome{Status::WriteFailed, ReasonDetail{reason}};
}

Outcome OutputFile::systemError() const { return {}; }

// QSaveFile keeps its temporary's name to itself: nothing to remove here.
void removeTemporaries() noexcept {}

namespace {
void endOnSignal(int signal) { std::_Exit(128 + signal); }
}  // namespace

void removeTemporariesOnSignals() {
  std::signal(SIGINT, endOnSignal);
  std::signal(SIGTERM, endOnSignal);
}

void stopCommits() {
  std::lock_guard lock(commitGate);
  commitsStopped = true;
}
void noteCommitsIn(std::atomic<bool>*) {}
std::atomic<bool>* commitsNotedIn() { return nullptr; }
void setUnnamedTemporaries(bool) {}

}  // namespace pelorin::codec
