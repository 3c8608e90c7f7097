// SPDX-License-Identifier: MIT
#pragma once
// Limits every decoder and encoder of the codec library keeps.

#include <QtGlobal>

namespace pelorin::codec {

// Largest picture in pixels: 16384 x 16384.
inline constexpr qint64 kMaxPixels = 268'435'456;

// Widest PNG row: Format_RGB32 keeps a row's bits in an int.
inline constexpr qint64 kMaxPngRowPixels = (qint64(0x7FFFFFFF) - 31) / 32;

// True when a width x height picture lies within the limit (both at least 1).
bool withinPixelLimit(qint64 width, qint64 height);

// JPEG: a multi-scan file's scans may go over the picture's blocks this many times in all, over
// kJpegFreeBlocks more, and beyond over as many blocks as their entropy-coded bytes pay for, this
// many a byte. A real scan that adds nothing (all its blocks one end-of-band run) is paid by the
// picture's other scans; a file of many such scans over a large picture is refused before it takes
// more than a few passes. An arithmetic-coded scan of a solid colour costs next to no bytes, as the
// hollow scans of a bomb do: nothing in the data tells them apart, so a small picture of many such
// scans is read on the fixed blocks (a few hundredths of a second), a large one refused.
inline constexpr qint64 kJpegFreePasses = 4;
inline constexpr qint64 kJpegFreeBlocks = qint64(1) << 22;
inline constexpr qint64 kJpegBlocksPerByte = 256;

}  // namespace pelorin::codec
