#include "codec/FileAccess.h"

#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelorin::codec {

Status statusFromErrno(int error, Status fallback) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Status::NotFound;
    case EACCES:
    case EPERM: return Status::PermissionDenied;
    case ENAMETOOLONG: return Status::NameTooLong;
    case EISDIR: return Status::IsFolder;
    case ENOSPC: return Status::NoSpace;
#ifdef EDQUOT
    case EDQUOT: return Status::QuotaExceeded;
#endif
    case EROFS: return Status::ReadOnlyFileSystem;
    case ENOMEM: return Status::NoMemory;
    case EEXIST: return Status::Exists;
    default: return fallback;
  }
}

Outcome openRegularFile(const QString& path, QFile& file) {
  if (path.isEmpty()) return {Status::EmptyPath, {}};
#ifdef Q_OS_UNIX
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
#else
  const QFileInfo info(path);
  if (!info.exists()) return {Status::NotFound, {}};
  if (info.isDir()) return {Status::IsFolder, {}};
  if (!info.isFile()) return {Status::NotRegularFile, {}};
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly))
    return {file.error() == QFileDevice::PermissionsError ? Status::PermissionDenied : Status::ReadFailed, {}};
  return {};
#endif
}

}  // namespace pelorin::codec
