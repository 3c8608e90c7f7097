// SPDX-License-Identifier: MIT
#include "core/OverWhite.h"

namespace pelorin {

// Lays pictures over white: flattenOverWhite brings a picture with alpha to non-premultiplied
// ARGB32, has flattenRowOverWhite blend each row in place, then relabels the same buffer as RGB32.
void flattenRowOverWhite(QRgb* row, qsizetype width) {
  for (qsizetype x = 0; x < width; ++x) {
    const QRgb p = row[x];
    const int a = int(p >> 24);
    if (a == 255) continue;
    // Red 200 at alpha 100 gives (20000 + 39525 + 127) / 255 = 233. qRgb sets the alpha byte to
    // 255, which the relabelling as RGB32 relies on.
    row[x] = qRgb(overWhite(qRed(p), a), overWhite(qGreen(p), a), overWhite(qBlue(p), a));
  }
}

QImage flattenOverWhite(QImage picture) {
  if (picture.isNull()) return picture;
  if (!picture.hasAlphaChannel()) {
    if (picture.format() == QImage::Format_RGB32) return picture;
    return picture.convertToFormat(QImage::Format_RGB32);
  }
  if (picture.format() != QImage::Format_ARGB32) {
    picture.convertTo(QImage::Format_ARGB32);
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32) return QImage();
  }
  const qsizetype width = picture.width();
  for (int y = 0; y < picture.height(); ++y)
    flattenRowOverWhite(reinterpret_cast<QRgb*>(picture.scanLine(y)), width);
  // Same memory layout: opaque ARGB32 is RGB32.
  picture.reinterpretAsFormat(QImage::Format_RGB32);
  return picture;
}

}  // namespace pelorin
