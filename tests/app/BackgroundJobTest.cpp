// SPDX-License-Identifier: MIT
// Loads and saves run in the background: the window keeps turning, its commands wait, and a stop
// keeps what was there.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <future>

#include "app/FormMain.h"
#include "app/Main.h"
#include "codec/FileAccess.h"
#include "core/Parallel.h"
#include "save/Module1.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Pseudo-random pixels: no encoder squeezes them, so writing them takes a while.
QImage noise(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  quint32 state = 2024;
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = 0xFF000000u | (state >> 8);
    }
  }
  return image;
}

// Keeps every thread of the pool waiting until it goes out of scope, so that a job started
// meanwhile is still running when the test looks, however loaded the machine is.
class PoolHeld {
 public:
  PoolHeld() {
    const std::shared_future<void> released = release_.get_future().share();
    // One waiter more than there are threads: jobs posted after them wait their turn. (Without
    // pool threads every job has a thread of its own, and nothing is held.)
    for (int i = 0; i < coreCount(); ++i) runInBackground([released] { released.wait(); });
  }
  ~PoolHeld() { release_.set_value(); }
  PoolHeld(const PoolHeld&) = delete;
  PoolHeld& operator=(const PoolHeld&) = delete;

 private:
  std::promise<void> release_;
};

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class BackgroundJobTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase() {
    prepareApplication(*qApp);
    // Named temporaries, so that one left behind would show in the folder.
    codec::setUnnamedTemporaries(false);
  }
  void init() {
    dir_ = new QTemporaryDir;
    QVERIFY(openWindow(true));
  }
  void cleanup() {
    closeWindow();
    // Stopped work ends by itself; nothing of it may outlive the test.
    QTRY_VERIFY_WITH_TIMEOUT(windowJobsAtWork() == 0, 60000);
    Module1::saveSettings() = SaveSettings{};
    delete dir_;
  }

  void saveRunsWhileTheWindowTurns();
  void stopLeavesTheOldFile_data();
  void stopLeavesTheOldFile();
  void closingStopsTheSave();
  void loadRunsInTheBackground();
  void stoppedLoadKeepsThePicture();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  QStringList entries() const { return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden); }
  // A save of a picture that takes a while to write, started with the button.
  void startLongSave(const QString& target) {
    ui_->PicDisp.setPicture(noise(QSize(4000, 3000)));
    Module1::saveSettings() =
        SaveSettings{.SaveFormat = SaveFormats::Jpeg, .SaveLevel = 95, .SaveProgressive = 0};
    files_->answers << target;
    QTest::mouseClick(ui_->ComSave, Qt::LeftButton);
  }

  QTemporaryDir* dir_ = nullptr;
};

void BackgroundJobTest::saveRunsWhileTheWindowTurns() {
  ui_->PicDisp.setPicture(noise(QSize(3000, 2000)));
  Module1::saveSettings() =
      SaveSettings{.SaveFormat = SaveFormats::Png, .SaveLevel = 0, .SaveProgressive = 0};
  const QString target = path(QStringLiteral("saved.png"));
  files_->answers << target;
  int ticksDuring = 0;
  bool seenAsRunning = false;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, this, [&] {
    if (!form_->jobRunning()) return;
    ++ticksDuring;
    // While it runs: the commands' controls are off, the stop and the wait label are shown.
    seenAsRunning = !ui_->ComSave->isEnabled() && !ui_->ComExe->isEnabled() && !ui_->MOpen->isEnabled() &&
                    ui_->ComStop->isVisible() && ui_->LabelWait->isVisible() &&
                    ui_->LabelWait->text() == QStringLiteral("保存中･･･") &&
                    ui_->StatusLine->text().contains(QStringLiteral("保存中"));
  });
  ticker.start(1);
  QTest::mouseClick(ui_->ComSave, Qt::LeftButton);
  QVERIFY(form_->jobRunning());
  QVERIFY(settle());
  QVERIFY(ticksDuring > 0);
  QVERIFY(seenAsRunning);
  QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32), ui_->PicDisp.Image());
  QVERIFY(messages_->errors.isEmpty());
  // Everything back as it was.
  QVERIFY(ui_->ComSave->isEnabled() && ui_->ComExe->isEnabled() && ui_->MOpen->isEnabled());
  QVERIFY(!ui_->ComStop->isVisible());
  QVERIFY(!ui_->LabelWait->isVisible());
  QCOMPARE(ui_->LabelWait->text(), QStringLiteral("処理中･･･"));
  QVERIFY(!ui_->StatusLine->text().contains(QStringLiteral("保存中")));
}

void BackgroundJobTest::stopLeavesTheOldFile_data() {
  QTest::addColumn<bool>("byKey");
  QTest::newRow("Esc") << true;
  QTest::newRow("the stop button") << false;
}

void BackgroundJobTest::stopLeavesTheOldFile() {
  QFETCH(bool, byKey);
  const QString target = path(QStringLiteral("前の画像.jpg"));
  {
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old picture");
  }
  startLongSave(target);
  QVERIFY(form_->jobRunning());
  if (byKey) {
    ui_->inText[1]->setFocus();  // the keys go to a text box, as they may
    QTest::keyClick(ui_->inText[1], Qt::Key_Escape);
  } else {
    QTest::mouseClick(ui_->ComStop, Qt::LeftButton);
  }
  // The window is free at once, and says nothing: the user asked for it.
  QVERIFY(!form_->jobRunning());
  QVERIFY(ui_->ComSave->isEnabled());
  QVERIFY(!ui_->ComStop->isVisible());
  QVERIFY(messages_->errors.isEmpty());
  QTRY_VERIFY_WITH_TIMEOUT(windowJobsAtWork() == 0, 60000);
  QCOMPARE(bytesOf(target), QByteArray("the old picture"));
  QCOMPARE(entries(), QStringList{QStringLiteral("前の画像.jpg")});
  QVERIFY(messages_->errors.isEmpty());
  // And the next save goes through.
  Module1::saveSettings() = SaveSettings{};
  ui_->PicDisp.setPicture(noise(QSize(40, 30)));
  files_->answers << target;
  QTest::mouseClick(ui_->ComSave, Qt::LeftButton);
  QVERIFY(settle());
  QVERIFY(bytesOf(target).startsWith("BM"));
}

void BackgroundJobTest::closingStopsTheSave() {
  const QString target = path(QStringLiteral("new.jpg"));
  startLongSave(target);
  QVERIFY(form_->jobRunning());
  messages_->answer = true;
  QVERIFY(form_->close());
  QTRY_VERIFY_WITH_TIMEOUT(windowJobsAtWork() == 0, 60000);
  QVERIFY(entries().isEmpty());
}

void BackgroundJobTest::loadRunsInTheBackground() {
  const QImage picture = noise(QSize(1500, 1000));
  const QString file = path(QStringLiteral("picture.png"));
  QVERIFY(picture.save(file));
  form_->openFromOutside(file);
  // The load starts once the posted open is handled, and ends only on a later turn of the loop.
  QCoreApplication::sendPostedEvents();
  QVERIFY(form_->jobRunning());
  QCOMPARE(ui_->LabelWait->text(), QStringLiteral("読込中･･･"));
  QVERIFY(settle());
  QCOMPARE(ui_->PicDisp.Image(), picture);
  QCOMPARE(ui_->PicBG.Picture(), picture);
  QCOMPARE(form_->filePath(), file);
  QVERIFY(messages_->errors.isEmpty());
}

void BackgroundJobTest::stoppedLoadKeepsThePicture() {
  const QImage first = noise(QSize(30, 20));
  const QString firstFile = path(QStringLiteral("first.png"));
  QVERIFY(first.save(firstFile));
  form_->openFromOutside(firstFile);
  QCoreApplication::sendPostedEvents();
  QVERIFY(settle());
  SetPixel(ui_->PicDisp, 1, 1, packRgb(1, 2, 3));
  const QImage shown = ui_->PicDisp.Image();

  const QString big = path(QStringLiteral("big.png"));
  QVERIFY(noise(QSize(3000, 2000)).save(big));
  {
    const PoolHeld held;
    form_->openFromOutside(big);
    QCoreApplication::sendPostedEvents();
    QVERIFY(form_->jobRunning());
    QTest::keyClick(form_, Qt::Key_Escape);
    QVERIFY(!form_->jobRunning());
  }
  QTRY_VERIFY_WITH_TIMEOUT(windowJobsAtWork() == 0, 60000);
  QCoreApplication::processEvents();
  QCOMPARE(ui_->PicDisp.Image(), shown);
  QCOMPARE(ui_->PicBG.Picture(), first);
  QCOMPARE(form_->filePath(), firstFile);
  QVERIFY(messages_->errors.isEmpty());
}

QTEST_MAIN(BackgroundJobTest)
#include "BackgroundJobTest.moc"
