// SPDX-License-Identifier: MIT
#pragma once
// The mask and recolour passes over whole rows of 32-bit pixels. Pure: no widgets, no event loop.
//
// A pixel matches when its 24 colour bits equal the colour to find exactly; the RGB32 top byte of the
// source is not looked at. A colour to find with a non-zero top byte (kInvalidColor) is no colour and
// matches nothing. Every pixel written carries the RGB32 top byte 0xFF.
//
// Rows outside the picture are ignored. The row functions write nothing when src is not
// Format_RGB32 or dst is not of src's size and format. They detach dst first, so two of them must
// not work on one dst at the same time: runPass splits a picture over cores itself.

#include <QImage>
#include <cstdint>

#include "core/PackedColor.h"

namespace pelorin {

enum class PassKind { Mask, Change };

// Rows [y0, y1) of src compared with find (packed colour, red lowest byte, see canvas/Canvas.h), written
// into dst of the same size and Format_RGB32. dst may be the very same QImage object as src (in place).
// Mask: black where the pixel matches, white elsewhere.
void MakeMaskRows(const QImage& src, QImage& dst, PackedColor find, int y0, int y1);
// Change: write where the pixel matches; every other pixel of those rows of dst is src's own, so that
// in place nothing else changes.
void ChangeColorRows(const QImage& src, QImage& dst, PackedColor find, PackedColor write, int y0, int y1);

// The whole picture, rows split over up to `threads` cores (0 = all cores). A dst of another size or
// format is first replaced by a new picture of src's size; an empty src gives an empty dst. A src
// that is not Format_RGB32 is left alone, and so is dst then.
void runPass(PassKind kind, const QImage& src, QImage& dst, PackedColor find, PackedColor write,
             int threads = 0);

// What the command line looks for: up to kMaxMatchColours colours, each with the same tolerance. A
// pixel matches when, for one of the colours, each of its red, green and blue differs from that
// colour's by at most `tolerance` (0: exactly). No colour matches nothing.
inline constexpr int kMaxMatchColours = 16;
struct ColorMatch {
  PackedColor colours[kMaxMatchColours] = {};
  int count = 0;      // colours in use, 0..kMaxMatchColours
  int tolerance = 0;  // 0..255
};

// The rule above for one RGB32 pixel, plainly: the reference for the row kernels.
bool colorMatches(const ColorMatch& match, QRgb pixel);

// runPass with a ColorMatch; returns how many pixels matched. The same rows, threads and target
// rules; 0 when nothing was passed.
std::int64_t runMatchPass(PassKind kind, const QImage& src, QImage& dst, const ColorMatch& match,
                          PackedColor write, int threads = 0);

// The number of cores that `threads` asks for: 0 means all of them; at least 1.
int passThreads(int threads);

}  // namespace pelorin
