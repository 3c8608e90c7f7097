// SPDX-License-Identifier: MIT
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

class FormMainTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void controlTable_data();
  void controlTable();
  void fonts_data();
  void fonts();
  void windowFrame();
  void menus_data();
  void menus();
  void tabOrder();
  void enterClicksTheDefaultButton_data();
  void enterClicksTheDefaultButton();
  void enterOnAnotherButtonClicksThatButton();
  void shortcutsWorkFromAnywhere();
  void scrollBarArrowKeys();
  void closePathsPrompt_data();
  void closePathsPrompt();
  void cancelKeepsState();
  void okClosesOnceWithoutAskingAgain();
  void helpAsksForThePageBesideTheProgram();
  void canvases();
  void largePictureScrollsInTheArea();
  void labelsStopBeforeTheirFields_data();
  void labelsStopBeforeTheirFields();

 private:
};

// QtTest calls this once, ahead of the first init(), so the application is prepared before a
// window exists.
void FormMainTest::initTestCase() { prepareApplication(*qApp); }

// A failed QVERIFY here makes QtTest skip the test body, which would otherwise use a window that
// did not open.
void FormMainTest::init() { QVERIFY(openWindow()); }

void FormMainTest::cleanup() { closeWindow(); }

// Rows: name, caption or text, left, top, width, height in twips; shown; enabled on its own.
void FormMainTest::controlTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("twips");
  QTest::addColumn<bool>("shown");
  QTest::addColumn<bool>("enabled");
  // Shown and enabled default to true, so only the exceptions spell them out. Positions are
  // relative to the control's own parent, which is why controls in different frames can share the
  // same left and top.
  auto row = [](const char* name, const char* caption, int l, int t, int w, int h, bool shown = true,
                bool enabled = true) {
    QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QRect(l, t, w, h) << shown
                        << enabled;
  };
  row("ComEnd", "終了", 8280, 600, 855, 375);
  row("ComSave", "保存", 8280, 120, 855, 375);
  row("ComBack", "戻す", 7320, 600, 855, 375);
  // Hidden, yet still checked for size and place: isVisibleTo() in controlTable() tells its own
  // hidden state.
  row("PicBG", "", 2160, 2160, 495, 495, false);
  row("PicBar", "", 0, 600, 1815, 315);
  row("ComExe", "実行", 7320, 120, 855, 375);
  row("HSc(2)", "", 5520, 840, 1575, 255);
  row("HSc(1)", "", 3720, 840, 1575, 255);
  row("HSc(0)", "", 1920, 840, 1575, 255);
  row("inText(2)", "255", 6240, 360, 735, 375);
  row("inText(1)", "255", 4440, 360, 735, 375);
  row("inText(0)", "255", 2640, 360, 735, 375);
  row("Frame2", "♪変換後の色", 120, 3000, 1575, 2655, true, false);
  row("outText(2)", "255", 600, 2040, 735, 375, true, false);
  row("outText(1)", "255", 600, 1560, 735, 375, true, false);
  row("outText(0)", "255", 600, 1080, 735, 375, true, false);
  row("OptUsr", "任意", 120, 720, 1335, 255, true, false);
  row("OptDfo", "デフォルト", 120, 360, 1335, 255, true, false);
  row("Frame1", "♪処理内容", 120, 1440, 1575, 1095);
  row("OptChange", "色変え", 120, 720, 1335, 255);
  row("OptMask", "マスク作成", 120, 360, 1335, 255);
  row("PicDisp", "", 1920, 1200, 7020, 4800);
  // Auto-sized labels: only their top-left corner is fixed.
  row("Label3", "B=", 120, 2040, 0, 0);
  row("Label2", "G=", 120, 1560, 0, 0);
  row("Label1", "R=", 120, 1080, 0, 0);
  row("Label4", "変換する色のRGB値を指定", 3360, 0, 0, 0);
  row("LabelWait", "処理中･･･", 240, 240, 0, 0, false);
  row("LabelB", "B=", 5640, 360, 0, 0);
  row("LabelG", "G=", 3840, 360, 0, 0);
  row("LabelR", "R=", 2040, 360, 0, 0);
}

// Finds each control by object name and compares it with its row. Names such as "HSc(2)" are
// therefore part of what is tested, and renaming a control fails its row at the lookup.
void FormMainTest::controlTable() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QRect, twips);
  QFETCH(bool, shown);
  QFETCH(bool, enabled);
  auto* w = form_->findChild<QWidget*>(name);
  QVERIFY2(w, qPrintable(name));
  // One pixel is 15 twips (1440 to the inch at 96 pixels per inch). ComEnd's 8280, 600, 855, 375
  // becomes 552, 40, 57, 25. Integer division drops remainders, so new rows should use multiples
  // of 15.
  const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
  QRect geometry = w->geometry();
  // The picture stands inside the picture area, whose corner is the picture's design corner.
  if (w->parentWidget() == ui_->PicDispArea) geometry.translate(ui_->PicDispArea->pos());
  // A width of 0 in the row marks an auto-sized label, whose size depends on the font. For those
  // the corner must match and the width need only be more than nothing.
  if (twips.width() > 0) {
    QCOMPARE(geometry, pixels);
  } else {
    QCOMPARE(w->pos(), pixels.topLeft());
    QVERIFY(w->width() > 0);
  }
  // Asks whether the control would show if the form did, so the result does not depend on the form
  // itself being on screen.
  QCOMPARE(w->isVisibleTo(form_), shown);
  // This attribute is set only on a widget that was disabled itself. isEnabled() would also be
  // false for an enabled child of a disabled frame and could not tell the two apart.
  QCOMPARE(w->testAttribute(Qt::WA_ForceDisabled), !enabled);
  // Stays empty for controls of none of the four kinds below, which matches the "" caption in the
  // rows for scroll bars and picture boxes.
  QString text;
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    text = b->text();
  else if (auto* l = qobject_cast<QLabel*>(w))
    text = l->text();
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    text = e->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    text = g->title();
  QCOMPARE(text, caption);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QCOMPARE(e->maxLength(), 3);
    QCOMPARE(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  }
  if (auto* s = qobject_cast<QScrollBar*>(w)) {
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 255);
    QCOMPARE(s->value(), 255);
    QCOMPARE(s->singleStep(), 1);
    // Without tracking, dragging the slider reports a new value only on release, not at each step
    // of the drag.
    QVERIFY(!s->hasTracking());
  }
}

void FormMainTest::fonts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("points");
  QTest::addColumn<bool>("bold");
  // Sizes must be written as doubles: QtTest compares the type of each value with its column and
  // aborts the run on a mismatch, so a plain 12 would not do.
  for (const char* b : {"ComEnd", "ComSave", "ComBack", "ComExe"}) QTest::newRow(b) << b << 12.0 << true;
  for (const char* t : {"inText(0)", "inText(1)", "inText(2)", "outText(0)", "outText(1)", "outText(2)"})
    QTest::newRow(t) << t << 18.0 << false;
  for (const char* l : {"Label1", "Label2", "Label3"}) QTest::newRow(l) << l << 18.0 << false;
  for (const char* l : {"LabelR", "LabelG", "LabelB"}) QTest::newRow(l) << l << 18.0 << true;
  QTest::newRow("LabelWait") << "LabelWait" << 15.75 << true;
}

void FormMainTest::fonts() {
  QFETCH(QString, name);
  QFETCH(double, points);
  QFETCH(bool, bold);
  auto* w = form_->findChild<QWidget*>(name);
  QVERIFY(w);
  QCOMPARE(w->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  // pointSizeF() keeps fractions; LabelWait's 15.75 would be lost through the integer pointSize().
  QCOMPARE(w->font().pointSizeF(), points);
  QCOMPARE(w->font().bold(), bold);
  // The named font does not exist here; what draws the text is its substitute.
  QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("IPAPGothic"));
}

void FormMainTest::windowFrame() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Pelorin"));
  // The client area, without menu bar or frame. largePictureScrollsInTheArea() computes its edges
  // from the same 617 by 410.
  QCOMPARE(form_->centralWidget()->size(), QSize(617, 410));
  // geometry() leaves out the window manager's frame, so this is the corner of the form's inside,
  // not of its title bar.
  QCOMPARE(form_->geometry().topLeft(), QPoint(152, 153));
  const QList<QSize> sizes = form_->windowIcon().availableSizes();
  QVERIFY(sizes.contains(QSize(32, 32)));
  QVERIFY(sizes.contains(QSize(16, 16)));
  auto* wait = form_->findChild<QLabel*>(QStringLiteral("LabelWait"));
  QCOMPARE(wait->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QVERIFY(ui_->ComExe->isDefault());
}

// Entries are listed in menu order with their & mnemonics, so moving an entry or changing its
// access key fails the row. A "-" stands for a separator.
void FormMainTest::menus_data() {
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("file") << "ファイル (&F)"
                        << QStringList{"開く (&O)...", "最近使ったファイル (&R)", "最初の状態に戻す (&B)",
                                       "-", "終了 (&C)"};
  QTest::newRow("save") << "保存 (&S)" << QStringList{"名前を付けて保存", "保存オプション"};
  QTest::newRow("edit") << "編集 (&E)" << QStringList{"画像をコピー (&C)", "貼り付けて開く (&P)"};
  QTest::newRow("view") << "表示 (&V)" << QStringList{"拡大 (&I)",
                                                      "縮小 (&O)",
                                                      "等倍で表示 (&A)",
                                                      "ウィンドウに合わせる (&W)",
                                                      "-",
                                                      "一致する画素を強調表示 (&M)"};
  QTest::newRow("tool") << "ツール (&T)" << QStringList{"許容差の設定 (&T)..."};
  QTest::newRow("help") << "ヘルプ (&H)" << QStringList{"ヘルプの起動"};
}

void FormMainTest::menus() {
  QFETCH(QString, menu);
  QFETCH(QStringList, entries);
  QMenu* found = nullptr;
  for (QAction* a : form_->menuBar()->actions())
    if (a->text() == menu) found = a->menu();
  QVERIFY2(found, qPrintable(menu));
  QStringList texts;
  // A separator is recognised by isSeparator() and written as "-", so its place in the menu is
  // compared along with the texts.
  for (QAction* a : found->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  QCOMPARE(texts, entries);
  QCOMPARE(ui_->MOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  QCOMPARE(ui_->SavePict->shortcut(), QKeySequence(QStringLiteral("F5")));
}

// Follows the focus chain itself instead of pressing Tab. That is why OptChange appears here,
// although the Tab key goes from OptMask straight to HSc(1) in FocusTest.
void FormMainTest::tabOrder() {
  // Checked before setFocus() below, since it is the newly opened window that must have put the
  // focus here.
  QCOMPARE(QApplication::focusWidget(), ui_->ComExe);
  QStringList order;
  ui_->ComExe->setFocus();
  QWidget* w = ui_->ComExe;
  // Nine is the length of the expected list; a longer list needs a higher bound.
  for (int i = 0; i < 9; ++i) {
    order << w->objectName();
    w = w->nextInFocusChain();
    // The chain also links widgets that cannot take the focus, so the walk passes over those with
    // no focus policy, disabled ones and hidden ones, such as the picture's scroll bars while the
    // picture fits.
    while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisibleTo(form_))
      w = w->nextInFocusChain();
  }
  // outText and the disabled frame are skipped while disabled.
  QCOMPARE(order, (QStringList{"ComExe", "inText(0)", "inText(1)", "inText(2)", "ComSave", "HSc(0)",
                               "PicDisp", "OptMask", "OptChange"}));
}

void FormMainTest::enterClicksTheDefaultButton_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  for (const char* n : {"inText(0)", "inText(1)", "inText(2)", "HSc(1)", "OptMask", "PicDisp"}) {
    // Return and the keypad's Enter are separate key codes, so each control gets a row for both.
    // The cast to int is needed to match the column's type.
    QTest::newRow((QByteArray(n) + " Return").constData()) << n << int(Qt::Key_Return);
    QTest::newRow((QByteArray(n) + " Enter").constData()) << n << int(Qt::Key_Enter);
  }
}

void FormMainTest::enterClicksTheDefaultButton() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  // The spy must exist before the key is sent, as it counts only signals emitted after it is made.
  QSignalSpy run(ui_->ComExe, &QPushButton::clicked);
  auto* w = form_->findChild<QWidget*>(focus);
  w->setFocus();
  QTest::keyClick(w, Qt::Key(key));
  QCOMPARE(run.count(), 1);
}

// A focused button takes Enter for itself, even though ComExe is the default button; ComExe must
// stay unclicked.
void FormMainTest::enterOnAnotherButtonClicksThatButton() {
  QSignalSpy run(ui_->ComExe, &QPushButton::clicked);
  QSignalSpy back(ui_->ComBack, &QPushButton::clicked);
  ui_->ComBack->setFocus();
  QTest::keyClick(ui_->ComBack, Qt::Key_Return);
  QCOMPARE(back.count(), 1);
  QCOMPARE(run.count(), 0);
}

void FormMainTest::shortcutsWorkFromAnywhere() {
  QSignalSpy open(ui_->MOpen, &QAction::triggered);
  QSignalSpy save(ui_->SavePict, &QAction::triggered);
  // A text field, a scroll bar and the picture each handle keys in their own way, and none may
  // swallow the shortcuts. Three widgets with one press of each key give the counts of 3 below.
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->inText[1], ui_->HSc[2], ui_->PicDispView}) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_F5);
  }
  QCOMPARE(open.count(), 3);
  QCOMPARE(save.count(), 3);
}

void FormMainTest::scrollBarArrowKeys() {
  HScrollBar* bar = ui_->HSc[1];
  bar->setFocus();
  // Starts away from both ends: at the initial 255 a step to the right would be clamped and show
  // nothing. From 100 the keys give 99, then 101 after two steps right.
  bar->setValue(100);
  QTest::keyClick(bar, Qt::Key_Left);
  QCOMPARE(bar->value(), 99);
  QTest::keyClick(bar, Qt::Key_Right);
  QTest::keyClick(bar, Qt::Key_Right);
  QCOMPARE(bar->value(), 101);
  QTest::keyClick(bar, Qt::Key_Home);
  QCOMPARE(bar->value(), 0);
  QTest::keyClick(bar, Qt::Key_End);
  QCOMPARE(bar->value(), 255);
}

void FormMainTest::closePathsPrompt_data() {
  QTest::addColumn<int>("path");
  QTest::newRow("ComEnd") << 0;
  QTest::newRow("MEnd") << 1;
  QTest::newRow("close box") << 2;
  QTest::newRow("Alt+F4 / window manager close") << 3;
}

// Each way of closing must ask exactly once and, when the answer is no, leave the window open and
// not unloaded.
void FormMainTest::closePathsPrompt() {
  QFETCH(int, path);
  messages_->answer = false;
  switch (path) {
    case 0:
      ui_->ComEnd->click();
      break;
    case 1:
      ui_->MEnd->trigger();
      break;
    case 2:
      form_->close();
      break;
    case 3: {
      // Sending the event directly, rather than through close(), lets the test read the event
      // afterwards. A QCloseEvent starts out accepted, so finding it not accepted shows that the
      // form refused it.
      QCloseEvent event;
      QCoreApplication::sendEvent(form_, &event);
      QVERIFY(!event.isAccepted());
      break;
    }
  }
  QCOMPARE(messages_->confirms, QStringList{QStringLiteral("終了確認|終了します。よろしいですか？")});
  QVERIFY(form_->isVisible());
  QVERIFY(!form_->unloaded());
}

void FormMainTest::cancelKeepsState() {
  WindowControls::type(ui_->inText, {1, 2, 3});
  // A path that cannot be read still becomes the window's file path.
  const QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("y.png"));
  form_->openRecent(path);
  QVERIFY(settle());
  // Painted after the attempt to open, so the pixel serves as a mark: a picture replaced or
  // cleared during the refused close would lose it.
  SetPixel(ui_->PicDisp, 3, 3, 0x123456u);
  messages_->answer = false;
  form_->close();
  QVERIFY(form_->isVisible());
  QCOMPARE(form_->colorToFind(), packRgb(1, 2, 3));
  QCOMPARE(form_->filePath(), path);
  QCOMPARE(GetPixel(ui_->PicDisp, 3, 3), 0x123456u);
}

// The form object is still used after close() returns, so closing must not delete it.
void FormMainTest::okClosesOnceWithoutAskingAgain() {
  QSignalSpy unloading(form_, &FormMain::unloading);
  messages_->answer = true;
  QVERIFY(form_->close());
  QVERIFY(!form_->isVisible());
  QVERIFY(form_->unloaded());
  QCOMPARE(unloading.count(), 1);
  // A second query on an unloaded form must agree at once; the confirm count below stays at 1.
  QVERIFY(form_->QueryUnload());
  QCOMPARE(messages_->confirms.size(), 1);
}

// The expected path is built from the program's own directory, so the working directory the
// program is started from must not matter.
void FormMainTest::helpAsksForThePageBesideTheProgram() {
  ui_->OpenHelp->trigger();
  QCOMPARE(
      help_->opened,
      QStringList{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("read_me.html"))});
  QVERIFY(messages_->errors.isEmpty());
  QVERIFY(messages_->confirms.isEmpty());
}

void FormMainTest::canvases() {
  QCOMPARE(ui_->PicDisp.size(), QSize(468, 320));
  QCOMPARE(GetPixel(ui_->PicDisp, 0, 0), 0xFFFFFFu);
  QCOMPARE(ui_->PicBG.size(), QSize(33, 33));
  QCOMPARE(GetPixel(ui_->PicBG, 0, 0), packRgb(0xC0, 0xFF, 0xC0));
  QVERIFY(!ui_->PicBGView->isVisibleTo(form_));
  // 121 is PicBar's outer width (1815 / 15); its inner scale is two pixels less, and ShpBar spans
  // the whole 119.
  QCOMPARE(ui_->PicBar->ScaleWidth(), 121 - 2);
  QCOMPARE(ui_->PicBar->ShpBar->Width(), 119.0);
  QVERIFY(ui_->PicDispView->acceptDrops());
  // A file dropped anywhere on the window is taken.
  QVERIFY(form_->acceptDrops());
}

void FormMainTest::largePictureScrollsInTheArea() {
  QScrollBar* across = ui_->PicDispArea->horizontalBar();
  QScrollBar* down = ui_->PicDispArea->verticalBar();
  // The starting picture, 468 by 320, fits the area, so neither bar shows until the large one is
  // set.
  QVERIFY(!across->isVisibleTo(form_));
  QVERIFY(!down->isVisibleTo(form_));
  QImage big(2000, 1500, QImage::Format_RGB32);
  big.fill(Qt::red);
  ui_->PicDisp.setPicture(big);
  // The area runs from the picture's corner to the client area's edges, the bars inside it, with
  // the focus frame's margin all round.
  const int m = PictureViewport::kFocusMargin;
  // The left edge moves out by m and the width grows by m, so the right edge stays at 617: (128 -
  // m) + (617 - 128 + m). The bottom edge stays at 410 in the same way.
  QCOMPARE(ui_->PicDispArea->geometry(), QRect(128 - m, 80 - m, 617 - 128 + m, 410 - 80 + m));
  QVERIFY(across->isVisibleTo(form_));
  QVERIFY(down->isVisibleTo(form_));
  QCOMPARE(ui_->PicDispView->pos(), QPoint(m, m));
  // The area is 489 + m wide; taking the margin off both sides leaves 489 - m for the view and the
  // vertical bar together.
  QCOMPARE(ui_->PicDispView->width() + down->width(), 617 - 128 - m);
  QCOMPARE(ui_->PicDispView->height() + across->height(), 410 - 80 - m);
  // The furthest scroll position brings the picture's last column to the view's right edge; a
  // larger maximum would show empty space beyond it.
  QCOMPARE(across->maximum(), 2000 - ui_->PicDispView->width());
  QCOMPARE(down->maximum(), 1500 - ui_->PicDispView->height());
  form_->resize(1200, 900);
  // Polls through the event loop, because the new layout may arrive some time after resize(). The
  // plain comparison that follows relies on this wait.
  QTRY_COMPARE(ui_->PicDispArea->width(), 1200 - 128 + m);
  QCOMPARE(ui_->PicDispView->width() + down->width(), 1200 - 128 - m);
  // A picture that fits again shows at 1:1 without bars.
  ui_->PicDisp.setPicture(QImage(300, 200, QImage::Format_RGB32));
  QVERIFY(!across->isVisibleTo(form_));
  QVERIFY(!down->isVisibleTo(form_));
  QCOMPARE(ui_->PicDispView->size(), QSize(300, 200));
}

void FormMainTest::labelsStopBeforeTheirFields_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("field");
  QTest::newRow("R=") << "Label1"
                      << "outText(0)";
  QTest::newRow("G=") << "Label2"
                      << "outText(1)";
  QTest::newRow("B=") << "Label3"
                      << "outText(2)";
  QTest::newRow("bold R=") << "LabelR"
                           << "inText(0)";
  QTest::newRow("bold G=") << "LabelG"
                           << "inText(1)";
  QTest::newRow("bold B=") << "LabelB"
                           << "inText(2)";
}

// Each label and its field must share a parent, since their geometries are compared directly.
void FormMainTest::labelsStopBeforeTheirFields() {
  QFETCH(QString, label);
  QFETCH(QString, field);
  auto* l = form_->findChild<QLabel*>(label);
  auto* f = form_->findChild<QWidget*>(field);
  QVERIFY(l && f);
  // right() is the last column inside the label (left + width - 1), so a label may touch its field
  // but not overlap it.
  QVERIFY2(l->geometry().right() < f->geometry().left(), qPrintable(label));
  // And the text's ink still fits in what is left.
  const QFontMetrics metrics(l->font());
  // Where the text's origin falls inside the label: right-aligned text of advance 35 in a label 40
  // wide starts at 5, other text at 0. If the text is wider than the label, the start is negative.
  const int start = (l->alignment() & Qt::AlignRight) ? l->width() - metrics.horizontalAdvance(l->text()) : 0;
  const QRect ink = metrics.boundingRect(l->text()).translated(start, 0);
  // Uses the ink rather than the advance, as glyphs can reach outside their advance or leave part
  // of it blank. What matters is that no drawn pixel is cut off at either side.
  QVERIFY2(ink.left() >= 0 && ink.right() < l->width(), qPrintable(label));
}

// Creates the QApplication that initTestCase() reaches through qApp. The moc include after it is
// required because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
