// SPDX-License-Identifier: MIT
// The recent files and the window's size and place, kept across runs in the settings file.
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/FakeServices.h"
#include "support/WindowControls.h"

using namespace pelorin;
using namespace pelorin::test;

// Runs the main window twice against one settings file in a temporary folder. The first window
// opens ten pictures, is resized and closes; the second must come up with the same recent list and
// size, and open a file from its menu. File choices are queued in a fake before the open command
// fires.
class RecentFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { prepareApplication(*qApp); }
  void keptAcrossRuns();
};

namespace {

QStringList entries(const FormMain& form) {
  QStringList texts;
  for (QAction* a : WindowControls(form).MRecent->actions()) texts << a->text();
  return texts;
}

// Opens path as the open command does and waits for the load.
bool openIn(FormMain& form, FakeFiles& files, const QString& path) {
  // Queued before the trigger, because the command asks for the path while it runs.
  files.answers << path;
  WindowControls(form).MOpen->trigger();
  // Both must be idle: the gate and the job are separate states, and either may still be set while
  // the load goes on.
  return QTest::qWaitFor([&] { return !form.gate().busy() && !form.jobRunning(); }, 10000);
}

}  // namespace

void RecentFilesTest::keptAcrossRuns() {
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("settings.ini"));
  FakeMessages messages;
  messages.answer = true;
  FakeFiles files;
  FakeHelp help;
  QStringList paths;
  for (int i = 0; i < 10; ++i) {
    paths << dir.filePath(QStringLiteral("picture %1.png").arg(i));
    // Each picture has its own width, so the size alone tells which file was opened.
    QImage image(4 + i, 3, QImage::Format_RGB32);
    image.fill(qRgb(i, 2 * i, 3 * i));
    QVERIFY(image.save(paths.back()));
  }
  {
    // The inner block destroys this window before the next one reads the settings.
    FormMain form({&messages, &files, &help});
    form.useSettings(settings);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!WindowControls(form).MRecent->isEnabled());
    for (const QString& path : paths) QVERIFY(openIn(form, files, path));
    // The same file again moves to the top, not in twice.
    QVERIFY(openIn(form, files, paths.at(5)));
    QCOMPARE(form.recentFiles().size(), qsizetype(FormMain::kRecentFiles));
    QCOMPARE(form.recentFiles().constFirst(), paths.at(5));
    QCOMPARE(entries(form).constFirst(), QStringLiteral("&1 picture 5.png"));
    QCOMPARE(entries(form).at(1), QStringLiteral("&2 picture 9.png"));
    // Ten files exceed the limit, so the oldest is dropped.
    QVERIFY(!form.recentFiles().contains(paths.at(0)));
    form.resize(800, 560);
    form.move(40, 30);
    QVERIFY(form.close());
  }
  // The next run finds both, and an entry opens its file.
  FormMain again({&messages, &files, &help});
  // Comes before show, so the stored size is in place when the window appears.
  again.useSettings(settings);
  QCOMPARE(again.recentFiles().size(), qsizetype(FormMain::kRecentFiles));
  QCOMPARE(again.recentFiles().constFirst(), paths.at(5));
  QCOMPARE(again.size(), QSize(800, 560));
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again));
  const WindowControls ui(again);
  // Entry 1 is picture 9, whose width is 4 + 9 = 13.
  ui.MRecent->actions().at(1)->trigger();
  QVERIFY(QTest::qWaitFor([&] { return !again.gate().busy() && !again.jobRunning(); }, 10000));
  QCOMPARE(again.filePath(), paths.at(9));
  QCOMPARE(ui.PicDisp.size(), QSize(13, 3));
  QVERIFY(messages.errors.isEmpty());
  QVERIFY(again.close());
}

QTEST_MAIN(RecentFilesTest)
#include "RecentFilesTest.moc"
