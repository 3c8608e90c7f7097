// SPDX-License-Identifier: MIT
#pragma once
// The picture area: a canvas view at the area's top-left corner, as large as the zoomed picture but
// no larger than the area, with scroll bars along the area's right and bottom edges only while the
// picture does not fit. The wheel scrolls (Shift: across, Ctrl: zooms about the pointer); with the
// picture focused, the arrow keys, Page Up/Down and Home/End scroll, and a drag with the left button
// while Space is held moves the picture (a click without Space still reaches the view). While the picture has
// the focus a frame runs round the view and its bars, in a margin of kFocusMargin kept free for it, so that
// it never covers a picture pixel.

#include <QPointF>
#include <QWidget>

#include "canvas/CanvasView.h"
#include "canvas/ViewScale.h"

class QScrollBar;

namespace pelorin {

class PictureViewport : public QWidget {
  Q_OBJECT
 public:
  explicit PictureViewport(Canvas& canvas, QWidget* parent = nullptr);
  static constexpr int kFocusMargin = 2;

  CanvasView* view() const { return view_; }
  QScrollBar* horizontalBar() const { return hBar_; }
  QScrollBar* verticalBar() const { return vBar_; }

  ViewScale scale() const { return scale_; }
  // The display pixel shown at the view's top-left corner.
  QPoint scrollPosition() const;
  void setScrollPosition(QPoint position);

  // Zooms so that the picture point under `anchor` (a position in the view) stays under it.
  void zoomTo(ViewScale scale, QPointF anchor);
  // Zooms about the pointer when it is over the view, else about the view's middle.
  void zoomIn();
  void zoomOut();
  void zoomToOneToOne();
  // The largest step at which the whole picture shows without scroll bars.
  void zoomToFit();
  // 1:1 at the picture's top-left corner, as a newly opened picture starts.
  void resetView();

 signals:
  void scaleChanged(ViewScale scale);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void layoutParts();
  void showView();
  QPointF keyboardAnchor() const;

  Canvas& canvas_;
  CanvasView* view_;
  QScrollBar* hBar_;
  QScrollBar* vBar_;
  ViewScale scale_;
  int wheelRemainder_ = 0;
  bool spaceHeld_ = false;
  bool panning_ = false;
  QPointF panFrom_;
  QPoint panScroll_;
};

}  // namespace pelorin
