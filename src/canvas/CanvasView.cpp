#include "canvas/CanvasView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace pelorin {

CanvasView::CanvasView(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(canvas.size());
  setVisible(canvas.Visible());
  connect(&canvas, &Canvas::refreshed, this, qOverload<>(&QWidget::update));
  connect(&canvas, &Canvas::sizeChanged, this, [this](QSize size) {
    setFixedSize(size);
    update();
  });
  connect(&canvas, &Canvas::visibleChanged, this, &QWidget::setVisible);
}

void CanvasView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.drawImage(dirty.topLeft(), canvas_.Image(), dirty);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(event->button(), event->modifiers(), event->position());
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event) { emit OLEDragOver(event); }
void CanvasView::dragMoveEvent(QDragMoveEvent* event) { emit OLEDragOver(event); }
void CanvasView::dropEvent(QDropEvent* event) { emit OLEDragDrop(event); }

}  // namespace pelorin
