// SPDX-License-Identifier: MIT
#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/LoadFixtures.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

// Drives the main window as a user would, through its open command, Ctrl+O and drag and drop, then
// checks the pictures, the file path, the dialog requests and the recorded error messages. Qt Test
// runs init and cleanup around each test and each data row, so the window and the temporary
// directory are fresh each time. A typical test writes a file, queues the dialog's answer,
// triggers the command, lets the window settle and compares. Marking a display pixel beforehand
// makes an unwanted or a forgotten redraw visible.
class FormMainLoadTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix and
  // runs that one once per row. Rename both together, or the QFETCH calls lose their columns.
  void openLoadsByContent_data();
  void openLoadsByContent();
  void openAsksThroughTheSharedDialog();
  void ctrlOOpens();
  void cancelChangesNothing();
  void failedOpenChangesNothingAndSaysSo_data();
  void failedOpenChangesNothingAndSaysSo();
  void cutJpegLoadsAndSaysSo();
  void firstPageOfSeveralLoadsAndSaysSoOnce();
  void restoreBringsBackTheLoadedPng();
  void dragOver_data();
  void dragOver();
  void dropLoadsTheFirstFileOnly();
  void dropOfTextChangesNothing();
  void commandsWaitForARunningPass();
  void dropsAnywhereOnTheWindow_data();
  void dropsAnywhereOnTheWindow();

 private:
  // What a pass leaves behind: the display differs from the reference.
  void markDisplay() { SetPixel(ui_->PicDisp, 0, 0, packRgb(1, 2, 3)); }
  QString file(const QString& name, const QByteArray& bytes) { return writeFile(*dir_, name, bytes); }
  // The answer has to be queued before the trigger, because the dialog request takes it from
  // there. A failing QVERIFY returns from this helper alone; the calling test carries on with the
  // failure recorded.
  void open(const QString& path) {
    files_->answers << path;
    ui_->MOpen->trigger();
    QVERIFY(settle());
  }
  // Sends a drag's enter, move and drop to the picture; true when the drop was accepted.
  bool dragAndDrop(QMimeData* data, bool drop = true, QWidget* target = nullptr);

  // Owned here: created in init and deleted in cleanup, so its files last for one test or data
  // row.
  QTemporaryDir* dir_ = nullptr;
};

void FormMainLoadTest::initTestCase() { prepareApplication(*qApp); }

void FormMainLoadTest::init() {
  dir_ = new QTemporaryDir;
  QVERIFY(openWindow());
}

// The window goes first, so that it is closed before the directory is removed together with the
// files it had open.
void FormMainLoadTest::cleanup() {
  closeWindow();
  delete dir_;
}

// With drop set, data must come from the heap, because it is deleted after the release. Without
// drop the function returns earlier and data stays the caller's, who may keep it on the stack.
bool FormMainLoadTest::dragAndDrop(QMimeData* data, bool drop, QWidget* target) {
  // Straight to the picture: the application's routing of drag events wants a real drag under way,
  // and does without one only as far as the window's own filter takes the drag. Another target goes
  // through that filter.
  const bool routed = target != nullptr;
  if (!target) target = ui_->PicDispView;
  const auto deliver = [routed, target](QEvent* event) {
    if (routed) {
      QCoreApplication::sendEvent(target, event);
    } else {
      // QWidget::event is protected but QObject::event is public. The cast gets past that, and the
      // virtual call still reaches the widget's own handler, without application or object event
      // filters.
      static_cast<QObject*>(target)->event(event);
    }
  };
  const QPoint at(5, 5);
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  deliver(&enter);
  QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  deliver(&move);
  // Qt creates these events as ignored, so both count as accepted only if a handler said so.
  const bool allowed = enter.isAccepted() && move.isAccepted();
  if (allowed) {
    // Move and link are offered too, but the window must settle on copy: a move would tell the
    // drag's source that it may remove its original.
    if (enter.dropAction() != Qt::CopyAction || move.dropAction() != Qt::CopyAction) return false;
  }
  if (!drop) return allowed;
  // The release is sent even after a refused enter or move, so a test can also show that the drop
  // itself has no effect.
  QDropEvent release(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  deliver(&release);
  // Deleting before events are processed forces the drop handler to have taken what it needs from
  // the data by the time it returns.
  delete data;  // the data is gone once the drop has been delivered
  QCoreApplication::processEvents();
  // The load it started runs in the background.
  if (!QTest::qWaitFor([this] { return !form_->jobRunning(); }, 10000)) return false;
  return allowed && release.isAccepted();
}

void FormMainLoadTest::openLoadsByContent_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QImage>("picture");
  const QImage sample = sampleImage(QSize(40, 30));
  QTest::newRow("bmp") << "a.bmp" << encoded(sample, "bmp") << sample;
  QTest::newRow("png") << "a.png" << encoded(sample, "png") << sample;
  // Here and in the next row the extension contradicts the bytes, so the row passes only if the
  // content decides the format.
  QTest::newRow("png named .bmp") << "png-with-bmp-extension.bmp" << encoded(sample, "png") << sample;
  QTest::newRow("bmp named .png") << "bmp-with-png-extension.png" << encoded(sample, "bmp") << sample;
  // A null picture means that pixels are not compared with the sample; the expected size then
  // comes from Qt's own decoding of the bytes.
  QTest::newRow("gif") << "a.gif" << tinyGif() << QImage();
  QTest::newRow("jpeg") << "a.jpg" << encoded(sample, "jpeg", 100) << QImage();
  QTest::newRow("japanese name with blanks") << "日本語 の 画像.png" << encoded(sample, "png") << sample;
}

void FormMainLoadTest::openLoadsByContent() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QImage, picture);
  const QString path = file(name, bytes);
  markDisplay();
  open(path);
  QCOMPARE(form_->filePath(), path);
  QCOMPARE(messages_->errors, QStringList());
  const QSize size = picture.isNull() ? QImage::fromData(bytes).size() : picture.size();
  QCOMPARE(ui_->PicDisp.size(), size);
  QCOMPARE(ui_->PicBG.size(), size);
  // These three comparisons tie display and reference to one picture, so the single check against
  // the sample below covers them all.
  QCOMPARE(ui_->PicBG.Image(), ui_->PicBG.Picture());
  QCOMPARE(ui_->PicDisp.Image(), ui_->PicBG.Picture());
  QCOMPARE(ui_->PicDisp.Picture(), ui_->PicBG.Picture());
  if (!picture.isNull()) QCOMPARE(ui_->PicBG.Picture(), picture);
  QCOMPARE(ui_->PicDispView->size(), size);
  QVERIFY(ui_->PicDispView->isVisible());
}

void FormMainLoadTest::openAsksThroughTheSharedDialog() {
  // The proposal comes from the file name held by the shared dialog, whoever set it last; after a
  // load that is the opened path.
  form_->commonDialog().FileName = dir_->filePath(QStringLiteral("saved before.png"));
  const QString path = file(QStringLiteral("a.bmp"), encoded(sampleImage(), "bmp"));
  open(path);
  QCOMPARE(files_->requests.size(), std::size_t(1));
  const FileDialogRequest& request = files_->requests.front();
  QCOMPARE(request.kind, FileDialogRequest::Kind::Open);
  QCOMPARE(request.filterName, QStringLiteral("画像ファイル"));
  QCOMPARE(request.patterns, QStringList({"*.bmp", "*.jpg", "*.jpeg", "*.jpe", "*.jfif", "*.gif", "*.png",
                                          "*.tif", "*.tiff", "*.webp"}));
  QCOMPARE(request.moreFilters.size(), std::size_t(1));
  QCOMPARE(request.moreFilters.front().name, QStringLiteral("すべてのファイル (*)"));
  QCOMPARE(request.moreFilters.front().patterns, QStringList({"*"}));
  QVERIFY(request.existingOnly);
  QCOMPARE(request.proposedPath, dir_->filePath(QStringLiteral("saved before.png")));
  QCOMPARE(form_->commonDialog().FileName, path);
  // An empty answer stands for a cancelled dialog. The second request is made only to read the
  // path it proposes.
  files_->answers << QString();
  ui_->MOpen->trigger();
  QVERIFY(settle());
  QCOMPARE(files_->requests.back().proposedPath, path);
}

void FormMainLoadTest::ctrlOOpens() {
  // The focus sits on a button, so the shortcut has to work from there. Nothing is waited for: the
  // request must exist once the key click returns.
  ui_->ComExe->setFocus();
  QTest::keyClick(form_, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(files_->requests.size(), std::size_t(1));
  QCOMPARE(files_->requests.front().kind, FileDialogRequest::Kind::Open);
}

void FormMainLoadTest::cancelChangesNothing() {
  const QString path = file(QStringLiteral("a.png"), encoded(sampleImage(), "png"));
  open(path);
  markDisplay();
  const QImage display = ui_->PicDisp.Image();
  // The file changes on disk: a load would show it.
  file(QStringLiteral("a.png"), encoded(sampleImage(QSize(9, 9)), "png"));
  files_->answers << QString();
  ui_->MOpen->trigger();
  QVERIFY(settle());
  // Two requests prove that the second dialog was really asked for and that the unchanged state
  // comes from the cancel.
  QCOMPARE(files_->requests.size(), std::size_t(2));
  QCOMPARE(form_->filePath(), path);
  QCOMPARE(ui_->PicDisp.Image(), display);
  QCOMPARE(ui_->PicBG.Picture(), sampleImage());
  QCOMPARE(messages_->errors, QStringList());
}

void FormMainLoadTest::failedOpenChangesNothingAndSaysSo_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("text named .gif") << "text.gif" << QByteArray("no picture here\n");
  QTest::newRow("empty") << "empty.png" << QByteArray();
  QTest::newRow("cut png") << "cut.png" << encoded(noiseImage(QSize(64, 64)), "png").left(300);
  // At four bytes a pixel, 100000 x 100000 would take 40 GB, so the load has to end in an error
  // message.
  QTest::newRow("png of 100000 x 100000") << "huge.png" << pngClaiming(100000, 100000);
  QTest::newRow("png with a bad checksum") << "bad.png" << pngWithBadChecksum();
  // The single dash is a marker: the test writes the file and then removes it, leaving a path to
  // nothing.
  QTest::newRow("missing") << "nothing here.png" << QByteArray("-");
}

// Only the pictures stay as they were. The file path does move on to the file that failed, and
// exactly one message names it.
void FormMainLoadTest::failedOpenChangesNothingAndSaysSo() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  open(file(QStringLiteral("good.bmp"), encoded(sampleImage(), "bmp")));
  markDisplay();
  // Display and reference are kept separately because the mark makes them differ; a failed load
  // must neither repair the one nor touch the other.
  const QImage display = ui_->PicDisp.Image();
  const QImage reference = ui_->PicBG.Image();
  QString path = file(name, bytes);
  if (bytes == "-") QVERIFY(QFile::remove(path));

  open(path);
  QCOMPARE(form_->filePath(), path);
  QCOMPARE(ui_->PicDisp.Image(), display);
  QCOMPARE(ui_->PicBG.Image(), reference);
  QCOMPARE(ui_->PicBG.Picture(), sampleImage());
  QCOMPARE(ui_->PicDisp.Picture(), sampleImage());
  QCOMPARE(messages_->errors.size(), 1);
  QVERIFY2(messages_->errors.front().contains(name), qPrintable(messages_->errors.front()));
  QVERIFY(messages_->errors.front().startsWith(QStringLiteral("画像を開く|")));
}

// Unlike a cut PNG, half a JPEG still loads at its full 227 x 149, with one message saying that it
// is incomplete.
void FormMainLoadTest::cutJpegLoadsAndSaysSo() {
  const QByteArray whole = readFile(kTestData + QStringLiteral("/libjpeg-turbo/testorig.jpg"));
  if (whole.isEmpty()) QSKIP("no test pictures");
  open(file(QStringLiteral("cut.jpg"), whole.left(whole.size() / 2)));
  QCOMPARE(ui_->PicDisp.size(), QSize(227, 149));
  QCOMPARE(messages_->errors.size(), 1);
  QVERIFY(messages_->errors.front().contains(QStringLiteral("cut.jpg")));
  QVERIFY(messages_->errors.front().contains(QStringLiteral("途中まで")));
}

// Messages add up over both opens, so a count still at one after the second file means that it
// added none.
void FormMainLoadTest::firstPageOfSeveralLoadsAndSaysSoOnce() {
  const QString kept = QStringLiteral(PELORIN_TEST_SOURCE_DIR "/../fuzz-regressions/");
  open(kept + QStringLiteral("tiff/two-pages.ok.tif"));
  QCOMPARE(ui_->PicDisp.size(), QSize(24, 16));
  QCOMPARE(messages_->errors.size(), 1);
  QVERIFY(messages_->errors.front().contains(QStringLiteral("two-pages.ok.tif")));
  QVERIFY(messages_->errors.front().contains(QStringLiteral("最初の 1 枚")));
  open(kept + QStringLiteral("webp/lossless.ok.webp"));
  QCOMPARE(ui_->PicDisp.size(), QSize(24, 16));
  QCOMPARE(messages_->errors.size(), 1);  // one page, one frame: nothing more to say
}

void FormMainLoadTest::restoreBringsBackTheLoadedPng() {
  open(file(QStringLiteral("a.jpg"), encoded(sampleImage(), "jpeg")));
  // The second file differs in size and is lossless, so restoring the earlier JPEG would show and
  // the pixels can be compared exactly.
  const QImage png = sampleImage(QSize(20, 10));
  open(file(QStringLiteral("b.png"), encoded(png, "png")));
  markDisplay();
  ui_->MBuck->trigger();
  QCOMPARE(ui_->PicDisp.Image(), png);
}

void FormMainLoadTest::dragOver_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("allowed");
  const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"));
  QTest::newRow("one file") << QList<QUrl>{local} << QString() << true;
  QTest::newRow("three files") << QList<QUrl>{local, local, local} << QString() << true;
  QTest::newRow("text") << QList<QUrl>{} << QStringLiteral("/tmp/a.png") << false;
  QTest::newRow("web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.png"))} << QString()
                               << false;
  // One address that is not a local file is enough to refuse the whole drag, even with a usable
  // file in front.
  QTest::newRow("a file and a web address")
      << QList<QUrl>{local, QUrl(QStringLiteral("https://example.org/a.png"))} << QString() << false;
}

void FormMainLoadTest::dragOver() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(QString, text);
  QFETCH(bool, allowed);
  QMimeData data;
  if (!urls.isEmpty()) data.setUrls(urls);
  if (!text.isEmpty()) data.setText(text);
  QCOMPARE(dragAndDrop(&data, false), allowed);
}

void FormMainLoadTest::dropLoadsTheFirstFileOnly() {
  const QImage first = sampleImage(QSize(30, 20));
  const QString a = file(QStringLiteral("最初 の 画像.png"), encoded(first, "png"));
  const QString b = file(QStringLiteral("b.bmp"), encoded(sampleImage(QSize(5, 5)), "bmp"));
  // Trying to load this text file would record an error, so the empty error list below shows that
  // the later files were left alone.
  const QString c = file(QStringLiteral("c.txt"), QByteArray("text"));
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
  markDisplay();
  QVERIFY(dragAndDrop(data));
  QCOMPARE(form_->filePath(), a);
  QCOMPARE(ui_->PicDisp.Image(), first);
  QCOMPARE(ui_->PicBG.Picture(), first);
  QCOMPARE(messages_->errors, QStringList());
  QVERIFY(files_->requests.empty());
}

void FormMainLoadTest::dropOfTextChangesNothing() {
  open(file(QStringLiteral("a.bmp"), encoded(sampleImage(), "bmp")));
  markDisplay();
  const QImage display = ui_->PicDisp.Image();
  auto* data = new QMimeData;
  // The text is the path of a real 3 x 3 picture, so treating dropped text as a file name would
  // visibly change the display.
  data->setText(file(QStringLiteral("b.bmp"), encoded(sampleImage(QSize(3, 3)), "bmp")));
  QVERIFY(!dragAndDrop(data));
  QCOMPARE(ui_->PicDisp.Image(), display);
  QCOMPARE(form_->filePath(), dir_->filePath(QStringLiteral("a.bmp")));
  QCOMPARE(messages_->errors, QStringList());
}

void FormMainLoadTest::commandsWaitForARunningPass() {
  const QImage picture = sampleImage(QSize(12, 12));
  const QString path = file(QStringLiteral("a.png"), encoded(picture, "png"));
  // While the gate is busy, the drop is accepted but loads nothing, and the open command asks for
  // no file. Once endBusy is called both go ahead, ending with one dialog request and the picture
  // loaded.
  form_->gate().beginBusy();
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(path)});
  QVERIFY(dragAndDrop(data));  // the data is deleted before the load runs
  files_->answers << path;
  ui_->MOpen->trigger();
  QVERIFY(files_->requests.empty());
  QVERIFY(form_->filePath().isEmpty());
  form_->gate().endBusy();
  QVERIFY(settle());
  QCOMPARE(form_->filePath(), path);
  QCOMPARE(files_->requests.size(), std::size_t(1));
  QCOMPARE(ui_->PicBG.Picture(), picture);
}

void FormMainLoadTest::dropsAnywhereOnTheWindow_data() {
  QTest::addColumn<QString>("target");
  // A text box would take a file's name as text, a button or the window itself nothing.
  for (const char* name : {"FormMain", "inText(1)", "ComExe", "HSc(0)", "Frame1", "LabelR"})
    QTest::newRow(name) << name;
}

void FormMainLoadTest::dropsAnywhereOnTheWindow() {
  QFETCH(QString, target);
  // findChild searches only below the form, so the form itself needs its own case.
  QWidget* widget = target == u"FormMain" ? form_ : form_->findChild<QWidget*>(target);
  QVERIFY(widget);
  const QImage picture = sampleImage(QSize(7, 5));
  const QString path = file(QStringLiteral("d.png"), encoded(picture, "png"));
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(path)});
  // The path travels as text as well, giving the text box something to take; its unchanged 255
  // below shows that it did not.
  data->setText(path);
  QVERIFY(dragAndDrop(data, true, widget));
  QCOMPARE(form_->filePath(), path);
  // Image equality includes the pixel format, hence the conversion of the expected picture.
  QCOMPARE(ui_->PicDisp.Image(), picture.convertToFormat(QImage::Format_RGB32));
  QCOMPARE(ui_->inText[1]->text(), QStringLiteral("255"));
  // Qt hands a drag to the nearest widget under the pointer that accepts drops, so a child
  // accepting them would get it before the window.
  QVERIFY(form_->acceptDrops());
  QVERIFY(!ui_->PicBGView->acceptDrops());
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included here,
// after the definition.
QTEST_MAIN(FormMainLoadTest)
#include "FormMainLoadTest.moc"
