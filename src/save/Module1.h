// SPDX-License-Identifier: MIT
#pragma once
// The save settings of the running program: 0, 0, 0 (BMP) at start, kept until the program ends,
// never stored on disk, and changed only when the options dialog stores them.

#include "save/SaveSettings.h"

namespace pelorin::Module1 {

SaveSettings& saveSettings();

}  // namespace pelorin::Module1
