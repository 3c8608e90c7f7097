// SPDX-License-Identifier: MIT
#include "codec/FileAccess.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelorin::codec {

// Opens pictures for reading and writes files through a temporary one beside the target, so that
// the final name gets the new content only once it is complete. Paths travel as QString with
// undecodable bytes kept as lone low surrogates; encodePath restores the exact bytes before a Unix
// system call. An OutputFile goes through open, writes to device() and commit; discard, also run
// by the destructor, removes whatever was not committed. On Unix errno values become Status words
// here, while elsewhere QSaveFile does the work and its error text is passed on.
Status statusFromErrno(int error, Status fallback) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Status::NotFound;
    case EACCES:
    case EPERM:
      return Status::PermissionDenied;
    case ENAMETOOLONG:
      return Status::NameTooLong;
    case EISDIR:
      return Status::IsFolder;
    case ENOSPC:
      return Status::NoSpace;
#ifdef EDQUOT
    case EDQUOT:
      return Status::QuotaExceeded;
#endif
    case EROFS:
      return Status::ReadOnlyFileSystem;
    case ENOMEM:
      return Status::NoMemory;
    case EEXIST:
      return Status::Exists;
    default:
      return fallback;
  }
}

// The type is checked on the open descriptor, not on the path, so the file examined is the file
// that will be read even if the name changes meanwhile.
Outcome openRegularFile(const QString& path, QFile& file) {
  if (path.isEmpty()) return {Status::EmptyPath, {}};
#ifdef Q_OS_UNIX
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {statusFromErrno(errno, Status::ReadFailed), {}};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the reason is saved first.
    const int error = errno;
    ::close(fd);
    return {statusFromErrno(error, Status::ReadFailed), {}};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {S_ISDIR(st.st_mode) ? Status::IsFolder : Status::NotRegularFile, {}};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted only for the open; the reads that follow get an ordinary blocking
  // descriptor.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.setFileName(path);
  // With AutoCloseHandle the QFile owns fd once this succeeds; until then every exit has to close
  // it here.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {Status::ReadFailed, {}};
  }
  return {};
#else
  const QFileInfo info(path);
  if (!info.exists()) return {Status::NotFound, {}};
  if (info.isDir()) return {Status::IsFolder, {}};
  if (!info.isFile()) return {Status::NotRegularFile, {}};
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly))
    return {file.error() == QFileDevice::PermissionsError ? Status::PermissionDenied : Status::ReadFailed,
            {}};
  return {};
#endif
}

namespace {

// The length of a valid UTF-8 sequence starting at bytes[i] and its code point; 0 when invalid.
int utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t* codePoint) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end
  // counts as invalid.
  const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0u; };
  const uchar lead = uchar(bytes[i]);
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    // Lead bytes C0 and C1 could only start overlong forms and those above F4 only values past
    // U+10FFFF, so neither has a branch below.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    const uchar c = at(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    value = value << 6 | (c & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800, and is overlong.
  // Surrogates must fail too, or ED B2 80 would decode to U+DC80 and be mistaken for a stray byte
  // 80.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

constexpr char16_t kStrayByteBase = 0xDC00;

bool isStrayByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

// An invalid byte is taken alone and decoding resumes at the next one: the bytes 61 E9 62 become
// a, U+DCE9, b. encodePath turns that back into the same three bytes.
QString decodePath(const QByteArray& bytes) {
  QString path;
  path.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t codePoint = 0;
    const int length = utf8Sequence(bytes, i, &codePoint);
    if (length == 0) {
      path.append(QChar(char16_t(kStrayByteBase + uchar(bytes[i]))));
      ++i;
      continue;
    }
    path.append(QString::fromUcs4(&codePoint, 1));
    i += length;
  }
  return path;
}

// Ordinary characters are converted in whole runs, so surrogate pairs reach toUtf8 intact; a stray
// byte ends the run and is appended raw.
QByteArray encodePath(const QString& path) {
  QByteArray bytes;
  bytes.reserve(path.size());
  qsizetype start = 0;  // start of the run of ordinary characters not yet encoded
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path.at(i).unicode();
    if (!isStrayByte(c)) continue;
    // A low surrogate after a high one is half of a pair, not a stray byte.
    if (i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())) continue;
    bytes += QStringView(path).mid(start, i - start).toUtf8();
    bytes += char(c - kStrayByteBase);
    start = i + 1;
  }
  bytes += QStringView(path).mid(start).toUtf8();
  return bytes;
}

// For showing only: a stray E9 appears as the four characters \xE9, which encodePath does not turn
// back into a byte.
QString displayPath(const QString& path) {
  QString shown;
  shown.reserve(path.size());
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path.at(i).unicode();
    if (isStrayByte(c) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
      shown +=
          QStringLiteral("\\x") + QString::number(c - kStrayByteBase, 16).toUpper().rightJustified(2, u'0');
    else
      shown += QChar(c);
  }
  return shown;
}

#ifdef Q_OS_UNIX

namespace {

// Writes to a file descriptor through a buffer of its own and keeps the system's reason for the
// first failure, which a QFile would word and forget.
class DescriptorDevice : public QIODevice {
 public:
  // Unbuffered keeps QIODevice from adding a second buffer over buffer_. The descriptor is
  // borrowed: closing this device neither closes fd nor flushes buffer_, so commit flushes first.
  void attach(int fd) {
    fd_ = fd;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  // Repeats partial writes until the buffer is out. The first error sticks, and the buffer is
  // emptied even then, as later writes are refused anyway.
  bool flushBuffer() {
    qsizetype done = 0;
    while (done < buffer_.size() && error_ == 0) {
      const ssize_t n = ::write(fd_, buffer_.constData() + done, size_t(buffer_.size() - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
      } else if (n == 0) {
        // A write that takes nothing sets no errno; recording EIO ends the loop instead of
        // spinning.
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
    // Buffered bytes belong at the old position, so they must go out before the descriptor moves.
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
    // Bytes still in the buffer are not on disk yet: after 100000 bytes written, fstat may report
    // 0 while pos() is 100000.
    return qMax(onDisk, pos());
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Success means the bytes were accepted, not that they reached the file. A failure may surface
  // only at a later write, a seek or the flush in commit.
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

// The system's own words are added only when no specific Status fits; otherwise the Status says
// enough.
Outcome fromErrno(int error, Status fallback = Status::WriteFailed) {
  if (error == ENOTDIR) return {Status::NotFound, {}};
  if (error == ELOOP) return {Status::NotWritableTarget, {}};
  const Status status = statusFromErrno(error, fallback);
  return {status, status == fallback ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
}

// "a.bmp" gives ".", "/a.bmp" gives "/" and "x/a.bmp" gives "x".
QByteArray folderOf(const QByteArray& name) {
  const qsizetype slash = name.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return name.left(slash);
}

}  // namespace

// A non-negative fd is a descriptor still to be closed, and a non-empty tempName a file still to
// be removed; discard relies on both.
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

// May run at any stage and more than once, since each resource is marked as gone after its
// release. Bytes not yet flushed are dropped.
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
    // ENOENT is the normal case of a new file; a missing folder shows up when the temporary file
    // is created.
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
    // With the resolved name, the temporary file lies beside the real target and the final rename
    // replaces that file, leaving the link in place.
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
  // An early answer that spares the writing; commit enforces it again, as the name may be taken in
  // between.
  if (exists && mode == SaveMode::NoReplace) return {Status::Exists, {}};

  // A short name of our own: one made from the target's could pass the system's length limit.
  const QByteArray folder = folderOf(name);
  int fd = -1;
  QByteArray temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + (folder.endsWith('/') ? "" : "/") + ".pelorin-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
    // O_EXCL guarantees a new file and never opens one already there or follows a link; a name
    // already taken leads to another try.
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return fromErrno(errno);
  }
  if (fd < 0) return {Status::WriteFailed, QStringLiteral("no temporary name")};
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  // State is filled only now, so the failures above leave nothing for discard to undo.
  s.fd = fd;
  s.tempName = temp;
  s.finalName = name;
  s.device.attach(fd);
  return {};
}

Outcome OutputFile::commit() {
  State& s = *state_;
  if (s.fd < 0) return {Status::WriteFailed, QStringLiteral("not open")};
  // The outcome is built from errno before discard runs, whose close and unlink could change it. A
  // successful link below ends here as well: removing the temporary name leaves the file under its
  // final one.
  const auto fail = [this](Outcome outcome) {
    discard();
    return outcome;
  };
  if (!s.device.flushBuffer()) return fail(fromErrno(s.device.error()));
  // The last blocks may only meet a full disk here.
  if (::fsync(s.fd) != 0 && errno != EINVAL) return fail(fromErrno(errno));
  // Data has to be on disk before the name changes, or a crash could leave the final name on an
  // incomplete file. EINVAL only says that this kind of file cannot be synced.
  s.device.close();
  const int fd = s.fd;
  // Cleared before closing so that discard cannot close the number a second time, when another
  // thread may already have been given it.
  s.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(fromErrno(errno));

  const char* temp = s.tempName.constData();
  const char* final = s.finalName.constData();
  if (s.mode == SaveMode::Replace) {
    // What stands at the name may have changed since open: never replace a device or FIFO.
    struct stat st {};
    if (::lstat(final, &st) == 0 && !S_ISREG(st.st_mode))
      return fail({S_ISDIR(st.st_mode) ? Status::IsFolder : Status::NotWritableTarget, {}});
    // Rename swaps the file in atomically: other programs see the old content or the new, not a
    // mixture.
    if (::rename(temp, final) != 0) return fail(fromErrno(errno));
    // The temporary name no longer exists, so discard must not try to remove it.
    s.tempName.clear();
    return {};
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  // Moves the file only if the name is free, in one step. The errors let through below mean the
  // kernel or file system lacks this call; others, such as EEXIST, are final.
  if (::renameat2(AT_FDCWD, temp, AT_FDCWD, final, RENAME_NOREPLACE) == 0) {
    s.tempName.clear();
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
    return fail(fromErrno(errno));
#endif
  // link(2) takes the name only while it is free, on every POSIX system.
  if (::link(temp, final) == 0) return fail({});
  // Only errors that point to missing link support or a link limit go on to the last method.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
    return fail(fromErrno(errno));
  // No hard links on this file system: claim the name with an empty file, then move into it.
  const int claim = ::open(final, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  // O_EXCL makes this fail if the name is taken, so the rename below replaces only the empty file
  // created here.
  if (claim < 0) return fail(fromErrno(errno));
  ::close(claim);
  if (::rename(temp, final) != 0) {
    // Saved before the empty claim is removed, since unlink may change errno.
    const int error = errno;
    ::unlink(final);
    return fail(fromErrno(error));
  }
  s.tempName.clear();
  return {};
}

// Lets a caller whose encoder saw only a refused write learn the reason the device kept.
Outcome OutputFile::systemError() const {
  const int error = state_->device.error();
  return error == 0 ? Outcome{} : fromErrno(error);
}

#else

struct OutputFile::State {
  std::unique_ptr<QSaveFile> file;
  QString finalName;
  SaveMode mode = SaveMode::Replace;
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

// Usable only after a successful open and before commit or discard, as file is null otherwise.
QIODevice& OutputFile::device() { return *state_->file; }

void OutputFile::discard() {
  // A cancelled QSaveFile leaves the target untouched and drops its temporary file.
  if (state_->file) state_->file->cancelWriting();
  state_->file.reset();
}

Outcome OutputFile::open(const QString& path, SaveMode mode) {
  discard();
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  const QFileInfo info(path);
  // A link whose target is missing counts as a link but not as existing.
  if (info.isSymLink() && !info.exists()) return {Status::NotWritableTarget, {}};
  if (info.isDir()) return {Status::IsFolder, {}};
  if (info.exists() && !info.isFile()) return {Status::NotWritableTarget, {}};
  if (info.exists() && mode == SaveMode::NoReplace) return {Status::Exists, {}};
  if (!QFileInfo(info.absolutePath()).isDir()) return {Status::NotFound, {}};
  state_->mode = mode;
  // For an existing target links are resolved, so the file behind the link is replaced and not the
  // link.
  state_->finalName = info.exists() ? info.canonicalFilePath() : path;
  state_->file = std::make_unique<QSaveFile>(state_->finalName);
  if (!state_->file->open(QIODevice::WriteOnly)) {
    // The text is copied before reset destroys the object that holds it.
    const QString reason = state_->file->errorString();
    state_->file.reset();
    return {Status::WriteFailed, reason};
  }
  return {};
}

Outcome OutputFile::commit() {
  if (!state_->file) return {Status::WriteFailed, QStringLiteral("not open")};
  // Without an atomic way to keep a name that appeared meanwhile, check once more just before.
  if (state_->mode == SaveMode::NoReplace && QFileInfo::exists(state_->finalName)) {
    discard();
    return {Status::Exists, {}};
  }
  // QSaveFile also returns false here when an earlier write failed, so such errors reach the
  // caller through reason.
  const bool done = state_->file->commit();
  const QString reason = state_->file->errorString();
  state_->file.reset();
  return done ? Outcome{} : Outcome{Status::WriteFailed, reason};
}

// No errno is kept on this side; write errors are reported by commit.
Outcome OutputFile::systemError() const { return {}; }

#endif

}  // namespace pelorin::codec
