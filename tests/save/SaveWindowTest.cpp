// SPDX-License-Identifier: MIT
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "fixtures/TestPictures.h"
#include "save/FormOpt.h"
#include "save/Module1.h"
#include "save/PictureWriter.h"
#include "support/Files.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

// Drives the save command and the options dialog through the window's own controls, then checks
// the files that land in a temporary folder. Tests queue file dialog answers in files_->answers,
// run the command, and afterwards read the recorded requests and messages. The write runs in the
// background, so settle() must come before a file is read. The stored settings are shared by the
// whole process, so init() resets them, along with a new folder and window. Declaring the metatype
// here lets SaveSettings be a column of a data table.
Q_DECLARE_METATYPE(pelorin::SaveSettings)

namespace {

using pelorin::test::fileBytes;

// QVERIFY returns from the function it stands in, so a failure here is recorded but the calling
// test runs on.
void writeFile(const QString& path, const QByteArray& bytes) { QVERIFY(test::writeBytes(path, bytes)); }

// Runs the picture writer into memory, with no window or file between, as the yardstick for a
// saved file.
QByteArray encoded(const QImage& image, const SaveSettings& settings) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  writePicture(image, settings, buffer);
  return bytes;
}

}  // namespace

// Qt Test calls the private slots by name: initTestCase() once at the start, init() and cleanup()
// around each test or data row, and a slot ending in _data to fill the table of the test it is
// named after. Helpers stay outside the slots section, or they would run as tests.
class SaveWindowTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void cancelWritesNothingAndShowsNothing();
  void typeAndFilterFollowTheSettings_data();
  void typeAndFilterFollowTheSettings();
  void nameIsUsedAsTyped();
  void proposesTheFileNameLeftFromTheLastUse();
  void writesTheWholeCanvasAsShown();
  void failureKeepsTheOldFileAndSaysSo();
  void unwritablePathIsNamedInTheMessage();
  void commandsWaitForARunningPass();
  void optionsDialogIsFreshModalAndStores();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  // Hidden entries count as well, so a temporary file left behind would show. QDir sorts by name
  // by default, which the comparisons with fixed lists rely on.
  QStringList entries() const {
    return QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  // The save button, and the background write it starts, to the end.
  void save() {
    QTest::mouseClick(ui_->ComSave, Qt::LeftButton);
    QVERIFY(settle());
  }

  // Made by init() and deleted by cleanup(); deleting it removes the folder from the disk.
  QTemporaryDir* dir_ = nullptr;
};

void SaveWindowTest::initTestCase() {
  // Nothing has stored settings yet in this process: BMP, 0, baseline.
  QVERIFY(Module1::saveSettings() == SaveSettings{});
  prepareApplication(*qApp);
}

void SaveWindowTest::init() {
  Module1::saveSettings() = SaveSettings{};
  dir_ = new QTemporaryDir;
  QVERIFY(dir_->isValid());
  QVERIFY(openWindow());
}

void SaveWindowTest::cleanup() {
  closeWindow();
  delete dir_;
}

void SaveWindowTest::cancelWritesNothingAndShowsNothing() {
  form_->commonDialog().FileName = path(QStringLiteral("proposed.bmp"));
  // No answer is queued, which the fake dialog takes as Cancel.
  save();
  QCOMPARE(files_->requests.size(), std::size_t(1));
  const FileDialogRequest& request = files_->requests.front();
  QCOMPARE(request.kind, FileDialogRequest::Kind::Save);
  QVERIFY(request.overwritePrompt);
  QCOMPARE(request.filterName, QStringLiteral("ビットマップファイル(.bmp)"));
  QCOMPARE(request.patterns, QStringList{QStringLiteral("*.bmp")});
  QVERIFY(entries().isEmpty());
  QVERIFY(messages_->errors.isEmpty());
  QVERIFY(messages_->confirms.isEmpty());
  // Cancel leaves the proposed name in the shared dialog.
  QCOMPARE(form_->commonDialog().FileName, path(QStringLiteral("proposed.bmp")));
}

// Rows: the stored settings, how the command starts, the filter offered, how the file begins.
void SaveWindowTest::typeAndFilterFollowTheSettings_data() {
  QTest::addColumn<SaveSettings>("settings");
  QTest::addColumn<bool>("byF5");
  QTest::addColumn<QString>("filterName");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QByteArray>("magic");
  QTest::newRow("BMP by button") << SaveSettings{} << false << "ビットマップファイル(.bmp)"
                                 << "*.bmp" << QByteArray("BM");
  QTest::newRow("BMP by F5") << SaveSettings{} << true << "ビットマップファイル(.bmp)"
                             << "*.bmp" << QByteArray("BM");
  // The escape ends at P, which is no hex digit, so the bytes are 89 and the letters PNG, as a PNG
  // file begins.
  QTest::newRow("PNG fast") << SaveSettings{.SaveFormat = 1, .SaveLevel = 1, .SaveProgressive = 0} << false
                            << "PNGファイル(.png)"
                            << "*.png" << QByteArray("\x89PNG");
  QTest::newRow("PNG highest by F5") << SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0}
                                     << true << "PNGファイル(.png)"
                                     << "*.png" << QByteArray("\x89PNG");
  // FF D8 opens baseline and progressive JPEGs alike; the progressive flag is covered by the byte
  // comparison with encoded().
  QTest::newRow("JPEG progressive") << SaveSettings{.SaveFormat = 2, .SaveLevel = 70, .SaveProgressive = -1}
                                    << false << "JPEGファイル(.jpg)"
                                    << "*.jpg" << QByteArray("\xFF\xD8");
}

void SaveWindowTest::typeAndFilterFollowTheSettings() {
  QFETCH(SaveSettings, settings);
  QFETCH(bool, byF5);
  QFETCH(QString, filterName);
  QFETCH(QString, pattern);
  QFETCH(QByteArray, magic);
  Module1::saveSettings() = settings;
  ui_->PicDisp.setPicture(flatPicture(90, 60));
  // With no extension in the name, the format can come from the settings alone; the Japanese name
  // also takes the path beyond ASCII.
  const QString target = path(QStringLiteral("結果"));
  files_->answers.push_back(target);
  if (byF5) {
    // Qt matches a shortcut against the active window, so the form must be active before the key
    // is sent.
    form_->activateWindow();
    QTest::keyClick(form_, Qt::Key_F5);
    QVERIFY(settle());
  } else {
    save();
  }
  QCOMPARE(files_->requests.size(), std::size_t(1));
  QCOMPARE(files_->requests.front().filterName, filterName);
  QCOMPARE(files_->requests.front().patterns, QStringList{pattern});
  const QByteArray bytes = fileBytes(target);
  QVERIFY(bytes.startsWith(magic));
  // Exactly what the picture writer makes of the canvas: the command-line program writes the same.
  QCOMPARE(bytes, encoded(ui_->PicDisp.Image(), settings));
  QVERIFY(messages_->errors.isEmpty());
  QVERIFY(Module1::saveSettings() == settings);
}

void SaveWindowTest::nameIsUsedAsTyped() {
  files_->answers.push_back(path(QStringLiteral("picture.jpg")));
  files_->answers.push_back(path(QStringLiteral("noextension")));
  save();
  // Changed between the two saves: picture.jpg is written as BMP under the default settings,
  // noextension as PNG.
  Module1::saveSettings() = SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0};
  save();
  QVERIFY(fileBytes(path(QStringLiteral("picture.jpg"))).startsWith("BM"));
  QVERIFY(fileBytes(path(QStringLiteral("noextension"))).startsWith("\x89PNG"));
  // The exact list also shows that no extension was added to either name.
  QCOMPARE(entries(), (QStringList{QStringLiteral("noextension"), QStringLiteral("picture.jpg")}));
}

void SaveWindowTest::proposesTheFileNameLeftFromTheLastUse() {
  // The open command leaves the picture's path in the shared dialog.
  const QString opened = path(QStringLiteral("opened.png"));
  form_->commonDialog().FileName = opened;
  const QString saved = path(QStringLiteral("saved.bmp"));
  files_->answers.push_back(saved);
  save();
  // The queue is empty by now, so this save is cancelled, but its request is still recorded with
  // the path it proposed.
  save();
  QCOMPARE(files_->requests.size(), std::size_t(2));
  QCOMPARE(files_->requests[0].proposedPath, opened);
  QCOMPARE(files_->requests[1].proposedPath, saved);
  // Saving must not make the saved file the window's open picture.
  QVERIFY(form_->filePath().isEmpty());
}

void SaveWindowTest::writesTheWholeCanvasAsShown() {
  // Before any picture: the blank white canvas at its size.
  files_->answers.push_back(path(QStringLiteral("blank.bmp")));
  save();
  QImage white(ui_->PicDisp.size(), QImage::Format_RGB32);
  white.fill(Qt::white);
  QCOMPARE(opaqueRgb(QImage(path(QStringLiteral("blank.bmp")))), white);

  // A picture larger than the window, changed after loading: every pixel, 1:1.
  ui_->PicDisp.setPicture(photoLikePicture(900, 700));
  // The bottom right corner of 900 x 700, outside what the window shows. Three different values
  // would also reveal swapped colour channels.
  SetPixel(ui_->PicDisp, 899, 699, packRgb(1, 2, 3));
  // PNG is lossless, so the pixels read back can be compared exactly.
  Module1::saveSettings() = SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0};
  files_->answers.push_back(path(QStringLiteral("changed.png")));
  save();
  const QImage back(path(QStringLiteral("changed.png")));
  QCOMPARE(back.size(), QSize(900, 700));
  QCOMPARE(opaqueRgb(back), opaqueRgb(ui_->PicDisp.Image()));
  QCOMPARE(back.pixel(899, 699), qRgb(1, 2, 3));
}

void SaveWindowTest::failureKeepsTheOldFileAndSaysSo() {
  const QString target = path(QStringLiteral("前の画像.jpg"));
  writeFile(target, "the old picture");
  // A JPEG cannot be wider than 65500 pixels: the encoder fails after the temporary file exists.
  ui_->PicDisp.setSize(QSize(65501, 2));
  Module1::saveSettings() = SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0};
  files_->answers.push_back(target);
  save();
  QCOMPARE(fileBytes(target), QByteArray("the old picture"));
  // The old file must be the one entry, so the temporary file has to be gone after the failure.
  QCOMPARE(entries(), QStringList{QStringLiteral("前の画像.jpg")});
  QCOMPARE(messages_->errors.size(), 1);
  const QString message = messages_->errors.front();
  // The fake message service joins title and text with a bar, so this checks the title.
  QVERIFY2(message.startsWith(QStringLiteral("画像を保存|")), qPrintable(message));
  QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("65500")), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("元のファイルは変更されていません")), qPrintable(message));
  // The settings and the dialog's name stay; the user may simply try again.
  QVERIFY(Module1::saveSettings() == (SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0}));
  QCOMPARE(form_->commonDialog().FileName, target);
}

void SaveWindowTest::unwritablePathIsNamedInTheMessage() {
  // Even root cannot write below a regular file, nor put a file where a folder is.
  writeFile(path(QStringLiteral("plain")), "x");
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
  for (const QString& target : {path(QStringLiteral("plain/picture.bmp")), path(QStringLiteral("folder"))}) {
    // Errors pile up in the fake, so the second target needs an empty list for its count of 1.
    messages_->errors.clear();
    files_->answers.push_back(target);
    save();
    QCOMPARE(messages_->errors.size(), 1);
    QVERIFY2(messages_->errors.front().contains(QDir::toNativeSeparators(target)),
             qPrintable(messages_->errors.front()));
    // Neither target has an old picture to keep, so the sentence about the original file must not
    // appear.
    QVERIFY(!messages_->errors.front().contains(QStringLiteral("元のファイル")));
  }
  QCOMPARE(fileBytes(path(QStringLiteral("plain"))), QByteArray("x"));
  QVERIFY(QFileInfo(path(QStringLiteral("folder"))).isDir());
  QCOMPARE(entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
}

void SaveWindowTest::commandsWaitForARunningPass() {
  // Holds the gate as a running pass would, so both commands queue up instead of starting.
  form_->gate().beginBusy();
  files_->answers.push_back(path(QStringLiteral("later.bmp")));
  QTest::mouseClick(ui_->ComSave, Qt::LeftButton);
  ui_->SaveOpt->trigger();
  QVERIFY(files_->requests.empty());
  QVERIFY(!QApplication::activeModalWidget());
  QCOMPARE(form_->gate().waiting(), std::size_t(2));
  bool dialogShown = false;
  // The options wait in turn for the save, which runs in the background.
  QTimer closer;
  // The options dialog is modal and opens at a moment the test cannot know, so a repeating timer
  // looks for it and closes it. Ticks before it appears find no FormOpt and do nothing.
  connect(&closer, &QTimer::timeout, this, [&] {
    if (auto* d = qobject_cast<FormOpt*>(QApplication::activeModalWidget())) {
      dialogShown = true;
      d->close();
    }
  });
  closer.start(10);
  form_->gate().endBusy();
  // The save's file request is made within endBusy() itself; the write and the options follow
  // during settle().
  QCOMPARE(files_->requests.size(), std::size_t(1));
  QVERIFY(settle());
  QVERIFY(QFileInfo::exists(path(QStringLiteral("later.bmp"))));
  QVERIFY(dialogShown);
}

void SaveWindowTest::optionsDialogIsFreshModalAndStores() {
  QStringList seen;
  auto answer = [&](auto interact) {
    // Must be set up before the dialog opens, because trigger() does not return until it closes;
    // the zero timer fires inside the dialog's event loop. The interact callable is copied, since
    // answer() has returned by then, while seen is a local of the test and can be held by
    // reference.
    QTimer::singleShot(0, this, [&, interact] {
      auto* d = qobject_cast<FormOpt*>(QApplication::activeModalWidget());
      // With no dialog, nothing is added to seen, and the comparison of the three openings fails.
      if (!d) return;
      seen << QStringLiteral("%1 %2 %3 %4")
                  .arg(d->OptBmp->value())
                  .arg(d->OptJpg->value())
                  .arg(d->HScroll->value())
                  .arg(d->OptProg->value());
      interact(d);
    });
  };
  // Choices left by the close box are gone at the next opening.
  answer([](FormOpt* d) {
    d->OptJpg->click();
    d->HScroll->setValue(10);
    d->close();
  });
  ui_->SaveOpt->trigger();
  QVERIFY(Module1::saveSettings() == SaveSettings{});
  answer([](FormOpt* d) {
    d->OptJpg->click();
    d->HScroll->setValue(30);
    d->OptProg->click();
    d->ComExit->click();
  });
  ui_->SaveOpt->trigger();
  // Stored by ComExit, unlike the close box. The ticked progressive box reads 1 in the dialog but
  // is stored as -1.
  QVERIFY(Module1::saveSettings() == (SaveSettings{.SaveFormat = 2, .SaveLevel = 30, .SaveProgressive = -1}));
  answer([](FormOpt* d) { d->close(); });
  ui_->SaveOpt->trigger();
  // The second opening shows BMP and 88 again, although the first was left at JPEG and 10; the
  // third shows the stored JPEG, 30 and progressive.
  QCOMPARE(seen, (QStringList{"1 0 88 0", "1 0 88 0", "0 1 30 1"}));
  QVERIFY(!QApplication::activeModalWidget());

  // The save command reads the stored settings afresh.
  files_->answers.push_back(path(QStringLiteral("after options")));
  save();
  QCOMPARE(files_->requests.back().filterName, QStringLiteral("JPEGファイル(.jpg)"));
  // FF C2 is the frame marker of a progressive JPEG. It comes after other segments, so the file is
  // searched rather than checked at its start.
  QVERIFY(fileBytes(path(QStringLiteral("after options"))).contains("\xFF\xC2"));
}

// Makes the QApplication and runs the slots. The moc include must follow the class, because
// Q_OBJECT is used in a .cpp file.
QTEST_MAIN(SaveWindowTest)
#include "SaveWindowTest.moc"
