// SPDX-License-Identifier: MIT
// Every control that takes the focus shows it, and the picture's focus frame covers no pixel.
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

class FocusTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase() { prepareApplication(*qApp); }
  void init() {
    QVERIFY(openWindow(true));
    // Large enough for the picture's own scroll bars to take the focus too.
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(qRgb(200, 30, 40));
    ui_->PicDisp.setPicture(big);
  }
  void cleanup() { closeWindow(); }

  void everyTabStopShowsTheFocus();
  void focusFrameCoversNoPixel();
};

namespace {

// Where a control's look lies in the window: the picture's frame runs round the view.
QRect lookOf(QWidget* w, QWidget* window) {
  QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
  if (w->objectName() == u"PicDisp")
    r.adjust(-PictureViewport::kFocusMargin, -PictureViewport::kFocusMargin, PictureViewport::kFocusMargin,
             PictureViewport::kFocusMargin);
  return r;
}

}  // namespace

void FocusTest::everyTabStopShowsTheFocus() {
  // Reached with the key, as a user reaches it: styles show the focus after keyboard moves.
  ui_->ComEnd->setFocus();
  QTest::keyClick(ui_->ComEnd, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), ui_->ComExe);
  std::vector<QWidget*> stops;
  std::vector<QImage> shots;
  for (QWidget* w = ui_->ComExe; stops.empty() || w != ui_->ComExe; w = QApplication::focusWidget()) {
    QVERIFY(w);
    if (stops.size() > 30) QFAIL("the tab order does not come back to ComExe");
    stops.push_back(w);
    shots.push_back(form_->grab().toImage());
    QTest::keyClick(w, Qt::Key_Tab);
  }
  QStringList names;
  for (QWidget* w : stops) names << w->objectName();
  QCOMPARE(names, (QStringList{"ComExe", "inText(0)", "inText(1)", "inText(2)", "ComSave", "HSc(0)",
                               "PicDisp", "PicDispHScroll", "PicDispVScroll", "OptMask", "HSc(1)", "HSc(2)",
                               "ComBack", "ComEnd"}));
  const double ratio = form_->devicePixelRatioF();
  QStringList unseen;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // Seen while it has the focus, and while a control two stops on has it.
    const QRect look = lookOf(stops[i], form_);
    const QRect device(look.topLeft() * ratio, look.size() * ratio);
    const QImage focused = shots[i].copy(device);
    const QImage other = shots[(i + 2) % shots.size()].copy(device);
    if (focused == other) unseen << names.at(qsizetype(i));
  }
  QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(u' ') + QStringLiteral(": the same focused or not")));
}

void FocusTest::focusFrameCoversNoPixel() {
  CanvasView* view = ui_->PicDispView;
  ui_->ComExe->setFocus();
  const QImage before = view->grab().toImage();
  const QImage areaBefore = ui_->PicDispArea->grab().toImage();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
  QVERIFY(view->hasFocus());
  // The picture as it was, every pixel out to the last row and column; the frame lies round it.
  QCOMPARE(view->grab().toImage(), before);
  QVERIFY(ui_->PicDispArea->grab().toImage() != areaBefore);
  const QImage shown = view->grab().toImage();
  QCOMPARE(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(200, 30, 40));
  QCOMPARE(shown.pixel(0, 0), qRgb(200, 30, 40));
}

QTEST_MAIN(FocusTest)
#include "FocusTest.moc"
