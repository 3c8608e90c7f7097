// SPDX-License-Identifier: MIT
#include <QAction>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "app/StatusText.h"
#include "process/MatchCount.h"
#include "process/Passes.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Every pixel's colour names its place: red x % 256, green y % 256, blue x / 256 + 16 * (y / 256).
QImage placePicture(QSize size) {
  // Format_RGB32 stores four bytes a pixel, so a scan line can be written straight through a QRgb
  // pointer.
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The colours stay unique as long as both sides are at most 4096: x / 256 then fits below the
    // 16 that the row band is multiplied by. Pixel (310, 22) gets red 54, green 22, blue 1. In a
    // 3000 x 2000 picture blue peaks at 11 + 16 * 7 = 123, so there is no white in it, which the
    // counting tests rely on.
    for (int x = 0; x < size.width(); ++x) row[x] = qRgb(x % 256, y % 256, x / 256 + 16 * (y / 256));
  }
  return image;
}

// Serves both as a scroll request and as a marker that pickAtScrollAndZoom looks for. It must
// exceed every real scroll range; the largest here is below 16 * 3000 = 48000.
constexpr int kPastTheEnd = 999999;

}  // namespace

class PictureAreaTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase() { prepareApplication(*qApp); }
  // Qt Test runs this before every test function and every data row, so no scroll, zoom or colour
  // carries over. resetView comes after setPicture, so the view starts at 1:1 from the corner of
  // the large picture.
  void init() {
    QVERIFY(openWindow());
    ui_->PicDisp.setPicture(placePicture(QSize(3000, 2000)));
    ui_->PicDispArea->resetView();
  }
  void cleanup() { closeWindow(); }

  void pickAtScrollAndZoom_data();
  void pickAtScrollAndZoom();
  void wheelScrollsAndZooms();
  void keysScrollTheFocusedPicture();
  void zoomKeysKeepThePointedPixel();
  void runAndUndoKeepTheScrollPosition();
  void newKeys();
  void helpFailuresSayWhich();
  void statusLineFollowsThePointer();
  void fitShowsTheWholePicture();
  void titleNamesTheFileAndMarksChanges();
  void overlayFollowsTheColour();
  void spaceDragPansAndAPlainClickPicks();
  void clipboardCopiesAndPastes();
  void toleranceFromTheMenuRunsAndCounts();
};

// Here scroll and at are in view pixels at the row's zoom, while pixel is in picture coordinates.
// The expected pixel is (scroll + at) / factor, rounded down.
void PictureAreaTest::pickAtScrollAndZoom_data() {
  QTest::addColumn<double>("factor");
  QTest::addColumn<QPoint>("scroll");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QPoint>("pixel");
  QTest::newRow("1:1 top-left") << 1.0 << QPoint(0, 0) << QPoint(5, 7) << QPoint(5, 7);
  QTest::newRow("1:1 scrolled") << 1.0 << QPoint(1000, 700) << QPoint(5, 7) << QPoint(1005, 707);
  // Scrolled past the end: the bars stop there, and the view's last pixel shows the picture's last.
  QTest::newRow("1:1 far corner") << 1.0 << QPoint(kPastTheEnd, kPastTheEnd) << QPoint()
                                  << QPoint(2999, 1999);
  // (100 + 5) / 2 = 52.5 and (50 + 7) / 2 = 28.5, so the click lands in the second half of pixel
  // (52, 28) and must not round up.
  QTest::newRow("2x") << 2.0 << QPoint(100, 50) << QPoint(5, 7) << QPoint(52, 28);
  // The scroll goes to the corner of pixel (2500, 1500). 33 / 16 and 17 / 16 then add two columns
  // and one row.
  QTest::newRow("16x") << 16.0 << QPoint(16 * 2500, 16 * 1500) << QPoint(33, 17) << QPoint(2502, 1501);
  // Zoomed out, one view pixel stands for a 2 x 2 block and picks its first pixel: (305, 207) * 2
  // = (610, 414).
  QTest::newRow("1/2") << 0.5 << QPoint(300, 200) << QPoint(5, 7) << QPoint(610, 414);
  QTest::newRow("1/16 whole picture") << 1.0 / 16 << QPoint(0, 0) << QPoint(150, 100) << QPoint(2400, 1600);
}

// Checks picking and drawing against the same pixel: a click must read the expected colour, and
// the view must paint that colour under the click.
void PictureAreaTest::pickAtScrollAndZoom() {
  QFETCH(double, factor);
  QFETCH(QPoint, scroll);
  QFETCH(QPoint, at);
  QFETCH(QPoint, pixel);
  PictureViewport* area = ui_->PicDispArea;
  // The zoom has to come first: scroll positions are in zoomed pixels, and the range of the bars
  // depends on the zoom.
  area->zoomTo(ViewScale::ofFactor(factor), QPointF(0, 0));
  area->setScrollPosition(scroll);
  CanvasView* view = ui_->PicDispView;
  // The view's size is known only once the window is laid out, so the far corner row leaves its
  // point empty and gets it here.
  if (scroll.x() == kPastTheEnd) at = QPoint(view->width() - 1, view->height() - 1);
  // Proves that the scroll was accepted as asked, or stopped at the end of both bars. Without this
  // a clamped position would show up later as a puzzling colour mismatch.
  QCOMPARE(area->scrollPosition(), scroll.x() == kPastTheEnd ? QPoint(area->horizontalBar()->maximum(),
                                                                      area->verticalBar()->maximum())
                                                             : scroll);
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  const QRgb expected = ui_->PicDisp.Image().pixel(pixel);
  QCOMPARE(form_->colorToFind(), packedFromRgb32(expected));
  // What is drawn there is that very colour (seen without the focus frame along the edges).
  ui_->ComExe->setFocus();
  // The mask drops the alpha byte, so that only red, green and blue are compared.
  QCOMPARE(view->grab().toImage().pixel(at) & 0xFFFFFF, expected & 0xFFFFFF);
}

// A plain wheel scrolls down, Shift turns it sideways, and Ctrl zooms about the pointer. The steps
// build on each other, so their order matters.
void PictureAreaTest::wheelScrollsAndZooms() {
  CanvasView* view = ui_->PicDispView;
  PictureViewport* area = ui_->PicDispArea;
  const QPoint at(40, 30);
  const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
    // Sent, a wheel event is not handed on to the parent: it goes to the area, where it would arrive.
    QWheelEvent toArea(view->mapTo(area, at), view->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers,
                       Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &toArea);
  };
  // One notch of a usual wheel is 120 units; the negative sign turns it towards the user, which
  // scrolls down.
  wheel(QPoint(0, -120), Qt::NoModifier);
  QVERIFY(area->scrollPosition().y() > 0);
  QCOMPARE(area->scrollPosition().x(), 0);
  wheel(QPoint(0, -120), Qt::ShiftModifier);
  QVERIFY(area->scrollPosition().x() > 0);
  // Taken after both scrolls, so the zoom is tried away from the corner, where keeping the pixel
  // in place needs the scroll position to change.
  const QPoint before = view->pixelUnder(at);
  wheel(QPoint(0, 120), Qt::ControlModifier);
  QCOMPARE(area->scale().factor(), 1.5);
  QCOMPARE(view->pixelUnder(at), before);
  // From 1.5 it takes seven steps to reach 1/16 (1, 2/3, 1/2, 1/3, 1/4, 1/8, 1/16). The other five
  // must leave the zoom at its lower end.
  for (int i = 0; i < 12; ++i) wheel(QPoint(0, -120), Qt::ControlModifier);
  QCOMPARE(area->scale().factor(), 1.0 / 16);
  // The whole picture fits at 1/16: no bars.
  QVERIFY(!area->horizontalBar()->isVisible());
  QVERIFY(!area->verticalBar()->isVisible());
}

// Covers arrows, paging, Home and End at 1:1, where a view pixel equals a picture pixel and the
// limits can be worked out from the sizes.
void PictureAreaTest::keysScrollTheFocusedPicture() {
  CanvasView* view = ui_->PicDispView;
  PictureViewport* area = ui_->PicDispArea;
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_Down);
  // The arrow step is read rather than fixed, since the test only needs it to be positive. The
  // later page checks measure from it.
  const QPoint step = area->scrollPosition();
  QVERIFY(step.x() > 0 && step.y() > 0);
  QTest::keyClick(view, Qt::Key_Left);
  QCOMPARE(area->scrollPosition().x(), 0);
  QTest::keyClick(view, Qt::Key_PageDown);
  // A page is exactly the height of the view, so Page Up afterwards comes back to the same row.
  QCOMPARE(area->scrollPosition().y(), step.y() + view->height());
  QTest::keyClick(view, Qt::Key_PageUp);
  QCOMPARE(area->scrollPosition().y(), step.y());
  QTest::keyClick(view, Qt::Key_End);
  // End goes to the last corner on both axes, not just along one. The furthest scroll is the
  // picture's size less the view's.
  QCOMPARE(area->scrollPosition(), QPoint(3000 - view->width(), 2000 - view->height()));
  QTest::keyClick(view, Qt::Key_Home);
  QCOMPARE(area->scrollPosition(), QPoint(0, 0));
  // Enter still runs.
  QSignalSpy run(ui_->ComExe, &QPushButton::clicked);
  // The key goes to the picture, yet it must click the run button. This guards against the scroll
  // keys swallowing Enter.
  QTest::keyClick(view, Qt::Key_Return);
  QCOMPARE(run.count(), 1);
}

void PictureAreaTest::zoomKeysKeepThePointedPixel() {
  PictureViewport* area = ui_->PicDispArea;
  CanvasView* view = ui_->PicDispView;
  view->setFocus();
  const QPoint middle(view->width() / 2, view->height() / 2);
  QTest::mouseMove(view, middle);  // the keys zoom about the pointer
  // Away from every edge, so no zoom step here is held back by the ends of the bars.
  area->setScrollPosition(QPoint(500, 400));
  const QPoint before = view->pixelUnder(middle);
  QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(area->scale().factor(), 1.5);
  // The scroll position is a whole number of view pixels, so the pointed place may shift by a
  // pixel when the zoom changes.
  QVERIFY((view->pixelUnder(middle) - before).manhattanLength() <= 1);
  QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
  // Two steps down from 1.5 pass 1 and end at 2/3.
  QCOMPARE(area->scale().factor(), 2.0 / 3);
  QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
  QVERIFY(area->scale().isOneToOne());
  // Four zoom changes lie between the two readings, and their rounding may add up, hence the wider
  // allowance.
  QVERIFY((view->pixelUnder(middle) - before).manhattanLength() <= 2);
}

// Runs, undoes, restores and opens in turn. The first three must leave scroll and zoom alone,
// while opening resets them, and after each the match count must belong to the picture now shown.
void PictureAreaTest::runAndUndoKeepTheScrollPosition() {
  PictureViewport* area = ui_->PicDispArea;
  area->zoomTo(ViewScale::ofFactor(2), QPointF(0, 0));
  area->setScrollPosition(QPoint(1234, 567));
  ui_->inText[0]->setText(QStringLiteral("5"));
  ui_->inText[1]->setText(QStringLiteral("7"));
  ui_->inText[2]->setText(QStringLiteral("0"));
  ui_->ComExe->click();
  QCOMPARE(area->scrollPosition(), QPoint(1234, 567));
  QCOMPARE(area->scale().factor(), 2.0);
  // Only the pixel at (5, 7) has that colour.
  QVERIFY(ui_->StatusLine->text().endsWith(QStringLiteral("一致 1 ピクセル")));
  const auto setColour = [this](int r, int g, int b) {
    ui_->inText[0]->setText(QString::number(r));
    ui_->inText[1]->setText(QString::number(g));
    ui_->inText[2]->setText(QString::number(b));
  };
  // The count may reach the status line later than the change that caused it, so this spins the
  // event loop until the text ends in the wanted figure. It gives up after Qt's default wait and
  // returns false.
  const auto counted = [this](const char* figure) {
    return QTest::qWaitFor([&] {
      return ui_->StatusLine->text().endsWith(QStringLiteral("一致 %1 ピクセル").arg(QLatin1String(figure)));
    });
  };
  // The count follows the colour in the picture shown: the mask is white but for that pixel.
  setColour(255, 255, 255);
  // 3000 * 2000 = 6,000,000 pixels, less the one that matched.
  QVERIFY(counted("5,999,999"));
  ui_->ComBack->click();
  QCOMPARE(area->scrollPosition(), QPoint(1234, 567));
  // Undone: counted afresh in the picture shown again, which has no white.
  QVERIFY(counted("0"));
  // Makes the same mask again, so that the restore below starts from a known count of 5,999,999.
  setColour(5, 7, 0);
  ui_->ComExe->click();
  setColour(255, 255, 255);
  QVERIFY(counted("5,999,999"));
  ui_->MBuck->trigger();
  QCOMPARE(area->scrollPosition(), QPoint(1234, 567));
  // Restored: whatever it shows now is what is counted.
  const QByteArray restored =
      groupedNumber(countMatches(ui_->PicDisp.Image(), packRgb(255, 255, 255))).toLatin1();
  // If the restored picture had the mask's count, the next wait would succeed on the old text and
  // prove nothing.
  QVERIFY(restored != "5,999,999");
  QVERIFY(counted(restored.constData()));
  // A newly opened picture starts at 1:1 from its corner, counted afresh: the one pixel of this
  // colour lies beyond the new picture's rows.
  ui_->PicDisp.setPicture(placePicture(QSize(3000, 2000)));
  // Blue 34 is 2 + 16 * 2, so the pixel is at x = 2 * 256 + 100 = 612 and y = 2 * 256 + 200 = 712.
  // That column exists in the 900 x 700 picture opened next, but that row does not.
  setColour(100, 200, 34);
  // Waiting for 1 first makes the later 0 meaningful: it can only come from a fresh count.
  QVERIFY(counted("1"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("next.png"));
  QVERIFY(placePicture(QSize(900, 700)).save(path));
  form_->openFromOutside(path);
  // The path is set some time after the call returns, so it is polled before the view is examined.
  QTRY_COMPARE(form_->filePath(), path);
  QVERIFY(settle());
  // The zoom was still 2 and the scroll (1234, 567) before the file was opened, so these values
  // come from the opening itself.
  QVERIFY(area->scale().isOneToOne());
  QCOMPARE(area->scrollPosition(), QPoint(0, 0));
  QVERIFY(counted("0"));
  QCOMPARE(ui_->PicDisp.size(), QSize(900, 700));
}

// The shortcuts must work wherever the focus is, so each is sent to a text box, a second kind of
// control and the picture.
void PictureAreaTest::newKeys() {
  // Qt delivers window shortcuts only in the active window; without this wait the key presses
  // could go nowhere.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_));
  QSignalSpy back(ui_->ComBack, &QPushButton::clicked);
  QSignalSpy save(ui_->SavePict, &QAction::triggered);
  QSignalSpy help(ui_->OpenHelp, &QAction::triggered);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->inText[0], ui_->HSc[1], ui_->PicDispView}) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_F1);
  }
  // Three widgets with one press each. A smaller figure means a widget kept the key for itself, a
  // larger one that it fired twice.
  QCOMPARE(back.count(), 3);
  QCOMPARE(save.count(), 3);
  QCOMPARE(help.count(), 3);
  QCOMPARE(files_->requests.size(), std::size_t(3));
  QCOMPARE(files_->requests.back().kind, FileDialogRequest::Kind::Save);
  // Ctrl+Q asks the quit question; Cancel keeps the window.
  messages_->answer = false;
  QTest::keyClick(ui_->inText[1], Qt::Key_Q, Qt::ControlModifier);
  // The fake joins title and text with a bar. Comparing the whole list also shows that nothing
  // else asked a question during the earlier keys.
  QCOMPARE(messages_->confirms, QStringList{QStringLiteral("終了確認|終了します。よろしいですか？")});
  QVERIFY(form_->isVisible());
  messages_->answer = true;
  // Comes last because the window is unloaded once the question is answered with yes.
  QTest::keyClick(ui_->PicDispView, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(form_->unloaded());
}

// Sets the outcome the help opener will report, then triggers the action. The two failures must
// give different texts under the same title, and success must add none.
void PictureAreaTest::helpFailuresSayWhich() {
  help_->result = HelpOpener::Result::NoHandler;
  ui_->OpenHelp->trigger();
  QCOMPARE(messages_->errors.size(), 1);
  QVERIFY(messages_->errors.front().startsWith(QStringLiteral("ヘルプの起動|ヘルプ「")));
  QVERIFY(messages_->errors.front().contains(QStringLiteral("HTML を表示するプログラムが見つかりません")));
  help_->result = HelpOpener::Result::Missing;
  ui_->OpenHelp->trigger();
  QCOMPARE(messages_->errors.size(), 2);
  QVERIFY(messages_->errors.back().startsWith(QStringLiteral("ヘルプの起動|ヘルプ「")));
  QVERIFY(messages_->errors.back().endsWith(QStringLiteral("read_me.html」が見つかりません。")));
  help_->result = HelpOpener::Result::Opened;
  ui_->OpenHelp->trigger();
  // Still two: opening the help successfully leaves the error list as it was.
  QCOMPARE(messages_->errors.size(), 2);
}

void PictureAreaTest::statusLineFollowsThePointer() {
  CanvasView* view = ui_->PicDispView;
  ui_->PicDispArea->setScrollPosition(QPoint(300, 2));
  QTest::mouseMove(view, QPoint(10, 20));
  // The pointer is at (300 + 10, 2 + 20) = (310, 22), whose colour is red 310 - 256 = 54, green
  // 22, blue 1. The text is polled because the move arrives through the event loop.
  QTRY_COMPARE(ui_->StatusLine->text(), QStringLiteral("3000 × 2000 | (310, 22) R=54 G=22 B=1 | 100%"));
  ui_->PicDispArea->zoomTo(ViewScale::ofFactor(4), QPointF(0, 0));
  // Only the end is compared, since the pixel under the resting pointer changes with the zoom. The
  // line must follow without another mouse move.
  QVERIFY(ui_->StatusLine->text().endsWith(QStringLiteral("| 400%")));
}

void PictureAreaTest::fitShowsTheWholePicture() {
  PictureViewport* area = ui_->PicDispArea;
  ui_->ZoomFit->trigger();
  // At 1/8 the picture takes 375 x 250. The next step, 1/4, would need 750 x 500, which the area
  // does not hold.
  QCOMPARE(area->scale().factor(), 1.0 / 8);
  QVERIFY(!area->horizontalBar()->isVisible() && !area->verticalBar()->isVisible());
  QVERIFY(ui_->StatusLine->text().endsWith(QStringLiteral("| 12.5%")));
  // A small picture is enlarged as far as a step lets it fill the area.
  ui_->PicDisp.setPicture(placePicture(QSize(100, 50)));
  QTest::keyClick(form_, Qt::Key_9, Qt::ControlModifier);
  // At 4 the picture takes 400 x 200; the next step, 6, would need 600 x 300.
  QCOMPARE(area->scale().factor(), 4.0);
  QVERIFY(!area->horizontalBar()->isVisible() && !area->verticalBar()->isVisible());
  QVERIFY(ui_->PicDispView->width() >= 400);
}

// Follows the title through open, change, restore, change and save. The mark must mean that the
// picture differs from the file, not merely that something was run.
void PictureAreaTest::titleNamesTheFileAndMarksChanges() {
  // The picture set by init comes from no file, so the title is the bare program name.
  QCOMPARE(form_->windowTitle(), QStringLiteral("Pelorin"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("flat.png"));
  QVERIFY(placePicture(QSize(64, 48)).save(path));
  form_->openFromOutside(path);
  // Delivers what openFromOutside may have posted, so that settle does not find the window idle
  // before the load has begun.
  QCoreApplication::sendPostedEvents();
  QVERIFY(settle());
  // The native window's title is read because Qt has put the modified mark in place there, whereas
  // windowTitle() returns the text with its placeholder.
  QCOMPARE(form_->windowHandle()->title(), QStringLiteral("flat.png – Pelorin"));
  QVERIFY(!form_->isWindowModified());
  ui_->inText[0]->setText(QStringLiteral("5"));
  ui_->inText[1]->setText(QStringLiteral("7"));
  ui_->inText[2]->setText(QStringLiteral("0"));
  ui_->ComExe->click();
  QVERIFY(settle());
  QVERIFY(form_->isWindowModified());
  QCOMPARE(form_->windowHandle()->title(), QStringLiteral("flat.png* – Pelorin"));
  // Restore shows what the file holds again.
  ui_->MBuck->trigger();
  QVERIFY(!form_->isWindowModified());
  // Marks the window as changed again, so that the save has a mark to remove.
  ui_->ComExe->click();
  QVERIFY(settle());
  QVERIFY(form_->isWindowModified());
  // Saved under another name: the title takes it, unmarked.
  files_->answers << dir.filePath(QStringLiteral("mask.bmp"));
  ui_->ComSave->click();
  QVERIFY(settle());
  QCOMPARE(form_->windowHandle()->title(), QStringLiteral("mask.bmp – Pelorin"));
  QVERIFY(!form_->isWindowModified());
}

void PictureAreaTest::overlayFollowsTheColour() {
  CanvasView* view = ui_->PicDispView;
  const QPoint at(5, 7);
  // Taken before the overlay is on, as the reference for the neighbour now and for the matched
  // pixel once the overlay is off again.
  const QImage plainView = view->grab().toImage();
  const QRgb plain = plainView.pixel(at);
  QTest::keyClick(form_, Qt::Key_M, Qt::ControlModifier);
  QVERIFY(ui_->MatchOverlay->isChecked());
  ui_->inText[0]->setText(QStringLiteral("5"));
  ui_->inText[1]->setText(QStringLiteral("7"));
  ui_->inText[2]->setText(QStringLiteral("0"));
  // Both parts are needed: the highlight may first appear with an earlier colour, before the three
  // boxes are all filled in.
  QTRY_VERIFY(view->highlight() && view->highlight()->colour == qRgb(5, 7, 0));
  const MatchHighlight shown = *view->highlight();
  const QImage lit = view->grab().toImage();
  // Either ink may fall on this pixel, so both are accepted. The grabbed pixel is opaque, so the
  // alpha byte is set on the inks as well.
  QVERIFY(lit.pixel(at) == (shown.ink() | 0xFF000000u) || lit.pixel(at) == (shown.otherInk() | 0xFF000000u));
  // Its neighbours, another colour, stay as they were.
  QCOMPARE(lit.pixel(at + QPoint(1, 0)), plainView.pixel(at + QPoint(1, 0)));
  // The match stays in sight zoomed out to 1/16, where its block is one pixel of the view.
  ui_->PicDispArea->zoomTo(ViewScale(ViewScale::kMinStep), QPointF(0, 0));
  // At 1/16 the view's first pixel stands for columns and rows 0 to 15, and the match at (5, 7)
  // lies among them.
  const QImage far = view->grab().toImage();
  QVERIFY(far.pixel(0, 0) == (shown.ink() | 0xFF000000u) ||
          far.pixel(0, 0) == (shown.otherInk() | 0xFF000000u));
  // Back to 1:1 from the corner, or the last grab would not line up with the one taken at the
  // start.
  ui_->PicDispArea->resetView();
  ui_->MatchOverlay->trigger();
  QTRY_VERIFY(!view->highlight());
  QCOMPARE(view->grab().toImage().pixel(at), plain);
}

void PictureAreaTest::toleranceFromTheMenuRunsAndCounts() {
  QCOMPARE(form_->tolerance(), 0);
  // The menu action opens a modal dialog and does not return until it closes, so the answer has to
  // come from a timer running inside the dialog's own event loop. It keeps firing until the dialog
  // is the active modal widget.
  QTimer answer;
  connect(&answer, &QTimer::timeout, this, [] {
    if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      dialog->setIntValue(2);
      dialog->accept();
    }
  });
  answer.start(10);
  ui_->SetTolerance->trigger();
  answer.stop();
  QCOMPARE(form_->tolerance(), 2);
  ui_->inText[0]->setText(QStringLiteral("5"));
  ui_->inText[1]->setText(QStringLiteral("7"));
  ui_->inText[2]->setText(QStringLiteral("0"));
  // Red 3..7 and green 5..9 with blue 0..2: columns 3..7 of the first 256 and rows 5..9 of each
  // band of 256, in the bands whose blue stays within 2.
  const QImage before = ui_->PicDisp.Image();
  ColorMatch match;
  match.colours[0] = packRgb(5, 7, 0);
  match.count = 1;
  match.tolerance = 2;
  std::int64_t expected = 0;
  // Counts pixel by pixel as a reference for the window's own count. Blue up to 2 allows the first
  // three column bands of the first row band, so the sum is 3 * 5 * 5 = 75.
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) expected += colorMatches(match, before.pixel(x, y));
  // An exact match would give 1, so a larger number shows that the tolerance really takes part.
  QVERIFY(expected > 1);
  QTRY_VERIFY(ui_->StatusLine->text().endsWith(
      QStringLiteral("| 許容差 2 | 一致 %1 ピクセル").arg(groupedNumber(expected))));
  ui_->ComExe->click();
  QVERIFY(settle());
  // The run paints matches black, so the black pixels of the result must equal the count announced
  // before it.
  QCOMPARE(countMatches(ui_->PicDisp.Image(), packRgb(0, 0, 0)), expected);
  QVERIFY(ui_->StatusLine->text().endsWith(QStringLiteral("一致 %1 ピクセル").arg(groupedNumber(expected))));
}

// With Space held, a drag moves the picture and must not pick a colour; without it a click picks.
void PictureAreaTest::spaceDragPansAndAPlainClickPicks() {
  CanvasView* view = ui_->PicDispView;
  PictureViewport* area = ui_->PicDispArea;
  area->setScrollPosition(QPoint(500, 400));
  view->setFocus();
  QSignalSpy picks(view, &CanvasView::MouseUp);
  // Space goes down before the button and comes up after it, so the whole drag happens while it is
  // held.
  QTest::keyPress(view, Qt::Key_Space);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(view, QPoint(60, 70));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 70));
  QTest::keyRelease(view, Qt::Key_Space);
  // The pointer moves by (-40, -30) and the picture follows it, so the scroll grows by (40, 30).
  QCOMPARE(area->scrollPosition(), QPoint(540, 430));
  QCOMPARE(picks.count(), 0);
  // White is the colour a new window starts with, so the drag left it untouched.
  QCOMPARE(form_->colorToFind(), packRgb(255, 255, 255));
  // Without Space, any button picks as before.
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(10, 20));
  QCOMPARE(picks.count(), 1);
  // The view's (10, 20) on top of the scroll (540, 430) left by the drag.
  const QRgb expected = ui_->PicDisp.Image().pixel(550, 450);
  QCOMPARE(form_->colorToFind(), packedFromRgb32(expected));
}

void PictureAreaTest::clipboardCopiesAndPastes() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ui_->PicDispView->setFocus();
  QTest::keyClick(ui_->PicDispView, Qt::Key_C, Qt::ControlModifier);
  // The clipboard may hand the image back in another format, and QImage compares unlike formats as
  // different.
  QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), ui_->PicDisp.Image());
  // A picture on the clipboard opens as a dropped file does: both canvases, 1:1, restorable.
  QImage pasted(40, 30, QImage::Format_ARGB32);
  pasted.fill(qRgba(10, 20, 30, 255));
  pasted.setPixel(3, 4, qRgba(0, 0, 0, 0));  // transparent: over white, as every loader shows it
  clipboard->setImage(pasted);
  // Zoomed in beforehand, so that 1:1 after the paste shows that the view was reset.
  ui_->PicDispArea->zoomTo(ViewScale::ofFactor(2), QPointF(0, 0));
  QTest::keyClick(ui_->PicDispView, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(settle());
  QCOMPARE(ui_->PicDisp.size(), QSize(40, 30));
  QCOMPARE(GetPixel(ui_->PicDisp, 0, 0), packRgb(10, 20, 30));
  QCOMPARE(GetPixel(ui_->PicDisp, 3, 4), packRgb(255, 255, 255));
  QCOMPARE(ui_->PicBG.Picture(), ui_->PicDisp.Image());
  QVERIFY(ui_->PicDispArea->scale().isOneToOne());
  // A file on the clipboard opens as that file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("copied.png"));
  QVERIFY(placePicture(QSize(21, 13)).save(path));
  // The clipboard takes ownership of the data, so it is allocated here and not deleted.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(path)});
  clipboard->setMimeData(data);
  QTest::keyClick(ui_->PicDispView, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(settle());
  QCOMPARE(ui_->PicDisp.Image(), placePicture(QSize(21, 13)));
  QCOMPARE(form_->filePath(), path);
  // In a text box the keys are the box's own.
  clipboard->setText(QStringLiteral("12"));
  ui_->inText[0]->setFocus();
  // With the old text selected the paste replaces it; otherwise "12" would be added to what is
  // there.
  ui_->inText[0]->selectAll();
  QTest::keyClick(ui_->inText[0], Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(ui_->inText[0]->text(), QStringLiteral("12"));
  // The picture still has the size of the file pasted before, so Ctrl+V in the box did not reach
  // it.
  QCOMPARE(ui_->PicDisp.size(), QSize(21, 13));
  QVERIFY(messages_->errors.isEmpty());
}

// Creates the QApplication before any test runs, which is why initTestCase can use qApp. The class
// is declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(PictureAreaTest)
#include "PictureAreaTest.moc"
