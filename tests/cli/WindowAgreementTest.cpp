// SPDX-License-Identifier: MIT
// For the same picture, colour and save settings, pelorin-cli writes byte for byte the file that the
// window's open, run and save write.

#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "save/Module1.h"
#include "support/FakeServices.h"
#include "support/WindowControls.h"

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Sends one picture through the real FormMain, with fake dialogs and messages, and through
// pelorin-cli as a child process, then compares the two files. Each data row states its save
// settings twice, as numbers put into Module1::saveSettings() for the window and as options for
// the command, and the two must mean the same. The window's steps run in the background, so the
// test waits for the form's gate after each of them before going on.
QImage photoLike() {
  QImage image(97, 61, QImage::Format_RGB32);
  QRandomGenerator rng(3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int n = int(rng.bounded(8));
      // Tiles of 10 by 10 pixels carry the colour searched for: at x = 10, y = 20 the sum is 1 + 2
      // = 3, a match. Elsewhere the largest values are 96 * 2 + 7 = 199 and 60 * 3 + 7 = 187,
      // within range. The fixed seed makes the picture the same on every run.
      image.setPixel(x, y, (x / 10 + y / 10) % 3 == 0 ? qRgb(18, 52, 86) : qRgb(x * 2 + n, y * 3 + n, 128));
    }
  return image;
}

// Gives an empty array when the file cannot be opened, so a caller must rule out emptiness before
// comparing two results.
QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class WindowAgreementTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { prepareApplication(*qApp); }
  void sameBytes_data();
  void sameBytes();
};

void WindowAgreementTest::sameBytes_data() {
  // The column names and types must match the QFETCH lines in sameBytes.
  QTest::addColumn<QByteArray>("inputFormat");
  QTest::addColumn<bool>("change");
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("level");
  QTest::addColumn<bool>("progressive");
  QTest::addColumn<QStringList>("cliOptions");
  QTest::newRow("png in, mask, bmp") << QByteArray("png") << false << 0 << 0 << false
                                     << QStringList{"--format", "bmp"};
  QTest::newRow("bmp in, mask, png 0")
      << QByteArray("bmp") << false << 1 << 0 << false << QStringList{"--format", "png", "--png-level", "0"};
  QTest::newRow("png in, change, png 1")
      << QByteArray("png") << true << 1 << 1 << false << QStringList{"--format", "png", "--png-level", "1"};
  QTest::newRow("bmp in, change, png 2")
      << QByteArray("bmp") << true << 1 << 2 << false << QStringList{"--format", "png", "--png-level", "2"};
  QTest::newRow("jpeg in, mask, jpeg 40 progressive")
      << QByteArray("jpeg") << false << 2 << 40 << true
      << QStringList{"--format", "jpeg", "--jpeg-quality", "40", "--progressive"};
  // Leaves out --jpeg-quality, so this row also holds the command's default to the window's 88.
  QTest::newRow("png in, change, jpeg 88")
      << QByteArray("png") << true << 2 << 88 << false << QStringList{"--format", "jpeg"};
}

void WindowAgreementTest::sameBytes() {
  QFETCH(QByteArray, inputFormat);
  QFETCH(bool, change);
  QFETCH(int, format);
  QFETCH(int, level);
  QFETCH(bool, progressive);
  QFETCH(QStringList, cliOptions);

  QTemporaryDir dir;
  // A name with a space and letters outside ASCII, so both programs must cope with such a path.
  const QString input = dir.filePath(QStringLiteral("入力 picture.") + QString::fromLatin1(inputFormat));
  QVERIFY(QImageWriter(input, inputFormat).write(photoLike()));
  const QString fromWindow = dir.filePath(QStringLiteral("window.out"));
  const QString fromCli = dir.filePath(QStringLiteral("cli.out"));

  FakeMessages messages;
  FakeFiles files;
  FakeHelp help;
  // The open step comes first and the save step second, so the answers stand in that order.
  files.answers = {input, fromWindow};
  {
    // The form lives in this block only, so it is gone before the command runs. The fakes are
    // declared outside and outlive it.
    FormMain form({&messages, &files, &help});
    form.show();
    const WindowControls ui(form);
    ui.MOpen->trigger();
    QTRY_VERIFY(!form.gate().busy());
    // Shows that the picture really was loaded before anything is run on it.
    QCOMPARE(ui.PicDisp.size(), QSize(97, 61));
    ui.inText[0]->setText(QStringLiteral("18"));
    ui.inText[1]->setText(QStringLiteral("52"));
    ui.inText[2]->setText(QStringLiteral("86"));
    // Without change the form keeps the mode it opens in, which has to be the mask for the files
    // to agree.
    if (change) {
      ui.OptChange->setValue(true);
      ui.OptUsr->setValue(true);
      ui.outText[0]->setText(QStringLiteral("250"));
      ui.outText[1]->setText(QStringLiteral("0"));
      ui.outText[2]->setText(QStringLiteral("7"));
    }
    ui.ComExe->click();
    QTRY_VERIFY(!form.gate().busy());
    // These settings are shared state outside the form. They are set after the run and before the
    // save; progressive is written as -1, off as 0.
    Module1::saveSettings() = SaveSettings{.SaveFormat = std::uint8_t(format),
                                           .SaveLevel = std::uint8_t(level),
                                           .SaveProgressive = std::int16_t(progressive ? -1 : 0)};
    ui.ComSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.gate().busy(), 20000);
    QVERIFY2(messages.errors.isEmpty(), qPrintable(messages.errors.join(u'\n')));
    messages.answer = true;
  }
  // Puts the defaults back, so that one row's settings do not reach the next.
  Module1::saveSettings() = SaveSettings{};

  QStringList args{change ? QStringLiteral("change") : QStringLiteral("mask"), QStringLiteral("--find"),
                   QStringLiteral("18,52,86")};
  if (change) args << QStringLiteral("--write") << QStringLiteral("250,0,7");
  args << cliOptions << QStringLiteral("-o") << fromCli << input;
  QProcess cli;
  cli.start(QStringLiteral(PELORIN_CLI_PATH), args);
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);

  const QByteArray window = bytes(fromWindow);
  // Two files that could not be read would compare as equal, so the window's must hold something
  // first.
  QVERIFY(!window.isEmpty());
  QVERIFY(window == bytes(fromCli));
}

QTEST_MAIN(WindowAgreementTest)
#include "WindowAgreementTest.moc"
