// SPDX-License-Identifier: MIT
// The status line: the picture's size, the pixel under the pointer, the zoom and the last count.
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/FormMain.h"
#include "app/StatusText.h"
#include "codec/FileAccess.h"
#include "process/MatchCount.h"

namespace pelorin {

struct FormMain::StatusPart {
  explicit StatusPart(FormMain& form) : form(form) {
    // The three fields of one pick change one after another: one count for all of them.
    recount.setSingleShot(true);
    recount.setInterval(0);
    QObject::connect(&recount, &QTimer::timeout, &form, [this] { countNow(); });
  }

  void countNow() {
    const PackedColor find = packRgb(form.inColor[0], form.inColor[1], form.inColor[2]);
    if (form.MatchOverlay->isChecked())
      form.PicDispView->setHighlight(MatchHighlight{rgb32FromPacked(find), form.tolerance});
    else
      form.PicDispView->setHighlight(std::nullopt);
    if (counting) matches = countMatches(form.PicDisp.Image(), find, form.tolerance, 0);
    show();
  }

  // The text is composed only when something it shows has changed, not on every mouse move.
  void show() {
    StatusInfo next;
    next.picture = form.PicDisp.size();
    next.scale = form.PicDispArea->scale();
    next.matches = matches;
    next.activity = activity;
    next.tolerance = form.tolerance;
    if (pointer) {
      const QPoint p = *pointer;
      if (p.x() >= 0 && p.y() >= 0 && p.x() < next.picture.width() && p.y() < next.picture.height()) {
        next.pointer = p;
        next.color = GetPixel(form.PicDisp, p.x(), p.y());
      }
    }
    if (shownOnce && next.picture == info.picture && next.pointer == info.pointer &&
        next.color == info.color && next.scale == info.scale && next.matches == info.matches &&
        next.activity == info.activity && next.tolerance == info.tolerance)
      return;
    info = next;
    shownOnce = true;
    form.StatusLine->setText(statusText(info));
  }
  // "flat.png – Pelorin", marked while the picture shown is not what the file holds.
  void showTitle() {
    if (document.isEmpty()) {
      form.setWindowTitle(QStringLiteral("Pelorin"));
      form.setWindowModified(false);
      return;
    }
    const QString name = codec::displayPath(QFileInfo(document).fileName());
    form.setWindowTitle(QStringLiteral("%1[*] – Pelorin").arg(name));
    // Shared pixels compare at once; a run's new pixels cost one look at the rows.
    form.setWindowModified(!(form.PicDisp.Image() == clean));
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
  bool counting = false;  // the colour has been changed or run: the count follows it
  QTimer recount;
  QString document;  // the file last loaded or saved
  QImage clean;      // what it holds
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
  for (TextBox* field : inText)
    connect(field, &TextBox::Change, this, [this, part] {
      part->counting = true;
      followMatches();
    });
  connect(MatchOverlay, &QAction::toggled, this, [this] { followMatches(); });
  connect(&PicDisp, &Canvas::refreshed, this, [part] {
    part->show();
    part->showTitle();
  });
  connect(&PicDisp, &Canvas::sizeChanged, this, [part] { part->show(); });
  part->show();
}

void FormMain::showMatches(std::optional<std::int64_t> matches) {
  status_->matches = matches;
  if (matches) status_->counting = true;
  status_->show();
}

void FormMain::followMatches() { status_->recount.start(); }

void FormMain::setTolerance(int value) {
  tolerance = std::clamp(value, 0, 255);
  followMatches();
}

void FormMain::markSaved(const QString& path, const QImage& picture) {
  status_->document = path;
  status_->clean = picture;
  status_->showTitle();
}

void FormMain::showActivity(const QString& activity) {
  status_->activity = activity;
  status_->show();
}

}  // namespace pelorin
