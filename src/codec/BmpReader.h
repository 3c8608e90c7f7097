// SPDX-License-Identifier: MIT
#pragma once
// 16-bit BMP pictures, decoded here so that every channel width scales to 0..255 by bit
// replication (a 5-bit 31 is 255, not 248).
#include <QImage>

#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// True when the BMP at the device's current position is one readBmp16 decodes: 16 bits a pixel,
// uncompressed (5-5-5) or with bit fields (5-6-5 and any other masks). The position is kept.
bool isBmp16(QIODevice& device);

// Decodes such a BMP from the device's current position into *picture (Format_RGB32, an alpha mask
// flattened over white). The caller has already checked its size and that every row is there.
// Corrupt for a header this cannot use; NoMemory; Truncated when rows cannot be read.
Outcome readBmp16(QIODevice& device, QImage* picture);

}  // namespace pelorin::codec
