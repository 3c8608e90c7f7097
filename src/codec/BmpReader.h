// SPDX-License-Identifier: MIT
#pragma once
// 16- and 32-bit BMP pictures, decoded here so that channels of every width (1 to 32 bits) scale to
// 0..255 by one rule, bit replication from the top (a 5-bit 31 is 255, not 248), and the same
// layout gives the same colours in a 16- and a 32-bit file.
#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

class RowTarget;
struct RowLimits;

// True when the BMP at the device's current position is one readBmpDirectColour decodes: 16 or 32
// bits a pixel, uncompressed (16-bit 5-5-5, 32-bit 8-8-8) or with bit fields (any masks, an alpha
// mask too). The position is kept.
bool isBmpDirectColour(QIODevice& device);

// Decodes such a BMP from the device's current position into *picture (Format_RGB32, an alpha mask
// flattened over white). The caller has already checked its size and that every row is there.
// Unsupported, with the reason, for masks that are not one run of bits each within the pixel,
// that overlap, or that are all zero; Corrupt for a header this cannot use; NoMemory; Truncated
// when rows cannot be read.
Outcome readBmpDirectColour(QIODevice& device, QImage* picture);

// True for the BMP files readBmpBands reads: those readBmpDirectColour decodes, and uncompressed
// ones of 1, 4, 8 or 24 bits a pixel with a Windows header that Qt's reader takes, read here as
// it reads them.
bool isBmpReadInBands(QIODevice& device);

// Such a file's rows in bands of bandRows rows (0: about a megabyte of them) handed to target top
// to bottom, each band read by seeking to it (a bottom-up file's from its end backwards), for a
// picture within limits: past them TooLarge before the target starts. The caller has checked that
// every row is there; the device must seek.
Outcome readBmpBands(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows);

}  // namespace pelorin::codec
