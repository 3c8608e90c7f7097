// SPDX-License-Identifier: MIT
#pragma once
// A colour written as text, as the batch command and the Python module take it.
#include <QString>
#include <optional>

#include "core/PackedColor.h"

namespace pelorin {

// "R,G,B" or "rgb(R, G, B)" with each 0..255, "#RRGGBB", "#RGB" or one of the 147 SVG colour names
// (any case).
std::optional<PackedColor> parseColour(const QString& text);

}  // namespace pelorin
