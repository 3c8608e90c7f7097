#include "canvas/CanvasView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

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

FillShape::FillShape(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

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
  client_->setGeometry(contentsRect());
}

}  // namespace pelorin
