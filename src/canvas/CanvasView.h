#pragma once
// The widget that shows a canvas: a picture box sized to its canvas.

#include <QWidget>

#include "canvas/Canvas.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace pelorin {

// Paints a canvas at 1:1 and takes its size; the parent clips whatever does not fit.
class CanvasView : public QWidget {
  Q_OBJECT
 public:
  CanvasView(Canvas& canvas, QWidget* parent = nullptr);
  Canvas& canvas() const { return canvas_; }

 signals:
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
  // Set event->setDropAction / acceptProposedAction to allow a drop; ignore to refuse it.
  void OLEDragOver(QDragMoveEvent* event);
  void OLEDragDrop(QDropEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  Canvas& canvas_;
};

}  // namespace pelorin
