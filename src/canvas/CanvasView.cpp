// SPDX-License-Identifier: MIT
#include "canvas/CanvasView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace pelorin {

// The view holds a reference, so the canvas must outlive it. Size and visibility are copied here
// once because the connections below only bring later changes.
CanvasView::CanvasView(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
  // Qt then skips erasing the background, so paintEvent has to cover every dirty pixel itself,
  // including those past the picture's edge.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(canvas.size());
  setVisible(canvas.Visible());
  connect(&canvas, &Canvas::refreshed, this, qOverload<>(&QWidget::update));
  // The repaint is needed even when the widget keeps its own size, because the picture under it
  // has changed.
  connect(&canvas, &Canvas::sizeChanged, this, [this](QSize size) {
    if (followsCanvas_) setFixedSize(size);
    update();
  });
  connect(&canvas, &Canvas::visibleChanged, this, &QWidget::setVisible);
}

void CanvasView::setSizeFollowsCanvas(bool follows) {
  followsCanvas_ = follows;
  if (follows) {
    setFixedSize(canvas_.size());
  } else {
    // setFixedSize set both the minimum and the maximum; unless both are lifted, the owner's
    // setGeometry would be held to the old canvas size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void CanvasView::setView(ViewScale scale, QPoint origin) {
  // PictureViewport may send the same view several times in one zoom; stopping here spares the
  // repaint and a repeated viewChanged.
  if (scale == scale_ && origin == origin_) return;
  scale_ = scale;
  origin_ = origin;
  update();
  emit viewChanged();
}

QPointF CanvasView::toPicture(QPointF widgetPosition) const {
  // Adding the origin gives a position in the whole zoomed picture: at 2:1 with origin x 100,
  // widget x 50 is display x 150 and picture x 75.
  return scale_.toPicture(widgetPosition + QPointF(origin_));
}

QPoint CanvasView::pixelUnder(QPointF widgetPosition) const {
  return scale_.pixelUnder(widgetPosition + QPointF(origin_));
}

void CanvasView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  const QRect shown = dirty.translated(origin_);
  const QRgb fill = palette().color(QPalette::Window).rgb();
  if (scale_.isOneToOne()) {
    // The fill comes first because the dirty area may reach past the picture, where drawImage
    // leaves pixels alone.
    painter.fillRect(dirty, QColor(fill));
    painter.drawImage(dirty.topLeft(), canvas_.Image(), shown);
  } else {
    // Only the dirty part, each display pixel the exact colour of one picture pixel.
    painter.drawImage(dirty.topLeft(), renderScaled(canvas_.Image(), scale_, shown, fill));
  }
  if (hasFocus()) {
    // Drawn whenever the picture has the focus, however it came: the style's own focus rectangle
    // shows only after keyboard navigation, and a click on the picture gives it the keys.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole frame inside the
    // widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(event->button(), event->modifiers(), QPointF(pixelUnder(event->position())));
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  // Without mouse tracking, which PictureViewport turns on, moves arrive only while a button is
  // held.
  emit pointerMoved(pixelUnder(event->position()));
  QWidget::mouseMoveEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
  emit pointerLeft();
  QWidget::leaveEvent(event);
}

void CanvasView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// A drag enter event is also a drag move event, so one signal serves both. The event lives only
// during this call, so a receiver must answer it directly, not through a queued connection.
void CanvasView::dragEnterEvent(QDragEnterEvent* event) { emit OLEDragOver(event); }
void CanvasView::dragMoveEvent(QDragMoveEvent* event) { emit OLEDragOver(event); }
void CanvasView::dropEvent(QDropEvent* event) { emit OLEDragDrop(event); }

}  // namespace pelorin
