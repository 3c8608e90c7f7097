// SPDX-License-Identifier: MIT
// Picks through the window system's own path, at the screen scale the test runs with
// (QT_SCALE_FACTOR): the pixel a click picks is the pixel drawn under the pointer's hot spot.
#include <QScrollBar>
#include <QWindow>
#include <QtTest>
#include <cmath>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Every pixel's colour names its place: red x % 256, green y % 256, blue x / 256 + 16 * (y / 256).
QImage placePicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) row[x] = qRgb(x % 256, y % 256, x / 256 + 16 * (y / 256));
  }
  return image;
}

}  // namespace

class PickTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase() { prepareApplication(*qApp); }
  void init() {
    QVERIFY(openWindow());
    ui_->PicDisp.setPicture(placePicture(QSize(1500, 1100)));
    ui_->PicDispArea->resetView();
  }
  void cleanup() { closeWindow(); }

  void picksWhatIsDrawnUnderThePointer_data();
  void picksWhatIsDrawnUnderThePointer();
};

void PickTest::picksWhatIsDrawnUnderThePointer_data() {
  QTest::addColumn<int>("step");
  QTest::addColumn<QPoint>("scroll");
  QTest::addColumn<double>("within");  // where in the device pixel the hot spot lies
  for (int step = ViewScale::kMinStep; step <= ViewScale::kMaxStep; ++step) {
    const QByteArray zoom = QByteArray::number(ViewScale(step).factor(), 'g', 4);
    QTest::newRow(("zoom " + zoom + " at the corner").constData()) << step << QPoint(0, 0) << 0.0;
    QTest::newRow(("zoom " + zoom + " scrolled").constData()) << step << QPoint(137, 71) << 0.0;
    QTest::newRow(("zoom " + zoom + " scrolled, inside a pixel").constData()) << step << QPoint(9, 13) << 0.6;
  }
}

void PickTest::picksWhatIsDrawnUnderThePointer() {
  QFETCH(int, step);
  QFETCH(QPoint, scroll);
  QFETCH(double, within);
  PictureViewport* area = ui_->PicDispArea;
  area->zoomTo(ViewScale(step), QPointF(0, 0));
  area->setScrollPosition(scroll);
  CanvasView* view = ui_->PicDispView;
  QWindow* window = form_->windowHandle();
  QVERIFY(window);
  const double ratio = form_->devicePixelRatioF();
  const QImage screen = form_->grab().toImage();
  // The view's device pixels in the window, a pixel in from each edge.
  const QRectF logical(view->mapTo(form_, QPoint(0, 0)), view->size());
  const int left = int(std::ceil(logical.left() * ratio)) + 1;
  const int top = int(std::ceil(logical.top() * ratio)) + 1;
  const int right = int(std::floor(logical.right() * ratio)) - 2;
  const int bottom = int(std::floor(logical.bottom() * ratio)) - 2;
  QVERIFY(right > left && bottom > top);
  int picks = 0;
  for (int y = top; y <= bottom; y += 1 + (bottom - top) / 9) {
    for (int x = left; x <= right; x += 1 + (right - left) / 13) {
      // The hot spot as the window system gives it, in logical pixels of the window.
      const QPointF at((x + within) / ratio, (y + within) / ratio);
      const QPointF global = window->mapToGlobal(at.toPoint()) + (at - QPointF(at.toPoint()));
      qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                          0);
      qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                          0);
      const QRgb drawn = screen.pixel(x, y);
      const PackedColor expected = packedFromRgb32(drawn);
      const PackedColor picked = form_->colorToFind();
      if (picked != expected)
        QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) shows %3 %4 %5, the click picked %6 %7 %8")
                             .arg(x)
                             .arg(y)
                             .arg(expected & 0xFF)
                             .arg(expected >> 8 & 0xFF)
                             .arg(expected >> 16)
                             .arg(picked & 0xFF)
                             .arg(picked >> 8 & 0xFF)
                             .arg(picked >> 16)));
      ++picks;
    }
  }
  QVERIFY(picks >= 100);
}

QTEST_MAIN(PickTest)
#include "PickTest.moc"
