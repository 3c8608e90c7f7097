// SPDX-License-Identifier: MIT
#include "app/StatusText.h"

#include <cmath>

#include "messages/WindowWords.h"

namespace pelorin {

// The text is formed first and then trimmed of trailing zeros, so 150.00 ends as "150".
QString percentText(ViewScale scale) {
  // 1/16 is 6.25 %, shown exactly; 1/3 and 2/3 to a tenth.
  const double percent = scale.factor() * 100.0;
  QString text = QString::number(percent, 'f', 2);
  // Two decimals stay only when they read back as the same value: 6.25 does, while 33.33 is not
  // 33.333... and becomes 33.3.
  if (std::abs(text.toDouble() - percent) > 1e-9) text = QString::number(percent, 'f', 1);
  while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.'))) text.chop(1);
  return text;
}

QString statusText(const StatusInfo& info) {
  QString text = windowWords().statusSize.arg(info.picture.width()).arg(info.picture.height());
  if (info.pointer) {
    // The colour is unpacked from its lowest byte upwards as red, green and blue, so 0x0000FF
    // shows R=255 G=0 B=0.
    text += windowWords()
                .statusPointer.arg(info.pointer->x())
                .arg(info.pointer->y())
                .arg(info.color & 0xFF)
                .arg(info.color >> 8 & 0xFF)
                .arg(info.color >> 16 & 0xFF);
  }
  text += windowWords().statusZoom.arg(percentText(info.scale));
  if (info.tolerance != 0) text += windowWords().statusTolerance.arg(info.tolerance);
  // A run that matched nothing holds 0 and is still shown; only an unset value hides the count.
  if (info.matches) text += windowWords().statusMatches.arg(groupedNumber(*info.matches));
  if (!info.activity.isEmpty()) text += QStringLiteral(" | ") + info.activity;
  return text;
}

}  // namespace pelorin
