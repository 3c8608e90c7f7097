// SPDX-License-Identifier: MIT
#pragma once
// Pictures passed through in bands of rows, top to bottom, never held whole: what a band reader
// hands on and what a band writer takes. Rows are Format_RGB32 (0xFFRRGGBB), opaque, over white:
// exactly the pixels the whole-picture reader of the same file gives, row for row.

#include <QtGlobal>

#include "codec/Status.h"

namespace pelorin::codec {

// Where a band reader hands its rows.
class RowTarget {
 public:
  virtual ~RowTarget() = default;
  // Once, after the headers and before any memory for rows is taken. Anything but Ok stops the
  // reader, which returns that outcome.
  virtual Outcome start(qint64 width, qint64 height) = 0;
  // The next `count` rows, none skipped, `stride` bytes from one row to the next. The target may
  // change them in place; they are the reader's again once the call returns. Anything but Ok stops
  // the reader, which returns that outcome.
  virtual Outcome take(uchar* rows, qsizetype stride, int count) = 0;
};

// What a band writer takes: the picture's rows in order, in bands of any size, then finish().
class RowWriter {
 public:
  virtual ~RowWriter() = default;
  // The next `count` rows, `stride` bytes apart; read during the call only.
  virtual Outcome write(const uchar* rows, qsizetype stride, int count) = 0;
  // After the last row: the rest of the file. On any failure the device may hold part of a file.
  virtual Outcome finish() = 0;
};

// The largest picture a band reader takes: its format's own sides, and no more pixels than this.
struct RowLimits {
  qint64 maxWidth = 0;
  qint64 maxHeight = 0;
  qint64 maxPixels = 0;
};

}  // namespace pelorin::codec
