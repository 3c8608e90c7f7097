// SPDX-License-Identifier: MIT
#pragma once
// The batch command's pass where the output holds transparency: --write transparent, and
// --keep-alpha for pictures with alpha of their own. Colours are matched as they look over white,
// as everywhere.
#include <QImage>
#include <cstdint>

#include "cli/CliOptions.h"

namespace pelorin::cli {

// Whether the pass must keep or make alpha: --write transparent, or --keep-alpha on a picture
// (Format_ARGB32) that has alpha of its own.
bool needsAlphaPass(const CliOptions& options, const QImage& picture);

// Runs the options' pass on picture (Format_RGB32, or Format_ARGB32 with its own alpha) and leaves
// the result there as Format_ARGB32: with --write transparent the found pixels become transparent
// (0x00000000) and all others keep their colour and alpha; otherwise the found pixels are written as
// the pass writes them, with their own alpha. Returns the number of pixels found; -1 when memory for
// the picture as shown over white cannot be had.
std::int64_t runAlphaPass(const CliOptions& options, QImage& picture, int threads);

}  // namespace pelorin::cli
