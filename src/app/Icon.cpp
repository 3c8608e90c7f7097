// SPDX-License-Identifier: MIT
#include "app/Icon.h"

// Builds the icon from PNG resources; the initialiser stays outside the namespace because
// Q_INIT_RESOURCE does not work inside one.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace pelorin {

QIcon pelorinIcon() {
  initIconResources();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/pelorin-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace pelorin
