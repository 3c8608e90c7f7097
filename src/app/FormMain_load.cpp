// Open and drop: the window's binding of the load subsystem in src/load.
#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "app/FormMain.h"
#include "load/OpenPicture.h"
#include "messages/StatusWords.h"

namespace pelorin {

namespace {

const QString kOpenTitle = QStringLiteral("画像を開く");

// The first path of a drag that carries local files only; empty for anything else.
QString firstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty()) return QString();
  for (const QUrl& url : urls)
    if (!url.isLocalFile()) return QString();
  return urls.constFirst().toLocalFile();
}

QString fileNameOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? path : name;
}

}  // namespace

struct FormMain::LoadPart {
  explicit LoadPart(FormMain& form) : form(form) {}

  void MOpen_Click();
  void PicDisp_OLEDragOver(QDragMoveEvent* event);
  void PicDisp_OLEDragDrop(QDropEvent* event);
  // Loads FilePath into both canvases: the platform loader, then the PNG way. A failure changes
  // nothing and says so.
  void LoadImageFile();

  FormMain& form;
};

void FormMain::PartDeleter::operator()(LoadPart* part) const { delete part; }

void FormMain::createLoadPart() {
  load_.reset(new LoadPart(*this));
  LoadPart* part = load_.get();
  connect(MOpen, &QAction::triggered, this, [this, part] { gate.submit([part] { part->MOpen_Click(); }); });
  connect(PicDispView, &CanvasView::OLEDragOver, this,
          [part](QDragMoveEvent* event) { part->PicDisp_OLEDragOver(event); });
  connect(PicDispView, &CanvasView::OLEDragDrop, this,
          [part](QDropEvent* event) { part->PicDisp_OLEDragDrop(event); });
}

void FormMain::LoadPart::MOpen_Click() {
  form.CDlg.Filter = QStringLiteral("画像ファイル|*.bmp;*.jpg;*.gif;*.png|");
  if (!form.CDlg.ShowOpen(&form)) return;  // Cancel: no load, FilePath kept
  form.FilePath = form.CDlg.FileName;
  LoadImageFile();
}

void FormMain::LoadPart::PicDisp_OLEDragOver(QDragMoveEvent* event) {
  if (firstLocalFile(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void FormMain::LoadPart::PicDisp_OLEDragDrop(QDropEvent* event) {
  // The dragged data lives only as long as the event: the path is taken now.
  const QString path = firstLocalFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The load runs once the drop has been answered: a message box inside the drop would hold the
  // program the file came from until the box is closed.
  QMetaObject::invokeMethod(
      &form,
      [this, path] {
        if (form.unloaded()) return;
        form.gate.submit([this, path] {
          form.FilePath = path;
          LoadImageFile();
        });
      },
      Qt::QueuedConnection);
}

void FormMain::LoadPart::LoadImageFile() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const OpenOutcome outcome = openPicture(form.PicDisp, form.PicBG, form.FilePath);
  QGuiApplication::restoreOverrideCursor();
  const QString name = fileNameOf(form.FilePath);
  if (!outcome.ok) {
    form.messages().error(&form, kOpenTitle,
                          QStringLiteral("「%1」を読み込めませんでした。\n%2")
                              .arg(name, statusText(outcome.status, outcome.detail, Language::Japanese)));
    return;
  }
  if (outcome.incomplete) {
    form.messages().error(
        &form, kOpenTitle,
        QStringLiteral("「%1」は途中までしかありません。読み込めた部分だけを表示しています。").arg(name));
  }
}

}  // namespace pelorin
