// SPDX-License-Identifier: MIT
#include "canvas/PictureViewport.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

// Display pixels per arrow key press and per wheel notch.
constexpr int kLineStep = 20;

}  // namespace

PictureViewport::PictureViewport(Canvas& canvas, QWidget* parent)
    : QWidget(parent),
      canvas_(canvas),
      view_(new CanvasView(canvas, this)),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)) {
  // The view must not size itself to the canvas: layoutParts() gives it only the room that the
  // margins and bars leave.
  view_->setSizeFollowsCanvas(false);
  // Without tracking, moves would arrive only while a button is down, and the view could not
  // report the pixel under a hovering pointer.
  view_->setMouseTracking(true);
  for (QScrollBar* bar : {hBar_, vBar_}) {
    bar->setObjectName(bar == hBar_ ? QStringLiteral("PicDispHScroll") : QStringLiteral("PicDispVScroll"));
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setSingleStep(kLineStep);
    bar->hide();
    connect(bar, &QAbstractSlider::valueChanged, this, &PictureViewport::showView);
  }
  connect(&canvas, &Canvas::sizeChanged, this, &PictureViewport::layoutParts);
  // The filter sees the view's events before the view does, so a drag with the space bar held can
  // be taken out before it counts as a click.
  view_->installEventFilter(this);
  layoutParts();
}

// Returning true keeps an event from the view; a break lets it go on. The space bar arms panning,
// a left press then starts it, moves scroll, and the release ends it.
bool PictureViewport::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      update();
      break;
    case QEvent::FocusOut:
      // Once the focus is gone the release of the space bar goes elsewhere, so the panning state
      // is dropped here; otherwise it would stay armed.
      spaceHeld_ = false;
      panning_ = false;
      view_->unsetCursor();
      update();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeat also sends releases, which would switch the state off and on while the key is
      // held down.
      if (key->key() != Qt::Key_Space || key->isAutoRepeat()) break;
      spaceHeld_ = event->type() == QEvent::KeyPress;
      // During a drag the closed hand stays; the cursor is settled when the button comes up.
      if (!panning_) spaceHeld_ ? view_->setCursor(Qt::OpenHandCursor) : view_->unsetCursor();
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!spaceHeld_ || mouse->button() != Qt::LeftButton) break;
      panning_ = true;
      // The start is kept in global coordinates along with the scroll position, so each move is
      // worked out from the start and rounding does not add up.
      panFrom_ = mouse->globalPosition();
      panScroll_ = scrollPosition();
      view_->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!panning_) break;
      const QPointF moved = static_cast<QMouseEvent*>(event)->globalPosition() - panFrom_;
      // The picture follows the hand: from scroll position 100, a drag of 30 pixels to the right
      // gives 70. The scroll bars hold the result within their ranges.
      setScrollPosition(panScroll_ - moved.toPoint());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      // The release that ends a drag picks nothing.
      if (!panning_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      panning_ = false;
      // The space bar may have been let go during the drag, so the cursor depends on whether it is
      // still held.
      spaceHeld_ ? view_->setCursor(Qt::OpenHandCursor) : view_->unsetCursor();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void PictureViewport::paintEvent(QPaintEvent*) {
  if (!view_->hasFocus()) return;
  // Drawn whenever the picture has the focus, however it came: a click on the picture gives it
  // the keys too.
  QRect framed = view_->geometry();
  if (hBar_->isVisible()) framed |= hBar_->geometry();
  if (vBar_->isVisible()) framed |= vBar_->geometry();
  // The frame lies in the kFocusMargin ring that layoutParts() keeps free around the view and the
  // bars, so no child covers it.
  const QRect outer = framed.adjusted(-kFocusMargin, -kFocusMargin, kFocusMargin, kFocusMargin);
  QPainter painter(this);
  const QColor color = palette().color(QPalette::Highlight);
  painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), kFocusMargin)), color);
  painter.fillRect(QRect(QPoint(outer.left(), framed.bottom() + 1), QSize(outer.width(), kFocusMargin)),
                   color);
  // The side strips span only the inner height, as the top and bottom strips already include the
  // corners.
  painter.fillRect(QRect(QPoint(outer.left(), framed.top()), QSize(kFocusMargin, framed.height())), color);
  painter.fillRect(QRect(QPoint(framed.right() + 1, framed.top()), QSize(kFocusMargin, framed.height())),
                   color);
}

QPoint PictureViewport::scrollPosition() const { return QPoint(hBar_->value(), vBar_->value()); }

void PictureViewport::setScrollPosition(QPoint position) {
  hBar_->setValue(position.x());
  vBar_->setValue(position.y());
}

// Everything that depends on the zoom, the canvas size or the widget size is set again here, so
// this must run after a change to any of them.
void PictureViewport::layoutParts() {
  const QSize content = scale_.displaySize(canvas_.size());
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int m = kFocusMargin;
  const int innerW = std::max(0, width() - 2 * m);
  const int innerH = std::max(0, height() - 2 * m);
  // A bar along one edge takes room from the other direction, which may then need its bar too.
  bool needH = content.width() > innerW;
  bool needV = content.height() > innerH;
  // With 400 x 300 inside, bars 16 wide and content of 390 x 500, the vertical bar leaves 384
  // across, so the horizontal bar is needed too. One more pass is enough, since a bar once needed
  // stays needed.
  needH = content.width() > innerW - (needV ? extent : 0);
  needV = content.height() > innerH - (needH ? extent : 0);
  const int roomW = std::max(0, innerW - (needV ? extent : 0));
  const int roomH = std::max(0, innerH - (needH ? extent : 0));
  const QSize shown(std::min(content.width(), roomW), std::min(content.height(), roomH));

  // A new range can shift a bar's value, and its signal would then update the view halfway through
  // the layout. The signals are held back, and showView() is called once at the end.
  const QSignalBlocker blockH(hBar_);
  const QSignalBlocker blockV(vBar_);
  // The range is what does not fit: content 1000 wide with 384 shown scrolls from 0 to 616.
  hBar_->setRange(0, std::max(0, content.width() - shown.width()));
  hBar_->setPageStep(std::max(1, shown.width()));
  vBar_->setRange(0, std::max(0, content.height() - shown.height()));
  vBar_->setPageStep(std::max(1, shown.height()));
  hBar_->setGeometry(m, m + innerH - extent, roomW, extent);
  vBar_->setGeometry(m + innerW - extent, m, extent, roomH);
  hBar_->setVisible(needH);
  vBar_->setVisible(needV);
  view_->setGeometry(m, m, shown.width(), shown.height());
  showView();
  update();
}

// setView() ignores an unchanged scale and origin, so calling this once more than needed costs no
// repaint.
void PictureViewport::showView() { view_->setView(scale_, scrollPosition()); }

void PictureViewport::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

// The anchor is in the view's coordinates, and the picture point under it stays there as far as
// the scroll ranges allow. From 1:1 to double size with scroll 100 and anchor 50, the point is
// 150, shown at 300, so the new scroll is 250.
void PictureViewport::zoomTo(ViewScale scale, QPointF anchor) {
  if (scale == scale_) return;
  // This has to come before layoutParts(), while the view still holds the old scale and origin.
  const QPointF picture = view_->toPicture(anchor);
  scale_ = scale;
  layoutParts();
  const QPointF display = scale_.toDisplay(picture) - anchor;
  // The ranges already belong to the new scale; with the old ones the bars could cut this position
  // short.
  setScrollPosition(QPoint(int(std::lround(display.x())), int(std::lround(display.y()))));
  showView();
  emit scaleChanged(scale_);
}

// Zooming by key keeps the point under the pointer when it is over the view, and otherwise the
// middle of the view.
QPointF PictureViewport::keyboardAnchor() const {
  const QPoint pointer = view_->mapFromGlobal(QCursor::pos());
  if (view_->rect().contains(pointer)) return pointer;
  return QPointF(view_->width() / 2.0, view_->height() / 2.0);
}

void PictureViewport::zoomIn() { zoomTo(scale_.zoomedIn(), keyboardAnchor()); }
void PictureViewport::zoomOut() { zoomTo(scale_.zoomedOut(), keyboardAnchor()); }
void PictureViewport::zoomToOneToOne() { zoomTo(ViewScale(0), keyboardAnchor()); }

void PictureViewport::zoomToFit() {
  const QSize picture = canvas_.size();
  if (picture.isEmpty()) return;
  // The room is counted without scroll bars, as a picture that fits needs none. The lower limit of
  // 1 keeps the factor above 0 in a tiny widget.
  const double roomW = std::max(1, width() - 2 * kFocusMargin);
  const double roomH = std::max(1, height() - 2 * kFocusMargin);
  // The tighter direction decides: a 1000 x 500 picture in a room of 500 x 400 gives 0.5 and 0.8,
  // so 0.5 is the limit.
  const ViewScale fit = ViewScale::atMost(std::min(roomW / picture.width(), roomH / picture.height()));
  const bool changed = !(fit == scale_);
  scale_ = fit;
  layoutParts();
  setScrollPosition(QPoint(0, 0));
  showView();
  if (changed) emit scaleChanged(scale_);
}

// Unlike zoomToOneToOne(), this also scrolls back to the top-left corner, even when the scale is
// already 1:1.
void PictureViewport::resetView() {
  const bool changed = !scale_.isOneToOne();
  scale_ = ViewScale(0);
  layoutParts();
  setScrollPosition(QPoint(0, 0));
  showView();
  if (changed) emit scaleChanged(scale_);
}

void PictureViewport::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // One step per notch (120), adding up the small deltas of smooth wheels.
    wheelRemainder_ += angle.y() != 0 ? angle.y() : angle.x();
    // The event's position is relative to this widget, while zoomTo() expects one relative to the
    // view.
    const QPointF anchor = view_->mapFrom(this, event->position());
    // Three deltas of 50 make 150: one step is taken and 30 is carried over to the next event.
    while (wheelRemainder_ >= 120) {
      wheelRemainder_ -= 120;
      zoomTo(scale_.zoomedIn(), anchor);
    }
    while (wheelRemainder_ <= -120) {
      wheelRemainder_ += 120;
      zoomTo(scale_.zoomedOut(), anchor);
    }
    event->accept();
    return;
  }
  // A notch scrolls three lines; Shift turns the wheel across.
  const bool across = (event->modifiers() & Qt::ShiftModifier) || (angle.y() == 0 && angle.x() != 0);
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  QScrollBar* bar = across ? hBar_ : vBar_;
  // Turning the wheel forward gives a positive delta and scrolls back. Multiplying before dividing
  // lets small deltas count: 120 moves 60 pixels and 8 still moves 4.
  bar->setValue(bar->value() - delta * 3 * kLineStep / 120);
  event->accept();
}

void PictureViewport::keyPressEvent(QKeyEvent* event) {
  // Combinations with these keys are left to the parents; Shift alone does not stop the scrolling
  // keys.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
      // The action stays within the bar's range, so when all of the width is shown, with range 0
      // to 0, the key moves nothing.
      hBar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Right:
      hBar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_Up:
      vBar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Down:
      vBar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      vBar_->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      vBar_->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case Qt::Key_Home:
      setScrollPosition(QPoint(0, 0));
      break;
    case Qt::Key_End:
      setScrollPosition(QPoint(hBar_->maximum(), vBar_->maximum()));
      break;
    default:
      // The base class ignores the key, which passes it on to the parent, so this returns before
      // accept().
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace pelorin
