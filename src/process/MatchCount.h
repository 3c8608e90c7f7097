// SPDX-License-Identifier: MIT
#pragma once
// Counting the pixels of one colour, as a pass would match them: whole rows of RGB32 memory.
#include <QImage>
#include <cstdint>

#include "core/PackedColor.h"

namespace pelorin {

// The number of pixels whose red, green and blue equal `color` (alpha is not looked at). The image
// must be Format_RGB32 or Format_ARGB32; anything else counts nothing. Runs on the shared pool.
std::int64_t countMatches(const QImage& image, PackedColor color, int threads = 0);
// The same with a tolerance: pixels whose red, green and blue each lie within `tolerance` of
// color's (0: exactly, as above).
std::int64_t countMatches(const QImage& image, PackedColor color, int tolerance, int threads);

}  // namespace pelorin
