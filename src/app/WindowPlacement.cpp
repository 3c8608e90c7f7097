// SPDX-License-Identifier: MIT
#include "app/WindowPlacement.h"

#include <algorithm>

namespace pelorin {

QRect placeWindow(QSize frameSize, QPoint designPos, QRect available) {
  if (available.contains(QRect(designPos, frameSize))) return QRect(designPos, frameSize);
  // Each direction shrinks on its own: an 800 x 900 frame on a 1000 x 700 area at (0, 0) becomes
  // 800 x 700 at (100, 0).
  const QSize size = frameSize.boundedTo(available.size());
  const int x = available.x() + (available.width() - size.width()) / 2;
  const int y = available.y() + (available.height() - size.height()) / 2;
  return QRect(QPoint(x, y), size);
}

}  // namespace pelorin
