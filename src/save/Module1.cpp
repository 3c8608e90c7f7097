// SPDX-License-Identifier: MIT
#include "save/Module1.h"

namespace pelorin::Module1 {

SaveSettings& saveSettings() {
  static SaveSettings settings;
  return settings;
}

}  // namespace pelorin::Module1
