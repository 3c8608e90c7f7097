// SPDX-License-Identifier: MIT
#pragma once
// Design places and sizes are in twips; at 96 dots per inch 15 twips make one pixel.

#include <QWidget>

namespace pelorin {

constexpr int px(int twips) { return twips / 15; }

inline void placeTwips(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(px(left), px(top), px(width), px(height));
}

}  // namespace pelorin
