// SPDX-License-Identifier: MIT
#pragma once
// The outcome of every reader and writer of the codec library, and of the file handling around them.
// Codes only: the words for them live above the codec (messages/), one set for each language.
#include <QString>
#include <cstdint>

namespace pelorin::codec {

enum class Status : std::uint8_t {
  Ok = 0,
  Incomplete,  // read, but the file was cut short or damaged and the decoder filled in the rest
  // Reading
  EmptyPath,         // no file was named
  NotFound,          // no such file or folder
  NotRegularFile,    // a FIFO, device or socket
  EmptyFile,         // a file of no bytes
  IsFolder,          // a folder where a file was wanted
  PermissionDenied,  // the system refused access
  NameTooLong,       // a name, or the whole path, longer than the system allows
  ReadFailed,        // the device failed while reading
  NotPicture,        // no format that is read here
  Unsupported,       // a picture of a kind that is not read (detail names it)
  TooLarge,          // over kMaxPixels, or a side over a format's limit (detail names it)
  RowTooLarge,       // one row needs more memory than a row may have (detail names the limit)
  NoMemory,          // memory for the picture or the decoder cannot be had
  Truncated,         // the file ends before the picture does, and nothing was filled in
  Corrupt,           // anything else the decoder rejects
  // Writing
  BadSettings,         // save settings outside their ranges
  TooLargeForFormat,   // the picture is larger than the chosen file format can hold (detail names it)
  NoSpace,             // the disk is full
  QuotaExceeded,       // the user's disk quota is used up
  ReadOnlyFileSystem,  // the file system is mounted read-only
  Exists,              // the name was taken meanwhile, and replacing was not agreed
  NotWritableTarget,   // the name is a device, FIFO, socket or dangling symbolic link
  WriteFailed,         // anything else that stopped the file being written
};

// A status with the detail the words need (a size, a limit, a library's own reason in English).
struct Outcome {
  Status status = Status::Ok;
  QString detail;
  bool ok() const { return status == Status::Ok || status == Status::Incomplete; }
};

}  // namespace pelorin::codec
