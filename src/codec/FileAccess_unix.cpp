// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
  return {status, status == fallback ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
}

QByteArray folderOf(const QByteArray& name) {
  const qsizetype slash = name.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return name.left(slash);
}

}  // namespace

struct OutputFile::State {
  QByteArray finalName;
  QByteArray tempName;
  SaveMode mode = SaveMode::Replace;
  int fd = -1;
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
  if (!s.tempName.isEmpty()) ::unlink(s.tempName.constData());
  s.tempName.clear();
}

Outcome OutputFile::open(const QString& path, SaveMode mode) {
  discard();
  State& s = *state_;
  s.mode = mode;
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

  // A short name of our own: one made from the target's could pass the system's length limit.
  const QByteArray folder = folderOf(name);
  int fd = -1;
  QByteArray temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + (folder.endsWith('/') ? "" : "/") + ".pelorin-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return fromErrno(errno);
  }
  if (fd < 0) return {Status::WriteFailed, QStringLiteral("no temporary name")};
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  s.fd = fd;
  s.tempName = temp;
  s.finalName = name;
  s.device.attach(fd);
  return {};
}

Outcome OutputFile::commit() {
  State& s = *state_;
  if (s.fd < 0) return {Status::WriteFailed, QStringLiteral("not open")};
  const auto fail = [this](Outcome outcome) {
    discard();
    return outcome;
  };
  if (!s.device.flushBuffer()) return fail(fromErrno(s.device.error()));
  // The last blocks may only meet a full disk here.
  if (::fsync(s.fd) != 0 && errno != EINVAL) return fail(fromErrno(errno));
  s.device.close();
  const int fd = s.fd;
  s.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(fromErrno(errno));

  const char* temp = s.tempName.constData();
  const char* final = s.finalName.constData();
  if (s.mode == SaveMode::Replace) {
    // What stands at the name may have changed since open: never replace a device or FIFO.
    struct stat st {};
    if (::lstat(final, &st) == 0 && !S_ISREG(st.st_mode))
      return fail({S_ISDIR(st.st_mode) ? Status::IsFolder : Status::NotWritableTarget, {}});
    if (::rename(temp, final) != 0) return fail(fromErrno(errno));
    s.tempName.clear();
    return {};
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temp, AT_FDCWD, final, RENAME_NOREPLACE) == 0) {
    s.tempName.clear();
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
    return fail(fromErrno(errno));
#endif
  // link(2) takes the name only while it is free, on every POSIX system.
  if (::link(temp, final) == 0) return fail({});
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
    return fail(fromErrno(errno));
  // No hard links on this file system: claim the name with an empty file, then move into it.
  const int claim = ::open(final, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (claim < 0) return fail(fromErrno(errno));
  ::close(claim);
  if (::rename(temp, final) != 0) {
    const int error = errno;
    ::unlink(final);
    return fail(fromErrno(error));
  }
  s.tempName.clear();
  return {};
}

Outcome OutputFile::systemError() const {
  const int error = state_->device.error();
  return error == 0 ? Outcome{} : fromErrno(error);
}

}  // namespace pelorin::codec
