// SPDX-License-Identifier: MIT
// Opening and saving on POSIX systems: no blocking on FIFOs, no writing through devices or dangling
// links, and a written file that has no name until it is whole (O_TMPFILE) where the file system
// allows, else a named temporary that a signal cannot leave behind.
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codec/FileAccess.h"

namespace pelorin::codec {

Outcome openRegularFile(const QString& path, QFile& file) {
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {statusFromErrno(errno, Status::ReadFailed), {}};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return {statusFromErrno(error, Status::ReadFailed), {}};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {S_ISDIR(st.st_mode) ? Status::IsFolder : Status::NotRegularFile, {}};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.setFileName(path);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {Status::ReadFailed, {}};
  }
  return {};
}

namespace {

// Writes to a file descriptor through a buffer of its own and keeps the system's reason for the
// first failure, which a QFile would word and forget.
class DescriptorDevice : public QIODevice {
 public:
  void attach(int fd) {
    fd_ = fd;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool flushBuffer() {
    qsizetype done = 0;
    while (done < buffer_.size() && error_ == 0) {
      const ssize_t n = ::write(fd_, buffer_.constData() + done, size_t(buffer_.size() - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
      } else if (n == 0) {
        error_ = EIO;
      } else {
        done += n;
      }
    }
    buffer_.clear();
    return error_ == 0;
  }
  int error() const { return error_; }
  bool isSequential() const override { return false; }
  bool seek(qint64 pos) override {
    if (!flushBuffer()) return false;
    if (::lseek(fd_, off_t(pos), SEEK_SET) < 0) {
      error_ = errno;
      return false;
    }
    return QIODevice::seek(pos);
  }
  qint64 size() const override {
    struct stat st {};
    const qint64 onDisk = ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
    return qMax(onDisk, pos());
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override {
    if (error_ != 0) return -1;
    buffer_.append(data, qsizetype(length));
    if (buffer_.size() >= kBufferBytes && !flushBuffer()) return -1;
    return length;
  }

 private:
  static constexpr qsizetype kBufferBytes = 256 * 1024;
  int fd_ = -1;
  int error_ = 0;
  QByteArray buffer_;
};

Outcome fromErrno(int error, Status fallback = Status::WriteFailed) {
  if (error == ENOTDIR) return {Status::NotFound, {}};
  if (error == ELOOP) return {Status::NotWritableTarget, {}};
  const Status status = statusFromErrno(error, fallback);
  return {status, status == fallback ? Detail(ErrnoDetail{error}) : Detail()};
}

QByteArray folderOf(const QByteArray& name) {
  const qsizetype slash = name.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return name.left(slash);
}

QByteArray leafOf(const QByteArray& name) { return name.mid(name.lastIndexOf('/') + 1); }

// The named temporaries that exist now, each as its folder's descriptor and its name there, in
// slots that a signal handler can walk without a lock: a slot is 0 free, 1 being filled or
// read, 2 in use, 3 removed but not yet given back.
struct TemporarySlot {
  std::atomic<int> state{0};
  int folder = -1;
  char name[48] = {};
};
constexpr int kTemporarySlots = 256;
TemporarySlot temporaries[kTemporarySlots];

int holdTemporary(int folder, const QByteArray& name) {
  if (name.size() >= qsizetype(sizeof temporaries[0].name)) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = 0;
    if (!temporaries[i].state.compare_exchange_strong(expected, 1)) continue;
    temporaries[i].folder = folder;
    std::memcpy(temporaries[i].name, name.constData(), std::size_t(name.size()) + 1);
    temporaries[i].state.store(2);
    return i;
  }
  return -1;  // more at once than the slots: that one is not cleaned up on a signal
}

void releaseTemporary(int slot) {
  if (slot < 0) return;
  std::atomic<int>& state = temporaries[slot].state;
  for (;;) {
    int expected = 2;
    if (state.compare_exchange_weak(expected, 0)) return;
    // 3: removed; 1: removeTemporaries is reading the name on another thread, a moment.
    if (expected == 3) {
      state.store(0);
      return;
    }
  }
}

// Open and commit hold this while they create a temporary or give a file its name, so that once
// stopCommits has it, no file starts and none appears.
std::mutex commitGate;
bool commitsStopped = false;
std::atomic<bool> unnamedAllowed{true};
thread_local std::atomic<bool>* commitNotice = nullptr;

void endOnSignal(int signal) {
  removeTemporaries();
  ::_exit(128 + signal);
}

}  // namespace

void removeTemporaries() noexcept {
  for (TemporarySlot& slot : temporaries) {
    int expected = 2;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    ::unlinkat(slot.folder, slot.name, 0);
    slot.state.store(3);
  }
}

void removeTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = endOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void stopCommits() {
  std::lock_guard lock(commitGate);
  commitsStopped = true;
}

void noteCommitsIn(std::atomic<bool>* flag) { commitNotice = flag; }
std::atomic<bool>* commitsNotedIn() { return commitNotice; }

void setUnnamedTemporaries(bool allowed) { unnamedAllowed = allowed; }

struct OutputFile::State {
  QByteArray leaf;      // the final name inside the folder
  QByteArray tempName;  // the named temporary inside the folder; empty for an unnamed one
  int tempSlot = -1;    // where a signal finds it
  SaveMode mode = SaveMode::Replace;
  int folder = -1;  // the folder, opened once: a folder swapped meanwhile changes nothing
  int fd = -1;
  bool unnamed = false;
  DescriptorDevice device;
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

QIODevice& OutputFile::device() { return state_->device; }

void OutputFile::discard() {
  State& s = *state_;
  if (s.device.isOpen()) s.device.close();
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  if (!s.tempName.isEmpty()) ::unlinkat(s.folder, s.tempName.constData(), 0);
  releaseTemporary(s.tempSlot);
  s.tempSlot = -1;
  s.tempName.clear();
  if (s.folder >= 0) ::close(s.folder);
  s.folder = -1;
}

namespace {

QByteArray temporaryName() {
  // A short name of our own: one made from the target's could pass the system's length limit.
  return ".pelorin-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// Gives the unnamed file fd the name leaf in folder; fails with EEXIST when the name is taken.
int linkUnnamed(int fd, int folder, const char* leaf) {
#ifdef AT_EMPTY_PATH
  if (::linkat(fd, "", folder, leaf, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
#endif
  // Without CAP_DAC_READ_SEARCH the descriptor is linked through its /proc entry.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, folder, leaf, AT_SYMLINK_FOLLOW);
}

}  // namespace

Outcome OutputFile::open(const QString& path, SaveMode mode) {
  discard();
  State& s = *state_;
  s.mode = mode;
  s.unnamed = false;
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  QByteArray name = encodePath(path);
  struct stat st {};
  bool exists = false;
  if (::lstat(name.constData(), &st) != 0) {
    if (errno != ENOENT) return fromErrno(errno);
  } else if (S_ISLNK(st.st_mode)) {
    // A link to a regular file is followed; any other link could make us write where its owner
    // chose, so it is refused.
    if (::stat(name.constData(), &st) != 0)
      return errno == ENOENT || errno == ELOOP ? Outcome{Status::NotWritableTarget, {}} : fromErrno(errno);
    if (S_ISDIR(st.st_mode)) return {Status::IsFolder, {}};
    if (!S_ISREG(st.st_mode)) return {Status::NotWritableTarget, {}};
    char* real = ::realpath(name.constData(), nullptr);
    if (!real) return fromErrno(errno);
    name = QByteArray(real);
    std::free(real);
    exists = true;
  } else if (S_ISDIR(st.st_mode)) {
    return {Status::IsFolder, {}};
  } else if (!S_ISREG(st.st_mode)) {
    return {Status::NotWritableTarget, {}};
  } else {
    exists = true;
  }
  if (exists && mode == SaveMode::NoReplace) return {Status::Exists, {}};

  const QByteArray folderName = folderOf(name);
#ifdef O_PATH
  s.folder = ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  s.folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (s.folder < 0) return fromErrno(errno);
  s.leaf = leafOf(name);

  std::lock_guard lock(commitGate);
  if (commitsStopped) return {Status::WriteFailed, ErrnoDetail{EINTR}};
  int fd = -1;
#ifdef O_TMPFILE
  if (unnamedAllowed) {
    fd = ::openat(s.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Not every file system makes unnamed files (NFS, older kernels): those get a named one.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
      return fromErrno(errno);
    s.unnamed = fd >= 0;
  }
#endif
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const QByteArray temp = temporaryName();
    // Listed before it exists, so that no moment passes in which a signal would miss it.
    const int slot = holdTemporary(s.folder, temp);
    fd = ::openat(s.folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      const int error = errno;
      releaseTemporary(slot);
      if (error != EEXIST) return fromErrno(error);
      continue;
    }
    s.tempName = temp;
    s.tempSlot = slot;
  }
  if (fd < 0) return {Status::WriteFailed, ErrnoDetail{EEXIST}};
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  s.fd = fd;
  s.device.attach(fd);
  return {};
}

Outcome OutputFile::commit() {
  State& s = *state_;
  if (s.fd < 0) return {Status::WriteFailed, {}};
  const auto fail = [this](Outcome outcome) {
    discard();
    return outcome;
  };
  if (!s.device.flushBuffer()) return fail(fromErrno(s.device.error()));
  // The last blocks may only meet a full disk here.
  if (::fsync(s.fd) != 0 && errno != EINVAL) return fail(fromErrno(errno));
  s.device.close();

  std::lock_guard lock(commitGate);
  if (commitsStopped) return fail({Status::WriteFailed, ErrnoDetail{EINTR}});
  const Outcome named = s.unnamed ? nameUnnamed() : nameTemporary();
  if (!named.ok()) return fail(named);
  if (commitNotice) commitNotice->store(true);
  discard();
  return {};
}

Outcome OutputFile::nameUnnamed() {
  State& s = *state_;
  const char* leaf = s.leaf.constData();
  if (s.mode == SaveMode::NoReplace) {
    if (linkUnnamed(s.fd, s.folder, leaf) != 0) return fromErrno(errno);
    return {};
  }
  // Replacing needs a rename, so the whole file gets a name of its own for that moment.
  for (int attempt = 0; attempt < 100 && s.tempName.isEmpty(); ++attempt) {
    const QByteArray temp = temporaryName();
    const int slot = holdTemporary(s.folder, temp);
    if (linkUnnamed(s.fd, s.folder, temp.constData()) == 0) {
      s.tempName = temp;
      s.tempSlot = slot;
    } else {
      const int error = errno;
      releaseTemporary(slot);
      if (error != EEXIST) return fromErrno(error);
    }
  }
  if (s.tempName.isEmpty()) return {Status::WriteFailed, ErrnoDetail{EEXIST}};
  return nameTemporary();
}

Outcome OutputFile::nameTemporary() {
  State& s = *state_;
  const char* temp = s.tempName.constData();
  const char* leaf = s.leaf.constData();
  const auto named = [&s]() {
    releaseTemporary(s.tempSlot);
    s.tempSlot = -1;
    s.tempName.clear();
    return Outcome{};
  };
  if (s.mode == SaveMode::Replace) {
    // What stands at the name may have changed since open: never replace a device or FIFO.
    struct stat st {};
    if (::fstatat(s.folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return {S_ISDIR(st.st_mode) ? Status::IsFolder : Status::NotWritableTarget, {}};
    if (::renameat(s.folder, temp, s.folder, leaf) != 0) return fromErrno(errno);
    return named();
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(s.folder, temp, s.folder, leaf, RENAME_NOREPLACE) == 0) return named();
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return fromErrno(errno);
#endif
  // link(2) takes the name only while it is free, on every POSIX system.
  if (::linkat(s.folder, temp, s.folder, leaf, 0) == 0) return {};  // discard removes the temporary
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return fromErrno(errno);
  // No hard links on this file system: claim the name with an empty file, then move into it.
  const int claim = ::openat(s.folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (claim < 0) return fromErrno(errno);
  ::close(claim);
  if (::renameat(s.folder, temp, s.folder, leaf) != 0) {
    const int error = errno;
    ::unlinkat(s.folder, leaf, 0);
    return fromErrno(error);
  }
  return named();
}

Outcome OutputFile::systemError() const {
  const int error = state_->device.error();
  return error == 0 ? Outcome{} : fromErrno(error);
}

}  // namespace pelorin::codec
