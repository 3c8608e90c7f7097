// SPDX-License-Identifier: MIT
// The desktop's help opener tells a page that is missing from one that no program could show, the
// latter from the opener's own exit status.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "platform/Dialogs.h"

using namespace pelorin;

Q_DECLARE_METATYPE(HelpOpener::Result)

class HelpOpenerTest : public QObject {
  Q_OBJECT
 private slots:
  void answers_data();
  void answers();
};

void HelpOpenerTest::answers_data() {
  QTest::addColumn<QString>("script");  // the opener's body; empty: no such program
  QTest::addColumn<bool>("pageThere");
  QTest::addColumn<HelpOpener::Result>("expected");
  QTest::newRow("shown") << "exit 0" << true << HelpOpener::Result::Opened;
  // xdg-open's status when it finds no program for the page.
  QTest::newRow("no browser") << "exit 3" << true << HelpOpener::Result::NoHandler;
  QTest::newRow("the action failed") << "exit 4" << true << HelpOpener::Result::NoHandler;
  QTest::newRow("no opener program") << "" << true << HelpOpener::Result::NoHandler;
  QTest::newRow("page missing") << "exit 0" << false << HelpOpener::Result::Missing;
}

void HelpOpenerTest::answers() {
  QFETCH(QString, script);
  QFETCH(bool, pageThere);
  QFETCH(HelpOpener::Result, expected);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString page = dir.filePath(QStringLiteral("read_me.html"));
  if (pageThere) {
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
  }
  const QString opener = dir.filePath(QStringLiteral("opener"));
  if (!script.isEmpty()) {
    QFile file(opener);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + script + "\n").toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  DesktopHelpOpener help(opener);
  std::optional<HelpOpener::Result> result;
  help.open(page, [&result](HelpOpener::Result r) { result = r; });
  QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
  QCOMPARE(*result, expected);
}

QTEST_GUILESS_MAIN(HelpOpenerTest)
#include "HelpOpenerTest.moc"
