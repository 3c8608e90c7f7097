// SPDX-License-Identifier: MIT
#pragma once
// The widget that shows a canvas: a picture box sized to its canvas, or, inside a PictureViewport,
// the visible window onto the canvas at a zoom and scroll position.

#include <QPoint>
#include <QWidget>
#include <optional>

#include "canvas/Canvas.h"
#include "canvas/ViewScale.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace pelorin {

// Paints a canvas and by default takes its size at 1:1; the parent clips whatever does not fit.
// Positions it reports are in picture pixels, whatever the zoom and scroll position.
class CanvasView : public QWidget {
  Q_OBJECT
 public:
  CanvasView(Canvas& canvas, QWidget* parent = nullptr);
  Canvas& canvas() const { return canvas_; }

  // False: the owner sizes the widget and it shows the part of the zoomed picture that starts at
  // origin() (in display pixels).
  void setSizeFollowsCanvas(bool follows);
  ViewScale scale() const { return scale_; }
  QPoint origin() const { return origin_; }
  void setView(ViewScale scale, QPoint origin);

  // The picture position under a widget position (fractional, for zooming about it).
  QPointF toPicture(QPointF widgetPosition) const;
  // The picture pixel drawn under a widget position (logical, fractional): what a click there picks.
  QPoint pixelUnder(QPointF widgetPosition) const;
  // How the view's device pixels show the picture now.
  DeviceMapping mapping() const;
  // Matches drawn over the picture; empty: none.
  void setHighlight(std::optional<MatchHighlight> highlight);
  std::optional<MatchHighlight> highlight() const { return highlight_; }

 signals:
  // position: the picture pixel shown under the pointer, -1 before the picture's left or top edge.
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
  // The pointer moved over the picture to the pixel shown there.
  void pointerMoved(QPoint pixel);
  void pointerLeft();
  // The zoom or the scroll position changed.
  void viewChanged();
  // Set event->setDropAction / acceptProposedAction to allow a drop; ignore to refuse it.
  void OLEDragOver(QDragMoveEvent* event);
  void OLEDragDrop(QDropEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The mouse position as exact as the event holds it.
  QPointF exactPosition(const QMouseEvent* event) const;
  // Where the view's top-left device pixel lies among its window's device pixels.
  QPoint deviceOrigin() const;

  Canvas& canvas_;
  bool followsCanvas_ = true;
  ViewScale scale_;
  QPoint origin_;
  std::optional<MatchHighlight> highlight_;
};

}  // namespace pelorin
