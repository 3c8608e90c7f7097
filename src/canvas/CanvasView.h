#pragma once
// The widgets that show canvases: a picture box sized to its canvas, and the progress box.

#include <QFrame>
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

// The filled bar inside the progress box; its width is set in the box's pixels.
class FillShape : public QWidget {
  Q_OBJECT
 public:
  FillShape(QColor fill, QWidget* parent = nullptr);
  double Width() const { return width_; }
  void setWidth(double width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  double width_ = 0;
};

// A bordered box holding the fill shape; ScaleWidth is its inner width.
class ProgressBox : public QFrame {
  Q_OBJECT
 public:
  explicit ProgressBox(QWidget* parent = nullptr);
  int ScaleWidth() const { return contentsRect().width(); }
  int ScaleHeight() const { return contentsRect().height(); }
  FillShape* ShpBar;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_;  // the inside of the border, which clips the fill
};

}  // namespace pelorin
