// SPDX-License-Identifier: MIT
// The status line: the picture's size, the pixel under the pointer, the zoom and the last count.
#include <QCursor>
#include <QLabel>
#include <cmath>

#include "app/FormMain.h"
#include "app/StatusText.h"

namespace pelorin {

struct FormMain::StatusPart {
  explicit StatusPart(FormMain& form) : form(form) {}

  // The text is composed only when something it shows has changed, not on every mouse move.
  void show() {
    StatusInfo next;
    next.picture = form.PicDisp.size();
    next.scale = form.PicDispArea->scale();
    next.matches = matches;
    next.activity = activity;
    if (pointer) {
      const QPoint p = *pointer;
      if (p.x() >= 0 && p.y() >= 0 && p.x() < next.picture.width() && p.y() < next.picture.height()) {
        next.pointer = p;
        next.color = GetPixel(form.PicDisp, p.x(), p.y());
      }
    }
    if (shownOnce && next.picture == info.picture && next.pointer == info.pointer &&
        next.color == info.color && next.scale == info.scale && next.matches == info.matches &&
        next.activity == info.activity)
      return;
    info = next;
    shownOnce = true;
    form.StatusLine->setText(statusText(info));
  }
  // After a scroll or zoom the pointer stands over another pixel without moving.
  void followPointer() {
    CanvasView* view = form.PicDispView;
    const QPoint at = view->mapFromGlobal(QCursor::pos());
    if (view->underMouse() && view->rect().contains(at)) pointer = view->pixelUnder(at);
    show();
  }

  FormMain& form;
  std::optional<QPoint> pointer;
  std::optional<std::int64_t> matches;
  QString activity;
  StatusInfo info;
  bool shownOnce = false;
};

void FormMain::PartDeleter::operator()(StatusPart* part) const { delete part; }

void FormMain::createStatusPart() {
  status_.reset(new StatusPart(*this));
  StatusPart* part = status_.get();
  connect(PicDispView, &CanvasView::pointerMoved, this, [part](QPoint position) {
    part->pointer = position;
    part->show();
  });
  connect(PicDispView, &CanvasView::pointerLeft, this, [part] {
    part->pointer.reset();
    part->show();
  });
  connect(PicDispView, &CanvasView::viewChanged, this, [part] { part->followPointer(); });
  connect(&PicDisp, &Canvas::refreshed, this, [part] { part->show(); });
  connect(&PicDisp, &Canvas::sizeChanged, this, [part] { part->show(); });
  part->show();
}

void FormMain::showMatches(std::optional<std::int64_t> matches) {
  status_->matches = matches;
  status_->show();
}

void FormMain::showActivity(const QString& activity) {
  status_->activity = activity;
  status_->show();
}

}  // namespace pelorin
