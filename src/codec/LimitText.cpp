/*
 * Puts the picture's size and kMaxPixels into one message; its "16384 × 16384" is fixed text, not
 * derived from kMaxPixels.
 */
#include "codec/LimitText.h"

#include <QLocale>

#include "codec/CodecLimits.h"

namespace pelorin::codec {

QString tooLargeText(qint64 width, qint64 height) {
  return QStringLiteral(
             "画像が大きすぎます（%1 × %2 ピクセル）。開けるのは %3 ピクセル（16384 × 16384）までです。")
      .arg(width)
      .arg(height)
      .arg(QLocale(QLocale::English).toString(kMaxPixels));
}

}  // namespace pelorin::codec
