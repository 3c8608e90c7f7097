// SPDX-License-Identifier: MIT
#include "color/ColorPick.h"

#include <climits>
#include <cmath>

#include "color/ChannelText.h"
#include "color/SplitColor.h"

namespace pelorin {

// Carries a mouse release on the canvas into the three source fields: the position is rounded down
// to a pixel, its packed colour is read and split, and each channel is written as decimal text.
int pixelAt(double coordinate) {
  // Written as a negated test so that NaN, which fails every comparison, also gives -1.
  if (!(coordinate >= 0.0)) return -1;
  const double pixel = std::floor(coordinate);
  return pixel >= double(INT_MAX) ? INT_MAX : int(pixel);
}

ColorPick::ColorPick(CanvasView* PicDispView, const Canvas& PicDisp, std::array<TextBox*, 3> inText,
                     QObject* parent)
    : QObject(parent), PicDisp_(PicDisp), inText_(inText) {
  connect(PicDispView, &CanvasView::MouseUp, this, &ColorPick::PicDisp_MouseUp);
}

void ColorPick::PicDisp_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPointF position) {
  const std::int32_t c = PicDisp_.Point(pixelAt(position.x()), pixelAt(position.y()));
  const ColorRGB rgb = SplitColor(c);
  // Each write runs its field's Change to the end before the next.
  inText_[0]->setText(decimalText(rgb.R));
  inText_[1]->setText(decimalText(rgb.G));
  inText_[2]->setText(decimalText(rgb.B));
}

}  // namespace pelorin
