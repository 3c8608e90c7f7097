// SPDX-License-Identifier: MIT
#include "canvas/CanvasView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>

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

void CanvasView::setHighlight(std::optional<MatchHighlight> highlight) {
  if (highlight == highlight_) return;
  highlight_ = highlight;
  update();
}

DeviceMapping CanvasView::mapping() const { return DeviceMapping(scale_, devicePixelRatioF(), origin_); }

QPoint CanvasView::deviceOrigin() const {
  // The backing store places a widget at its logical offset times the ratio, rounded as the
  // painter rounds an image's position.
  const QPointF offset = QPointF(mapTo(window(), QPoint(0, 0))) * devicePixelRatioF();
  return QPoint(int(std::floor(offset.x() + 0.5)), int(std::floor(offset.y() + 0.5)));
}

QPoint CanvasView::pixelUnder(QPointF widgetPosition) const {
  // Counted in the window's device pixels, where the pointer's hot spot is a whole pixel.
  const QPointF inWindow = widgetPosition + QPointF(mapTo(window(), QPoint(0, 0)));
  const DeviceMapping shown = mapping();
  return shown.pictureAt(DeviceMapping::deviceUnder(inWindow, shown.ratio()) - deviceOrigin());
}

QPointF CanvasView::exactPosition(const QMouseEvent* event) const {
  // Qt 6.4 hands a widget its mouse position rounded to whole logical pixels; the position in the
  // window is exact. An event made for the widget alone carries its own position there instead.
  const QPointF fromWindow = event->scenePosition() - QPointF(mapTo(window(), QPoint(0, 0)));
  const QPointF apart = fromWindow - event->position();
  return std::abs(apart.x()) <= 0.5 && std::abs(apart.y()) <= 0.5 ? fromWindow : event->position();
}

void CanvasView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  const QRgb fill = palette().color(QPalette::Window).rgb();
  const DeviceMapping shown = mapping();
  const double ratio = shown.ratio();
  // Where the painter puts the widget's corner: the window's device pixels on screen, 0 in a grab.
  const QPointF corner = painter.deviceTransform().map(QPointF(0, 0));
  const QPointF cornerPixel(std::floor(corner.x() + 0.5), std::floor(corner.y() + 0.5));
  if (scale_.isOneToOne() && ratio == 1.0 && corner == cornerPixel && !highlight_) {
    painter.fillRect(dirty, QColor(fill));
    painter.drawImage(dirty.topLeft(), canvas_.Image(), dirty.translated(origin_));
    return;
  }
  // Every device pixel the dirty part touches, drawn one to one in device pixels, so that each
  // shows the picture pixel that a click on it picks, whichever repaint drew it.
  const QPointF shift = corner - cornerPixel;
  const int left = std::max(0, int(std::floor(dirty.left() * ratio + shift.x())) - 1);
  const int top = std::max(0, int(std::floor(dirty.top() * ratio + shift.y())) - 1);
  const int right = int(std::ceil((dirty.right() + 1) * ratio + shift.x())) + 1;
  const int bottom = int(std::ceil((dirty.bottom() + 1) * ratio + shift.y())) + 1;
  const QRect device(QPoint(left, top), QPoint(right - 1, bottom - 1));
  const QImage part = renderDevice(canvas_.Image(), shown, device, fill, highlight_ ? &*highlight_ : nullptr);
  painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
  painter.drawImage(QPointF(device.topLeft()) - shift, part);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(event->button(), event->modifiers(), QPointF(pixelUnder(exactPosition(event))));
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  emit pointerMoved(pixelUnder(exactPosition(event)));
  QWidget::mouseMoveEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
  emit pointerLeft();
  QWidget::leaveEvent(event);
}

// A drag enter event is also a drag move event, so one signal serves both. The event lives only
// during this call, so a receiver must answer it directly, not through a queued connection.
void CanvasView::dragEnterEvent(QDragEnterEvent* event) { emit OLEDragOver(event); }
void CanvasView::dragMoveEvent(QDragMoveEvent* event) { emit OLEDragOver(event); }
void CanvasView::dropEvent(QDropEvent* event) { emit OLEDragDrop(event); }

}  // namespace pelorin
