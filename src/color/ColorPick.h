// SPDX-License-Identifier: MIT
#pragma once
// Taking the colour to find from the picture: releasing any mouse button over the canvas, with any
// modifier keys, writes the channels of the pixel under the pointer into the three source fields,
// whose own Change validates and stores them. A release outside the canvas reads -1, which the
// fields turn into white. Nothing else is touched.

#include <QObject>
#include <QPointF>
#include <array>

#include "canvas/Canvas.h"
#include "canvas/CanvasView.h"
#include "platform/Controls.h"

namespace pelorin {

// The pixel that a position in canvas pixels falls on, rounded down; -1 for a negative (or not a
// number) coordinate, so that it reads as outside.
int pixelAt(double coordinate);

class ColorPick : public QObject {
  Q_OBJECT
 public:
  // The view, its canvas and the fields must outlive this object.
  ColorPick(CanvasView* PicDispView, const Canvas& PicDisp, std::array<TextBox*, 3> inText,
            QObject* parent = nullptr);

  void PicDisp_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF position);

 private:
  const Canvas& PicDisp_;
  std::array<TextBox*, 3> inText_;
};

}  // namespace pelorin
