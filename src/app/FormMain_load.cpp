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
#include "app/WindowJob.h"
#include "codec/FileAccess.h"
#include "load/ReadPicture.h"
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
  // From the URL's own bytes, so that a name that is not UTF-8 survives.
  return codec::decodePath(
      QByteArray::fromPercentEncoding(urls.constFirst().path(QUrl::FullyEncoded).toLatin1()));
}

QString fileNameOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return codec::displayPath(name.isEmpty() ? path : name);
}

}  // namespace

// Takes file drags wherever on the window they arrive, the text boxes included, which would
// otherwise take a dropped file's name as text.
class WindowFileDrop : public QObject {
 public:
  WindowFileDrop(QWidget& window, std::function<void(QDragMoveEvent*)> over,
                 std::function<void(QDropEvent*)> drop)
      : window_(window), over_(std::move(over)), drop_(std::move(drop)) {
    window.setAcceptDrops(true);
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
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

 private:
  QWidget& window_;
  std::function<void(QDragMoveEvent*)> over_;
  std::function<void(QDropEvent*)> drop_;
};

struct FormMain::LoadPart {
  explicit LoadPart(FormMain& form)
      : form(form),
        drops(
            form, [this](QDragMoveEvent* event) { PicDisp_OLEDragOver(event); },
            [this](QDropEvent* event) { PicDisp_OLEDragDrop(event); }) {}

  void MOpen_Click();
  // The clipboard's local file opens as a dropped one; a picture it holds opens as it is.
  void PastePicture_Click();
  void PicDisp_OLEDragOver(QDragMoveEvent* event);
  void PicDisp_OLEDragDrop(QDropEvent* event);
  // Loads FilePath into both canvases in the background. A failure or a stop changes nothing; a
  // failure says so.
  void LoadImageFile();
  void showLoaded(const PictureRead& read);
  // Loads a path later, once the event that brought it has been answered.
  void openLater(const QString& path);

  FormMain& form;
  WindowFileDrop drops;
  QString shownPath;  // the file that the picture shown came from
};

void FormMain::PartDeleter::operator()(LoadPart* part) const { delete part; }

void FormMain::createLoadPart() {
  load_.reset(new LoadPart(*this));
  LoadPart* part = load_.get();
  connect(MOpen, &QAction::triggered, this, [this, part] { gate.submit([part] { part->MOpen_Click(); }); });
  connect(PastePicture, &QAction::triggered, this,
          [this, part] { gate.submit([part] { part->PastePicture_Click(); }); });
  connect(CopyPicture, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setImage(PicDisp.Image()); });
  // Drags that reach the picture without the window's filter (sent to it directly) are the same.
  connect(PicDispView, &CanvasView::OLEDragOver, this,
          [part](QDragMoveEvent* event) { part->PicDisp_OLEDragOver(event); });
  connect(PicDispView, &CanvasView::OLEDragDrop, this,
          [part](QDropEvent* event) { part->PicDisp_OLEDragDrop(event); });
}

void FormMain::LoadPart::PastePicture_Click() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (const QString path = firstLocalFile(data); !path.isEmpty()) {
    form.FilePath = path;
    LoadImageFile();
    return;
  }
  const QImage picture = QGuiApplication::clipboard()->image();
  if (picture.isNull()) {
    form.messages().error(&form, QStringLiteral("貼り付け"),
                          QStringLiteral("クリップボードに画像がありません。"));
    return;
  }
  PictureRead read;
  read.picture = picture;
  form.FilePath.clear();
  showLoaded(read);
}

void FormMain::openRecent(const QString& path) {
  LoadPart* part = load_.get();
  gate.submit([this, part, path] {
    FilePath = path;
    part->LoadImageFile();
  });
}

void FormMain::openFromOutside(const QString& path) {
  if (path.isEmpty()) return;
  load_->openLater(QFileInfo(path).absoluteFilePath());
}

void FormMain::LoadPart::MOpen_Click() {
  form.CDlg.Filter = QStringLiteral(
      "画像ファイル|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.tif;*.tiff;*.webp|すべてのファイル (*)|*|");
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
  openLater(path);
}

void FormMain::LoadPart::openLater(const QString& path) {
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
  // Read on the pool while the window keeps painting; the canvases change only once it is whole.
  auto job = std::make_shared<LoadJob>();
  const QString path = form.FilePath;
  form.startJob(
      job, QStringLiteral("読込中"),
      [job, path] {
        job->read = readWatched(path, *job);
        job->finished.store(true, std::memory_order_release);
      },
      [this, job] { showLoaded(job->read); },
      // Stopped: the picture shown is still the one from the path before.
      [this, before = shownPath] { form.FilePath = before; });
}

void FormMain::LoadPart::showLoaded(const PictureRead& read) {
  const codec::Outcome& outcome = read.outcome;
  const QString name = fileNameOf(form.FilePath);
  if (!outcome.ok()) {
    form.messages().error(&form, kOpenTitle,
                          QStringLiteral("「%1」を読み込めませんでした。\n%2")
                              .arg(name, statusText(outcome, Language::Japanese)));
    return;
  }
  shownPath = form.FilePath;
  // Setting the picture replaces each drawn image, so clearing them first would change nothing.
  form.PicBG.setPicture(read.picture);
  form.PicDisp.setPicture(read.picture);
  form.markSaved(form.FilePath, form.PicDisp.Image());
  form.addRecentFile(form.FilePath);
  // The first runs then write memory that is already mapped, and cost what later ones do.
  form.preparePasses();
  if (outcome.incomplete()) {
    form.messages().error(
        &form, kOpenTitle,
        QStringLiteral("「%1」は途中までしかありません。読み込めた部分だけを表示しています。").arg(name));
  } else if (read.severalFrames) {
    form.messages().error(
        &form, kOpenTitle,
        QStringLiteral("「%1」には複数のページまたはフレームがあります。最初の 1 枚だけを表示しています。")
            .arg(name));
  }
  // A new picture starts at 1:1 from its top-left corner, with no count of an earlier run: the
  // colour to find is counted in it afresh.
  form.PicDispArea->resetView();
  form.followMatches();
}

}  // namespace pelorin
