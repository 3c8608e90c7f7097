// SPDX-License-Identifier: MIT
#pragma once
// The row kernels under the passes, and the raw row access that the passes share. Not for callers
// outside src/process: use Passes.h and PassRun.h.

#include <QImage>
#include <QRgb>

#include "process/Passes.h"

namespace pelorin::detail {

// One row of n pixels. in and out are the very same row (in place) or rows that do not overlap.
// key is the 24-bit RGB32 colour to find, or a value above 0xFFFFFF that matches nothing.
void maskRow(const QRgb* in, QRgb* out, qsizetype n, QRgb key);
void changeRow(const QRgb* in, QRgb* out, qsizetype n, QRgb key, QRgb write);

// A ColorMatch as the matching kernels take it: for each colour the lowest and the highest RGB32
// value that matches, byte by byte, with the top byte 0x00 and 0xFF so that it always passes. The
// colours are padded to a power of two by repeating the last one, which matches nothing more.
struct MatchKeys {
  QRgb lo[kMaxMatchColours] = {};
  QRgb hi[kMaxMatchColours] = {};
  int count = 0;      // 0, 1, 2, 4, 8 or 16
  bool exact = true;  // tolerance 0: lo and hi differ in the top byte only
  // Exactly, two or more colours and a slice of bits that tells them apart: slot
  // ((c >> sliceShift) ^ (c >> sliceMix)) % sliceSlots of the colour bits c holds the one colour
  // with that slot, or 0xFFFFFFFF, which no colour bits equal. sliceMix 32: no mixing in.
  // sliceSlots 0: no such slice.
  int sliceSlots = 0;  // 0, 8 or 16
  int sliceShift = 0;
  int sliceMix = 32;
  QRgb slotColours[16] = {};
  // With a tolerance: for colours 0-7 and 8-15, and for blue, green and red, the five nibble
  // tables that give the set of colours whose range holds a byte (see fillNibbleTables).
  bool nibbled = false;
  bool nibbleWhole = true;  // some range holds a whole nibble between its ends: table 0 is in use
  std::uint8_t nibbles[2][3][5][16] = {};
};
MatchKeys matchKeysFor(const ColorMatch& match);
// Fills keys.nibbles from keys.lo and keys.hi and sets keys.nibbled.
void fillNibbleTables(MatchKeys& keys);
bool keysMatch(const MatchKeys& keys, QRgb pixel);

// The same passes with MatchKeys; each returns how many of the row's pixels matched.
qsizetype maskRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys);
qsizetype changeRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write);
// Whether the matching kernels use AVX2 where the processor has it (the default) or SSE2 alone, so
// that tests reach both; returns whether AVX2 is now in use. Not while a pass runs.
bool setWideKernels(bool wanted);
// Whether five to sixteen colours with a tolerance use AVX-512 where the processor has it (the
// default) and AVX2 is in use; returns whether AVX-512 may now be used. Not while a pass runs.
bool setWidestKernels(bool wanted);

// The RGB32 colour bits that a packed colour to find matches, or 0xFFFFFFFF for no colour.
QRgb keyFor(PackedColor find);

// Where a pass reads and writes, fixed for its whole run, so that worker threads never call into
// QImage (whose scanLine() detaches and counts on every call).
struct PassRows {
  PassKind kind = PassKind::Mask;
  QRgb key = 0xFFFFFFFFu;
  QRgb write = 0xFFFFFFFFu;
  const MatchKeys* keys = nullptr;  // set: the matching kernels, which count, instead of key
  const uchar* in = nullptr;
  qsizetype inStride = 0;
  uchar* out = nullptr;
  qsizetype outStride = 0;
  int width = 0;
  int height = 0;
};

// Takes the row addresses of src and dst; dst is detached first, on this thread. False, with nothing
// taken, when src is not Format_RGB32 or dst is not of its size and format.
bool takeRows(PassRows& rows, const QImage& src, QImage& dst);

// Makes dst ready for a whole pass of src: a new picture of src's size where it has another size
// or format; an empty picture where src is empty. False when there is nothing to pass.
bool fitTarget(const QImage& src, QImage& dst);

// Rows [y0, y1), clipped to the picture, on this thread. Returns the matched pixels when rows.keys
// is set, 0 otherwise.
std::int64_t passRows(const PassRows& rows, int y0, int y1);
// The same rows in bands over up to `threads` cores; small jobs stay on fewer.
std::int64_t passRowsSplit(const PassRows& rows, int y0, int y1, int threads);

}  // namespace pelorin::detail
