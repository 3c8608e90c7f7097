// SPDX-License-Identifier: MIT
#include "platform/ProgressBox.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace pelorin {

FillShape::FillShape(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {
  // Mouse events pass through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Keeps the exact width in width_ while the widget gets whole pixels: 12.4 gives 12, and -3 gives
// 0. The resize is skipped when the rounded width is unchanged.
void FillShape::setWidth(double width) {
  width_ = width;
  const int pixels = int(std::lround(std::max(0.0, width)));
  if (pixels != this->width()) resize(pixels, height());
}

void FillShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), fill_);
}

ProgressBox::ProgressBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAutoFillBackground(true);
  client_ = new QWidget(this);
  ShpBar = new FillShape(QColor(0x00, 0xFF, 0xFF), client_);
  ShpBar->setObjectName(QStringLiteral("ShpBar"));
}

void ProgressBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // contentsRect leaves out the frame line, and a child is clipped to its parent, so the bar
  // inside client_ cannot paint over the border.
  client_->setGeometry(contentsRect());
}

}  // namespace pelorin
