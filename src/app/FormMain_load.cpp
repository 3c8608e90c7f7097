// SPDX-License-Identifier: MIT
// Open and drop: the window's binding of the load subsystem in src/load.
#include <QAction>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "app/FormMain.h"
#include "app/FormMain_p.h"
#include "app/WindowJob.h"
#include "codec/FileAccess.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"
#include "messages/WindowWords.h"

namespace pelorin {

namespace {

// The first path of a drag that carries local files only; empty for anything else.
QString firstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty()) return QString();
  for (const QUrl& url : urls)
    if (!url.isLocalFile()) return QString();
  // From the URL's own bytes, so that a name that is not UTF-8 survives.
  return codec::decodePath(
      QByteArray::fromPercentEncoding(urls.constFirst().path(QUrl::FullyEncoded).toLatin1()));
}

QString fileNameOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return codec::displayPath(name.isEmpty() ? path : name);
}

}  // namespace

WindowFileDrop::WindowFileDrop(QWidget& window, std::function<void(QDragMoveEvent*)> over,
                               std::function<void(QDropEvent*)> drop)
    : window_(window), over_(std::move(over)), drop_(std::move(drop)) {
  window.setAcceptDrops(true);
  qApp->installEventFilter(this);
}

bool WindowFileDrop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &window_) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (firstLocalFile(drop->mimeData()).isEmpty()) return false;  // text and the like: the widget's own
  if (type == QEvent::Drop) {
    drop_(drop);
  } else {
    over_(static_cast<QDragMoveEvent*>(event));
  }
  return true;
}

LoadPart::LoadPart(FormMainPrivate& d)
    : d(d),
      drops(
          d.q, [this](QDragMoveEvent* event) { PicDisp_OLEDragOver(event); },
          [this](QDropEvent* event) { PicDisp_OLEDragDrop(event); }) {
  QObject::connect(d.CopyPicture, &QAction::triggered, &d.q,
                   [this] { QGuiApplication::clipboard()->setImage(this->d.PicDisp.Image()); });
  // Drags that reach the picture without the window's filter (sent to it directly) are the same.
  QObject::connect(d.PicDispView, &CanvasView::OLEDragOver, &d.q,
                   [this](QDragMoveEvent* event) { PicDisp_OLEDragOver(event); });
  QObject::connect(d.PicDispView, &CanvasView::OLEDragDrop, &d.q,
                   [this](QDropEvent* event) { PicDisp_OLEDragDrop(event); });
}

void LoadPart::PastePicture_Click() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (const QString path = firstLocalFile(data); !path.isEmpty()) {
    d.FilePath = path;
    LoadImageFile();
    return;
  }
  const QImage picture = QGuiApplication::clipboard()->image();
  if (picture.isNull()) {
    d.messages->error(&d.q, windowWords().pasteTitle, windowWords().pasteNothing);
    return;
  }
  PictureRead read;
  read.picture = picture;
  d.FilePath.clear();
  showLoaded(read);
}

void FormMain::openRecent(const QString& path) {
  d->gate.submit([this, path] {
    d->FilePath = path;
    d->load->LoadImageFile();
  });
}

void FormMain::openFromOutside(const QString& path) {
  if (path.isEmpty()) return;
  d->load->openLater(QFileInfo(path).absoluteFilePath());
}

void LoadPart::MOpen_Click() {
  d.CDlg.Filter = windowWords().openFilter;
  if (!d.CDlg.ShowOpen(&d.q)) return;  // Cancel: no load, FilePath kept
  d.FilePath = d.CDlg.FileName;
  LoadImageFile();
}

void LoadPart::PicDisp_OLEDragOver(QDragMoveEvent* event) {
  if (firstLocalFile(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void LoadPart::PicDisp_OLEDragDrop(QDropEvent* event) {
  // The dragged data lives only as long as the event: the path is taken now.
  const QString path = firstLocalFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  openLater(path);
}

void LoadPart::openLater(const QString& path) {
  // The load runs once the drop has been answered: a message box inside the drop would hold the
  // program the file came from until the box is closed.
  QMetaObject::invokeMethod(
      &d.q,
      [this, path] {
        if (d.q.unloaded()) return;
        d.gate.submit([this, path] {
          d.FilePath = path;
          LoadImageFile();
        });
      },
      Qt::QueuedConnection);
}

void LoadPart::LoadImageFile() {
  // Read on the pool while the window keeps painting; the canvases change only once it is whole.
  auto job = std::make_shared<LoadJob>();
  const QString path = d.FilePath;
  d.startJob(
      job, windowWords().loading,
      [job, path] {
        job->read = readWatched(path, *job);
        job->finished.store(true, std::memory_order_release);
      },
      [this, job] { showLoaded(job->read); },
      // Stopped: the picture shown is still the one from the path before.
      [this, before = shownPath] { d.FilePath = before; });
}

void LoadPart::showLoaded(const PictureRead& read) {
  const codec::Outcome& outcome = read.outcome;
  const QString name = fileNameOf(d.FilePath);
  if (!outcome.ok()) {
    d.messages->error(&d.q, windowWords().openTitle,
                      windowWords().openFailed.arg(name, statusText(outcome, Language::Japanese)));
    return;
  }
  shownPath = d.FilePath;
  // Setting the picture replaces each drawn image, so clearing them first would change nothing.
  d.PicBG.setPicture(read.picture);
  d.PicDisp.setPicture(read.picture);
  d.q.markSaved(d.FilePath, d.PicDisp.Image());
  d.q.addRecentFile(d.FilePath);
  // The first runs then write memory that is already mapped, and cost what later ones do.
  d.q.preparePasses();
  if (outcome.incomplete()) {
    d.messages->error(&d.q, windowWords().openTitle, windowWords().openIncomplete.arg(name));
  } else if (read.severalFrames) {
    d.messages->error(&d.q, windowWords().openTitle, windowWords().openFirstFrame.arg(name));
  }
  // A new picture starts at 1:1 from its top-left corner, with no count of an earlier run: the
  // colour to find is counted in it afresh.
  d.PicDispArea->resetView();
  d.q.followMatches();
}

}  // namespace pelorin
