// SPDX-License-Identifier: MIT
#pragma once
// The outcome of every reader and writer of the codec library, and of the file handling around them.
// Codes and typed details only: the words for them live above the codec (messages/), one set for
// each language.
#include <QString>
#include <cstdint>
#include <utility>
#include <variant>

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
  Unsupported,       // a picture of a kind that is not read (FormatDetail or BmpMaskDetail names it)
  TooLarge,          // over kMaxPixels, or a side over a format's limit (SizeDetail)
  RowTooLarge,       // one row needs more memory than a row may have (LimitDetail)
  NoMemory,          // memory for the picture or the decoder cannot be had
  Truncated,         // the file ends before the picture does, and nothing was filled in
  NoPictureData,     // the headers are whole, but not one pixel of the picture is in the file
  Corrupt,           // anything else the decoder rejects (ScanWorkDetail, or the library's reason)
  // Writing
  BadSettings,         // save settings outside their ranges
  TooLargeForFormat,   // the picture is larger than the chosen file format can hold (LimitDetail)
  NoSpace,             // the disk is full
  QuotaExceeded,       // the user's disk quota is used up
  ReadOnlyFileSystem,  // the file system is mounted read-only
  Exists,              // the name was taken meanwhile, and replacing was not agreed
  NotWritableTarget,   // the name is a device, FIFO, socket or dangling symbolic link
  WriteFailed,         // anything else that stopped the file being written
};

// What the words for a status need, as values: the words themselves are composed in src/messages,
// in each language, and nothing here is a sentence.

// A picture's width and height, as its file claims them or as it is.
struct SizeDetail {
  qint64 width = 0;
  qint64 height = 0;
  friend bool operator==(const SizeDetail&, const SizeDetail&) = default;
};

// A limit that the file or the picture goes past, and its value.
struct LimitDetail {
  enum class Of : std::uint8_t {
    RowPixels,    // the widest row a picture may have, in pixels
    JpegSide,     // the longest side a JPEG file can hold; width and height are the picture's
    StreamBytes,  // the most bytes a stream may bring for the picture its headers claim (or the largest)
    WebpSide,     // the longest side a WebP file can hold; width and height are the picture's
  };
  Of of = Of::RowPixels;
  qint64 value = 0;
  qint64 width = 0;
  qint64 height = 0;
  friend bool operator==(const LimitDetail&, const LimitDetail&) = default;
};

// The name of a file format or of a kind of picture ("TIFF", "12-bit JPEG"): a name, never translated.
struct FormatDetail {
  QString name;
  friend bool operator==(const FormatDetail&, const FormatDetail&) = default;
};

// A BMP whose colour masks cannot be read.
struct BmpMaskDetail {
  enum class Problem : std::uint8_t { BeyondPixelBits, Gaps, Overlap, AllZero };
  Problem problem = Problem::AllZero;
  std::uint32_t mask = 0;  // BeyondPixelBits, Gaps: the mask
  int pixelBits = 0;       // BeyondPixelBits: the bits of a pixel
  friend bool operator==(const BmpMaskDetail&, const BmpMaskDetail&) = default;
};

// JPEG scans that go over the picture more often than their data pays for (JpegReader.h).
struct ScanWorkDetail {
  qint64 passes = 0;     // whole passes over the picture's blocks when the reading stopped
  qint64 dataBytes = 0;  // the entropy-coded bytes of the scans by then
  friend bool operator==(const ScanWorkDetail&, const ScanWorkDetail&) = default;
};

// A save setting out of its range, and the value given.
struct SettingDetail {
  enum class Of : std::uint8_t {
    Picture,       // there is no picture to save
    PngChoice,     // the PNG choice, 0..2
    JpegQuality,   // the JPEG quality, 1..100
    SaveFormat,    // the file format, 0..2
    SampleFormat,  // the picture's own samples (a QImage::Format) that no file layout holds
    WebpQuality,   // the WebP quality, 0..100
  };
  Of of = Of::Picture;
  qint64 value = 0;
  friend bool operator==(const SettingDetail&, const SettingDetail&) = default;
};

// The system's errno for a failure it reported.
struct ErrnoDetail {
  int code = 0;
  friend bool operator==(const ErrnoDetail&, const ErrnoDetail&) = default;
};

// A library's or a device's own reason, in its own words (the C libraries' are English).
struct ReasonDetail {
  QString text;
  friend bool operator==(const ReasonDetail&, const ReasonDetail&) = default;
};

using Detail = std::variant<std::monostate, SizeDetail, LimitDetail, FormatDetail, BmpMaskDetail,
                            ScanWorkDetail, SettingDetail, ErrnoDetail, ReasonDetail>;

// How a read, a write or a file operation went: every reader, writer and loader answers with one.
struct Outcome {
  Outcome() = default;
  Outcome(Status status, Detail detail = {}) : status(status), detail(std::move(detail)) {}
  Status status = Status::Ok;
  Detail detail;
  // The picture or file is there: Ok, or Incomplete (read, with a part filled in).
  bool ok() const { return status == Status::Ok || status == Status::Incomplete; }
  bool incomplete() const { return status == Status::Incomplete; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace pelorin::codec
