// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace pelorin {

// The program's icon, 32 x 32 and 16 x 16.
QIcon pelorinIcon();

}  // namespace pelorin
