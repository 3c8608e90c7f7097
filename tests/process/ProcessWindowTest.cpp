// SPDX-License-Identifier: MIT
// Run, undo and restore in the window, with the fakes standing in for its dialogs.
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/PassFixtures.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Channels = std::array<std::int16_t, 3>;

// The two constants hold one red in two layouts: QRgb keeps red in bits 16 to 23 below an opaque
// alpha byte, while PackedColor keeps it in the lowest byte and has no alpha. Pixels are set with
// the first, and the model passes search for the second.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr PackedColor kPackedRed = 0x0000FFu;

// What the loaders leave behind: both canvases hold the picture, as loaded and as drawn, and the
// run command has its buffers ready.
void load(FormMain& form, const QImage& picture) {
  // The controls are reached through a WindowControls built from the form, so this also works for
  // a window that a test creates for itself.
  const WindowControls ui(form);
  ui.PicBG.setPicture(picture);
  ui.PicDisp.setPicture(picture);
  form.preparePasses();
}

// Runs `during` inside the pass, at its first look at the event loop (before any row is done).
void runWith(FormMain& form, std::function<void()> during) {
  // The timer is queued before the click because the click returns only when the pass is over; it
  // can therefore fire only from inside the pass. With the form as its context, the callback is
  // dropped if the form is destroyed first. Callers may capture locals by reference, since they
  // are still in scope while the pass runs.
  QTimer::singleShot(0, &form, std::move(during));
  WindowControls(form).ComExe->click();
}

// A picture of red, white and other colours, with matches on every row and in the last column.
QImage fixture(int w = 31, int h = 17) {
  QImage image = scatteredPicture(w, h, kRed, 0.4);
  // The bottom right pixel is forced to red, so a pass that stopped one column or one row short
  // would leave a visible difference.
  image.setPixel(w - 1, h - 1, kRed);
  return image;
}

// The expected picture comes from the model pass of the test support, not from the window, and is
// computed on the fixture's own copy. The default colour matches what init types into the fields.
QImage masked(const QImage& picture, PackedColor find = kPackedRed) {
  return modelPass(PassKind::Mask, picture, find, 0);
}

}  // namespace

// Qt Test calls init and cleanup around each test and each data row, so a row starts with a new
// window and can leave its canvases, options and queue in any state.
class ProcessWindowTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void runUsesTheSelectedPass_data();
  void runUsesTheSelectedPass();
  void runOnTheBlankStartCanvasCoversAllOfIt();
  void enterInAColourFieldRuns();
  void runsAccumulate();
  void waitSignsShowOnlyDuringThePass();
  void progressStartsAtZeroAndEndsFull();
  void coloursAreThoseOfTheMomentRunWasPressed();
  void commandDuringAPassRunsAfterIt_data();
  void commandDuringAPassRunsAfterIt();
  void closeAcceptedDuringAPassEndsIt();
  void closeRefusedDuringAPassLetsItFinish();
  void windowDeletedOnCloseDuringAPass_data();
  void windowDeletedOnCloseDuringAPass();
  void undoAndRestoreSequences_data();
  void undoAndRestoreSequences();
  void pictureWiderThanSixteenBits();
  void displayOfHeightZero();

 private:
};

void ProcessWindowTest::initTestCase() { prepareApplication(*qApp); }

void ProcessWindowTest::init() {
  // If the window does not open, this fails in init and Qt Test skips the test body, which would
  // otherwise use controls that do not exist.
  QVERIFY(openWindow());
  // Red goes into the search fields, so a test that types nothing there searches for kRed.
  WindowControls::type(ui_->inText, {255, 0, 0});
}

void ProcessWindowTest::cleanup() { closeWindow(); }

void ProcessWindowTest::runUsesTheSelectedPass_data() {
  QTest::addColumn<bool>("change");
  QTest::addColumn<Channels>("outColor");
  QTest::newRow("mask") << false << Channels{255, 255, 255};
  QTest::newRow("change to the default white") << true << Channels{255, 255, 255};
  QTest::newRow("change to blue") << true << Channels{0, 0, 255};
}

void ProcessWindowTest::runUsesTheSelectedPass() {
  QFETCH(bool, change);
  QFETCH(Channels, outColor);
  const QImage picture = fixture();
  load(*form_, picture);
  // The mask rows leave the options alone, so they also show that mask is the pass a new window
  // starts with.
  if (change) ui_->OptChange->setValue(true);
  WindowControls::type(ui_->outText, {outColor[0], outColor[1], outColor[2]});
  ui_->ComExe->click();
  const QImage want = change ? modelPass(PassKind::Change, picture, kPackedRed,
                                         packRgb(outColor[0], outColor[1], outColor[2]))
                             : masked(picture);
  // Four images are told apart here. The display's drawn image holds the result, the reference's
  // drawn image holds the display as it was before the run, and both loaded pictures must come
  // through unchanged because undo and restore depend on them.
  QCOMPARE(ui_->PicDisp.Image(), want);
  QCOMPARE(ui_->PicBG.Image(), picture);
  QCOMPARE(ui_->PicBG.Picture(), picture);
  QCOMPARE(ui_->PicDisp.Picture(), picture);
}

void ProcessWindowTest::runOnTheBlankStartCanvasCoversAllOfIt() {
  // Nothing is loaded first, so the run works on the canvas the window opens with, without the
  // preparation that load does. White is searched for and black is expected from edge to edge, so
  // no row or column may be left out.
  WindowControls::type(ui_->inText, {255, 255, 255});
  const QSize size = ui_->PicDisp.size();
  ui_->ComExe->click();
  QCOMPARE(ui_->PicDisp.size(), size);
  QImage black(size, QImage::Format_RGB32);
  black.fill(0xFF000000u);
  QCOMPARE(ui_->PicDisp.Image(), black);
  QCOMPARE(ui_->PicBG.size(), size);
}

void ProcessWindowTest::enterInAColourFieldRuns() {
  const QImage picture = fixture();
  load(*form_, picture);
  ui_->inText[0]->setFocus();
  // The key goes to the field and not to the button; the result must be the same as that of a
  // click on ComExe.
  QTest::keyClick(ui_->inText[0], Qt::Key_Return);
  QCOMPARE(ui_->PicDisp.Image(), masked(picture));
}

void ProcessWindowTest::runsAccumulate() {
  const QImage picture = fixture();
  load(*form_, picture);
  ui_->ComExe->click();
  // The second run searches for black, which the first run has written in place of red. It gives
  // the expected result only if it reads the display as the first run left it and not the loaded
  // picture.
  WindowControls::type(ui_->inText, {0, 0, 0});
  ui_->ComExe->click();
  QCOMPARE(ui_->PicDisp.Image(), masked(masked(picture), 0));
  // The reference moves on with each run: after two runs it holds the result of the first, which
  // is what an undo would bring back.
  QCOMPARE(ui_->PicBG.Image(), masked(picture));
}

void ProcessWindowTest::waitSignsShowOnlyDuringThePass() {
  load(*form_, fixture());
  bool shown = false, hourglass = false, busy = false;
  // The three states are only recorded inside the pass and checked after it, because a failing
  // QVERIFY in the callback would return from the callback alone.
  runWith(*form_, [&] {
    shown = ui_->LabelWait->isVisible();
    hourglass = form_->cursor().shape() == Qt::WaitCursor;
    busy = form_->gate().busy();
  });
  QVERIFY(shown);
  QVERIFY(hourglass);
  QVERIFY(busy);
  QVERIFY(!ui_->LabelWait->isVisible());
  QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(!form_->gate().busy());
}

void ProcessWindowTest::progressStartsAtZeroAndEndsFull() {
  load(*form_, fixture(40, 30));
  // Sample the fill at every look at the event loop during the pass.
  QList<double> widths;
  QTimer sampler;
  // A timer with interval 0 is due at every look at the event loop, so each look adds one sample.
  sampler.setInterval(0);
  connect(&sampler, &QTimer::timeout, this, [&] { widths << ui_->PicBar->ShpBar->Width(); });
  sampler.start();
  ui_->ComExe->click();
  // Stopped here so that the click on ComBack below adds no samples.
  sampler.stop();
  QVERIFY2(widths.size() >= 2, "the pass looked at the event loop before and after its first row");
  // The second sample comes after the first row, and the bar must still stand at 0 there. The size
  // check above keeps this index in range.
  QCOMPARE(widths[1], 0.0);
  const double full = ui_->PicBar->ScaleWidth();
  QCOMPARE(ui_->PicBar->ShpBar->Width(), full);
  // It stays full until the next run.
  ui_->ComBack->click();
  QCOMPARE(ui_->PicBar->ShpBar->Width(), full);
}

void ProcessWindowTest::coloursAreThoseOfTheMomentRunWasPressed() {
  const QImage picture = fixture();
  load(*form_, picture);
  ui_->OptChange->setValue(true);
  WindowControls::type(ui_->outText, {0, 255, 0});
  // The fields change while the pass is running. If the pass read them again for later rows, it
  // would search for white and write black, and the result would differ from the red to green
  // model.
  runWith(*form_, [&] {
    WindowControls::type(ui_->inText, {255, 255, 255});
    WindowControls::type(ui_->outText, {0, 0, 0});
  });
  QCOMPARE(ui_->PicDisp.Image(), modelPass(PassKind::Change, picture, kPackedRed, packRgb(0, 255, 0)));
}

// Undo and restore both end at the loaded picture: after one run the reference still holds it, and
// restore takes it from the display's own loaded picture.
void ProcessWindowTest::commandDuringAPassRunsAfterIt_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("result");
  QTest::newRow("run") << "run"
                       << "masked twice";
  QTest::newRow("undo") << "undo"
                        << "loaded";
  QTest::newRow("restore") << "restore"
                           << "loaded";
}

void ProcessWindowTest::commandDuringAPassRunsAfterIt() {
  QFETCH(QString, command);
  QFETCH(QString, result);
  const QImage picture = fixture();
  load(*form_, picture);
  QStringList log;
  runWith(*form_, [&] {
    // The gate is busy at this point, so the command has to wait. The probe submitted next waits
    // behind it and therefore sees the window after both the pass and the command have ended.
    if (command == "run") ui_->ComExe->click();
    if (command == "undo") ui_->ComBack->click();
    if (command == "restore") ui_->MBuck->trigger();
    form_->gate().submit([&] {
      log << QStringLiteral("queued: label %1, bar %2")
                 .arg(ui_->LabelWait->isVisible())
                 .arg(ui_->PicBar->ShpBar->Width() == ui_->PicBar->ScaleWidth());
    });
    // This entry is logged first because neither queued command may start inside the callback, and
    // the display must still equal the loaded picture at that moment.
    log << QStringLiteral("during: display %1").arg(ui_->PicDisp.Image() == picture);
  });
  QCOMPARE(log, (QStringList{"during: display 1", "queued: label 0, bar 1"}));
  const QImage want = result == "loaded" ? picture : masked(masked(picture));
  QCOMPARE(ui_->PicDisp.Image(), want);
  QVERIFY(!form_->gate().busy());
}

void ProcessWindowTest::closeAcceptedDuringAPassEndsIt() {
  const QImage picture = fixture();
  load(*form_, picture);
  QSignalSpy unloading(form_, &FormMain::unloading);
  bool queuedRan = false;
  // The fake dialog answers yes, so the close goes through in the middle of the pass.
  messages_->answer = true;
  runWith(*form_, [&] {
    // Submitted before the close, so it is already waiting when the window goes; an accepted close
    // must drop it.
    form_->gate().submit([&] { queuedRan = true; });
    form_->close();
  });
  QVERIFY(form_->unloaded());
  QCOMPARE(unloading.count(), 1);
  QVERIFY(!form_->isVisible());
  // Nothing touched the window after the close: no result, the wait label as the pass left it.
  QCOMPARE(ui_->PicDisp.Image(), picture);
  // isHidden asks about the label's own flag. isVisible would be false in any case here, because
  // the window around the label is hidden.
  QVERIFY(!ui_->LabelWait->isHidden());
  QVERIFY(!queuedRan);
}

void ProcessWindowTest::closeRefusedDuringAPassLetsItFinish() {
  const QImage picture = fixture();
  load(*form_, picture);
  // With the answer no, the close is asked about once and then the pass must go on to its full
  // result.
  messages_->answer = false;
  runWith(*form_, [&] { form_->close(); });
  QCOMPARE(messages_->confirms.size(), 1);
  QVERIFY(!form_->unloaded());
  QCOMPARE(ui_->PicDisp.Image(), masked(picture));
  QVERIFY(!ui_->LabelWait->isVisible());
}

void ProcessWindowTest::windowDeletedOnCloseDuringAPass_data() {
  // The deletion that a close posts runs when control is back in an event loop: after the pass, or
  // (as a nested loop may do it) within the same look at the event loop.
  QTest::addColumn<bool>("deletedWithinTheYield");
  QTest::newRow("deleted after the pass") << false;
  QTest::newRow("deleted within the yield") << true;
}

void ProcessWindowTest::windowDeletedOnCloseDuringAPass() {
  QFETCH(bool, deletedWithinTheYield);
  // This test uses its own window and its own dialog fake, since the window deletes itself and the
  // one from init still has to be there for cleanup. The fake is declared first and outlives the
  // window.
  FakeMessages messages;
  messages.answer = true;
  auto* form = new FormMain({&messages, files_, help_});
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form));
  load(*form, fixture());
  // The QPointer turns null when the window is destroyed, which is the one way to ask about it
  // afterwards without using a dangling pointer.
  QPointer<FormMain> alive(form);
  bool queuedRan = false;
  // A second run waits behind the first and starts from the gate when the first ends; the close
  // comes during that second run, with one more command still waiting behind it.
  runWith(*form, [&] {
    form->gate().submit([&] {
      // Queued before the click that starts the second run, so it fires inside that run.
      QTimer::singleShot(0, form, [&] {
        form->close();
        if (deletedWithinTheYield) {
          // Processing events inside the pass does not by itself carry out a deletion posted
          // there, so it is forced here. From this line on the form is gone while its pass is
          // still on the call stack, and that pass has to return without touching it.
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          QVERIFY(alive.isNull());
        }
      });
      WindowControls(*form).ComExe->click();
    });
    form->gate().submit([&] { queuedRan = true; });
  });
  // No event loop is running in the test itself, so the posted deletion is delivered by hand. In
  // the other row the window is already gone by now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(alive.isNull());
  QCOMPARE(messages.confirms.size(), 1);
  QVERIFY(!queuedRan);
}

void ProcessWindowTest::undoAndRestoreSequences_data() {
  // Steps: L load, R run, U undo, B restore. Result: loaded, first (after one run), second, start.
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("result");
  QTest::newRow("load run undo") << "LRU"
                                 << "loaded";
  QTest::newRow("load run run undo") << "LRRU"
                                     << "first";
  QTest::newRow("load run run undo undo") << "LRRUU"
                                          << "first";
  QTest::newRow("load run run restore") << "LRRB"
                                        << "loaded";
  // Restore changes the display and leaves the reference alone, so the undo after it brings back
  // the result of the first run and not that of the second.
  QTest::newRow("load run run restore undo") << "LRRBU"
                                             << "first";
  QTest::newRow("load run run restore undo undo") << "LRRBUU"
                                                  << "first";
  QTest::newRow("load run restore restore") << "LRBB"
                                            << "loaded";
  QTest::newRow("load undo") << "LU"
                             << "loaded";
  QTest::newRow("load restore") << "LB"
                                << "loaded";
  QTest::newRow("load run undo run") << "LRUR"
                                     << "first";
  QTest::newRow("undo before any run") << "U"
                                       << "start";
  QTest::newRow("restore with no picture") << "B"
                                           << "start";
}

void ProcessWindowTest::undoAndRestoreSequences() {
  QFETCH(QString, steps);
  QFETCH(QString, result);
  const QImage picture = fixture();
  // A deep copy, since later steps may write into the canvas's own buffer.
  const QImage start = ui_->PicDisp.Image().copy();
  for (QChar step : steps) {
    if (step == 'L') load(*form_, picture);
    if (step == 'R') ui_->ComExe->click();
    if (step == 'U') ui_->ComBack->click();
    if (step == 'B') ui_->MBuck->trigger();
  }
  // The start canvas is the default, so a result name other than the two below is compared with
  // the untouched canvas.
  QImage want = start;
  if (result == "loaded") want = picture;
  if (result == "first") want = masked(picture);
  QCOMPARE(ui_->PicDisp.Image(), want);
  QCOMPARE(ui_->PicDisp.size(), want.size());
}

void ProcessWindowTest::pictureWiderThanSixteenBits() {
  // 40000 is above 32767, the largest signed 16-bit number, so a column index or width kept in 16
  // bits would wrap.
  const QImage picture = fixture(40000, 50);
  load(*form_, picture);
  ui_->ComExe->click();
  QCOMPARE(ui_->PicDisp.Image(), masked(picture));
  // Column 39999 of row 49 is the last pixel, which the fixture makes red; the mask must have
  // turned it black.
  QCOMPARE(ui_->PicDisp.Point(39999, 49), 0);
  QCOMPARE(ui_->PicBar->ShpBar->Width(), double(ui_->PicBar->ScaleWidth()));
}

void ProcessWindowTest::displayOfHeightZero() {
  ui_->PicDisp.setHeight(0);
  // The bar starts at 5, neither empty nor full, so a full bar at the end can only have been set
  // by this run. A pass with no rows must still finish like any other, with the label hidden and
  // the gate free.
  ui_->PicBar->ShpBar->setWidth(5);
  ui_->ComExe->click();
  QCOMPARE(ui_->PicDisp.Height(), 0);
  QCOMPARE(ui_->PicBar->ShpBar->Width(), double(ui_->PicBar->ScaleWidth()));
  QVERIFY(!ui_->LabelWait->isVisible());
  QVERIFY(!form_->gate().busy());
}

// The class is declared in a .cpp file, so its moc output has to be included below for the test
// slots to be found.
QTEST_MAIN(ProcessWindowTest)
#include "ProcessWindowTest.moc"
