// SPDX-License-Identifier: MIT
// The status line: the picture's size, the pixel under the pointer, the zoom and the last count.
#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/FormMain.h"
#include "app/FormMain_p.h"
#include "app/StatusText.h"
#include "codec/FileAccess.h"
#include "messages/WindowWords.h"
#include "process/MatchCount.h"

namespace pelorin {

// Composes the status line from the picture's size, the pointer, the zoom, the tolerance, the
// count and a job's activity, and names the document in the title. Signals of the view and the
// canvas update the stored state and call show(), which writes the label only on a change.
// Counting goes through the recount timer instead: followMatches() starts it, and countNow() then
// reads the colour and tolerance as they stand.
StatusPart::StatusPart(FormMainPrivate& d) : d(d) {
  FormMain& form = d.q;
  // The three fields of one pick change one after another: one count for all of them.
  recount.setSingleShot(true);
  recount.setInterval(0);
  QObject::connect(&recount, &QTimer::timeout, &form, [this] { countNow(); });

  QObject::connect(d.PicDispView, &CanvasView::pointerMoved, &form, [this](QPoint position) {
    pointer = position;
    show();
  });
  QObject::connect(d.PicDispView, &CanvasView::pointerLeft, &form, [this] {
    pointer.reset();
    show();
  });
  QObject::connect(d.PicDispView, &CanvasView::viewChanged, &form, [this] { followPointer(); });
  for (TextBox* field : d.inText)
    QObject::connect(field, &TextBox::Change, &form, [this] {
      // Until a colour edit or a run's count sets this, countNow() updates the overlay alone and
      // leaves matches as it was.
      counting = true;
      this->d.q.followMatches();
    });
  QObject::connect(d.MatchOverlay, &QAction::toggled, &form, [this] { this->d.q.followMatches(); });
  QObject::connect(&d.PicDisp, &Canvas::refreshed, &form, [this] {
    show();
    showTitle();
  });
  QObject::connect(&d.PicDisp, &Canvas::sizeChanged, &form, [this] { show(); });
  show();
}

void StatusPart::countNow() {
  const PackedColor find = d.color->source.color();
  if (d.MatchOverlay->isChecked())
    d.PicDispView->setHighlight(MatchHighlight{rgb32FromPacked(find), d.tolerance});
  else
    d.PicDispView->setHighlight(std::nullopt);
  if (counting) matches = countMatches(d.PicDisp.Image(), find, d.tolerance, 0);
  show();
}

void StatusPart::show() {
  StatusInfo next;
  next.picture = d.PicDisp.size();
  next.scale = d.PicDispArea->scale();
  next.matches = matches;
  next.activity = activity;
  next.tolerance = d.tolerance;
  if (pointer) {
    const QPoint p = *pointer;
    // A stored position can lie outside the picture, for instance after a smaller one replaces it:
    // at width 640, x = 639 still counts and 640 shows no pixel.
    if (p.x() >= 0 && p.y() >= 0 && p.x() < next.picture.width() && p.y() < next.picture.height()) {
      next.pointer = p;
      next.color = GetPixel(d.PicDisp, p.x(), p.y());
    }
  }
  // The first call must write the label even if everything equals the default info, hence
  // shownOnce.
  if (shownOnce && next.picture == info.picture && next.pointer == info.pointer && next.color == info.color &&
      next.scale == info.scale && next.matches == info.matches && next.activity == info.activity &&
      next.tolerance == info.tolerance)
    return;
  info = next;
  shownOnce = true;
  d.StatusLine->setText(statusText(info));
}

void StatusPart::showTitle() {
  FormMain& form = d.q;
  if (document.isEmpty()) {
    form.setWindowTitle(windowWords().title);
    form.setWindowModified(false);
    return;
  }
  const QString name = codec::displayPath(QFileInfo(document).fileName());
  form.setWindowTitle(windowWords().fileTitle.arg(name));
  // Shared pixels compare at once; a run's new pixels cost one look at the rows.
  form.setWindowModified(!(d.PicDisp.Image() == clean));
}

void StatusPart::followPointer() {
  CanvasView* view = d.PicDispView;
  const QPoint at = view->mapFromGlobal(QCursor::pos());
  // With the mouse elsewhere the last pointer stays, and show() only takes in the new scale.
  if (view->underMouse() && view->rect().contains(at)) pointer = view->pixelUnder(at);
  show();
}

void FormMain::showMatches(std::optional<std::int64_t> matches) {
  d->status->matches = matches;
  // An empty count clears the number but leaves counting as it was, so a later recount can bring
  // it back.
  if (matches) d->status->counting = true;
  d->status->show();
}

void FormMain::followMatches() { d->status->recount.start(); }

void FormMain::setTolerance(int value) {
  // 300 becomes 255 and -5 becomes 0; it is stored before the timer fires, so the recount uses it.
  d->tolerance = std::clamp(value, 0, 255);
  followMatches();
}

void FormMain::markSaved(const QString& path, const QImage& picture) {
  d->status->document = path;
  d->status->clean = picture;
  d->status->showTitle();
}

void FormMain::showActivity(const QString& activity) {
  d->status->activity = activity;
  d->status->show();
}

}  // namespace pelorin
