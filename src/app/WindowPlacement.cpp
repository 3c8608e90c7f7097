// SPDX-License-Identifier: MIT
#include "app/WindowPlacement.h"

#include <algorithm>

namespace pelorin {

// Keeps the design position if the whole frame fits there, otherwise centres each axis separately.
QPoint placeWindow(QSize frameSize, QPoint designPos, QRect available) {
  if (available.contains(QRect(designPos, frameSize))) return designPos;
  // A 1000-wide frame on 800 gives -100, raised to 0.
  const int x = available.x() + std::max(0, (available.width() - frameSize.width()) / 2);
  const int y = available.y() + std::max(0, (available.height() - frameSize.height()) / 2);
  return QPoint(x, y);
}

}  // namespace pelorin
