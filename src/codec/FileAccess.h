#pragma once
// Opening picture files the safe way: only regular files, and never a wait on a FIFO or device.
// The few POSIX calls this needs live here, with a portable fallback.
#include <QFile>

#include "codec/Status.h"

namespace pelorin::codec {

// Opens path read-only when it names a regular file (a symbolic link to one is followed). A FIFO,
// device or socket is refused as NotRegularFile and a folder as IsFolder, at once and without
// blocking; the system's reason otherwise (NotFound, PermissionDenied, NameTooLong, ReadFailed).
// EmptyPath for the empty path.
Outcome openRegularFile(const QString& path, QFile& file);

// Status for an errno value from a failed open, read or write.
Status statusFromErrno(int error, Status fallback);

}  // namespace pelorin::codec
