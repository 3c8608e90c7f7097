// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "save/FormOpt.h"

using namespace pelorin;

// The macro lets SaveSettings travel through the data columns as a QVariant, and it has to stand
// outside any namespace.
Q_DECLARE_METATYPE(pelorin::SaveSettings)

namespace {

// What an open dialog shows.
struct Shown {
  // The defaults are those of a BMP dialog, where both frames are disabled.
  int format = 0;  // 0 OptBmp, 1 OptPng, 2 OptJpg
  bool pngFrame = false;
  bool jpgFrame = false;
  int pngChoice = 0;  // the selected Opt0 button
  int quality = 88;   // HScroll
  bool progressive = false;
  // The defaulted comparison takes in every field, so a new field is compared at once, but
  // describe has to be extended by hand to show it in a failure.
  friend bool operator==(const Shown&, const Shown&) = default;
};

QString describe(const Shown& s) {
  return QStringLiteral("format %1 png frame %2 jpg frame %3 choice %4 quality %5 progressive %6")
      .arg(s.format)
      .arg(s.pngFrame)
      .arg(s.jpgFrame)
      .arg(s.pngChoice)
      .arg(s.quality)
      .arg(s.progressive);
}

// Returns the position of the selected button, or -1 when none or several are on. With off, on,
// off the result is 1; with on, on, off the count is 2 and the result is -1, so a broken group
// cannot pass for a valid choice.
int selectedIndex(std::initializer_list<OptionButton*> buttons) {
  int index = 0, selected = -1, count = 0;
  for (OptionButton* b : buttons) {
    if (b->value()) {
      selected = index;
      ++count;
    }
    ++index;
  }
  return count == 1 ? selected : -1;  // exactly one of a group is selected
}

Shown shownBy(const FormOpt& d) {
  Shown s;
  s.format = selectedIndex({d.OptBmp, d.OptPng, d.OptJpg});
  s.pngFrame = d.FramPng->isEnabled();
  s.jpgFrame = d.FramJpg->isEnabled();
  s.pngChoice = selectedIndex({d.Opt0[0], d.Opt0[1], d.Opt0[2]});
  s.quality = d.HScroll->value();
  const int type = selectedIndex({d.OptBase, d.OptProg});
  s.progressive = type == 1;
  // The scroll bar runs from 1 to 100, so -1 matches no expected row and the comparison fails
  // without a field of its own for this case.
  if (type < 0) s.quality = -1;  // not exactly one of baseline and progressive
  return s;
}

// Sends a mouse press and release to the middle of the button. A disabled button ignores them,
// which the row about the disabled frame relies on.
void click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Drives the dialog the way the window does: a fresh dialog for every opening, and what ComExit
// stores becomes the stored settings.
class Session {
 public:
  explicit Session(SaveSettings stored) : stored(stored) {}
  // Plays the part of the settings the window keeps between openings; only the exit and close
  // steps can change it, and only if the dialog reports that it stored.
  SaveSettings stored;
  // Null before the first opening and again after each exit or close.
  std::unique_ptr<FormOpt> dialog;

  // Carries out one word of a sequence. A failing check returns from this method only, so the
  // caller has to ask whether the test has failed before it takes the next step.
  void run(const QString& step) {
    if (step == u"open") {
      dialog = std::make_unique<FormOpt>(stored);
      dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
      return;
    }
    // Every step but open needs a visible dialog; a sequence that clicks after an exit fails here
    // with the name of the step.
    QVERIFY2(dialog && dialog->isVisible(), qPrintable(step));
    FormOpt& d = *dialog;
    if (step == u"bmp") return click(d.OptBmp);
    if (step == u"png") return click(d.OptPng);
    if (step == u"jpg") return click(d.OptJpg);
    // The last character is the index into Opt0: png2 clicks Opt0[2]. It must be 0, 1 or 2, and
    // nothing here checks that.
    if (step.startsWith(u"png") && step.size() == 4) return click(d.Opt0[step.back().digitValue()]);
    if (step == u"base") return click(d.OptBase);
    if (step == u"prog") return click(d.OptProg);
    if (step.startsWith(u'q')) {
      // The user moves the scroll bar with the arrow keys: one step a press.
      const int target = step.mid(1).toInt();
      d.HScroll->setFocus();
      const Qt::Key key = target < d.HScroll->value() ? Qt::Key_Left : Qt::Key_Right;
      // The number of presses is fixed before the first one, because value() changes with each.
      // From 88, q40 makes 48 presses. For q0 it makes 88, and the last has no effect because the
      // bar has reached 1 after 87.
      for (int i = 0, n = std::abs(target - d.HScroll->value()); i < n; ++i) QTest::keyClick(d.HScroll, key);
      return;
    }
    if (step == u"exit" || step == u"close") {
      if (step == u"exit")
        click(d.ComExit);
      else
        d.close();
      QVERIFY(!d.isVisible());
      // Settings are taken over only when the dialog says they were stored, so after the close
      // step the old ones stay. They must be read before the reset below destroys the dialog.
      if (d.stored()) stored = d.settings();
      dialog.reset();
      return;
    }
    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
  }
};

}  // namespace

class FormOptTest : public QObject {
  Q_OBJECT
 private slots:
  // The substitutes must be registered before the first dialog is built, since fonts() checks the
  // family that the label's font resolves to.
  void initTestCase() { registerFontSubstitutes(); }
  void sequences_data();
  void sequences();
  void labelFollowsTheScrollBarOnlyOnRelease();
  void layout_data();
  void layout();
  void optionButtonsDoNotOverlap();
  void clickBelowBaselineKeepsBaseline();
  void window();
  void fonts();
  void tabOrder();
  void enterAndEscapeDoNothing();
  void showFormOptStoresOnlyOnComExit();
};

// Each row: the stored settings before, the steps, the stored settings after, what the open
// dialog shows at the end (the steps end with an opening or inside one).
void FormOptTest::sequences_data() {
  QTest::addColumn<SaveSettings>("before");
  QTest::addColumn<QString>("steps");
  QTest::addColumn<SaveSettings>("after");
  QTest::addColumn<Shown>("shown");
  // What a dialog shows for BMP: both frames off, the first PNG choice, quality 88 and baseline.
  const Shown design{0, false, false, 0, 88, false};
  QTest::newRow("at start BMP, both frames off, design values")
      << SaveSettings{} << "open" << SaveSettings{} << design;
  // SaveLevel has two meanings: with SaveFormat 1 it is the PNG choice, with 2 the JPEG quality.
  // Storing PNG therefore replaces 40 by 2, while SaveProgressive keeps its -1 and is not shown in
  // the reopened dialog.
  QTest::newRow("PNG highest stored, progressive kept")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1} << "open png png2 exit open"
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = -1}
      << Shown{1, true, false, 2, 88, false};
  QTest::newRow("PNG highest from start")
      << SaveSettings{} << "open png png2 exit open"
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0}
      << Shown{1, true, false, 2, 88, false};
  QTest::newRow("PNG fast") << SaveSettings{} << "open png png1 exit open"
                            << SaveSettings{.SaveFormat = 1, .SaveLevel = 1, .SaveProgressive = 0}
                            << Shown{1, true, false, 1, 88, false};
  // A progressive choice is stored as -1 and baseline as 0.
  QTest::newRow("JPEG 40 progressive")
      << SaveSettings{} << "open jpg q40 prog exit open"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1}
      << Shown{2, false, true, 0, 40, true};
  QTest::newRow("JPEG 40 baseline") << SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = -1}
                                    << "open q40 base exit open"
                                    << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = 0}
                                    << Shown{2, false, true, 0, 40, false};
  // Clicking OptJpg sets the quality to 88 even when 40 is stored, but takes the type from the
  // stored settings. Without an exit, the stored 40 stays.
  QTest::newRow("PNG then JPEG brings back 88 and the stored type")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1} << "open png jpg"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1}
      << Shown{2, false, true, 0, 88, true};
  QTest::newRow("PNG then JPEG then store stores 88")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1} << "open png jpg exit open"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = -1}
      << Shown{2, false, true, 0, 88, true};
  // Storing BMP changes SaveFormat alone. The level 40 and the type -1 stay in the settings,
  // though the reopened dialog shows the design values.
  QTest::newRow("BMP keeps quality and type, shows design values")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1} << "open bmp exit open"
      << SaveSettings{.SaveFormat = 0, .SaveLevel = 40, .SaveProgressive = -1} << design;
  // A level left over from JPEG is not shown as the quality when the stored format is BMP; the
  // stored type is.
  QTest::newRow("BMP stored with progressive: JPEG shows progressive and 88")
      << SaveSettings{.SaveFormat = 0, .SaveLevel = 40, .SaveProgressive = -1} << "open jpg"
      << SaveSettings{.SaveFormat = 0, .SaveLevel = 40, .SaveProgressive = -1}
      << Shown{2, false, true, 0, 88, true};
  QTest::newRow("JPEG 40 then PNG normal drops the quality")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = 0} << "open png exit open"
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0}
      << Shown{1, true, false, 0, 88, false};
  QTest::newRow("close box stores nothing")
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1} << "open bmp close open"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1}
      << Shown{2, false, true, 0, 40, true};
  // The jpg step puts the bar at 88, so q12 makes 76 presses. None of it may survive the close,
  // and the dialog opens again with the stored PNG choice 1.
  QTest::newRow("close box after many changes")
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 1, .SaveProgressive = 0}
      << "open jpg q12 prog png png2 close open"
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 1, .SaveProgressive = 0}
      << Shown{1, true, false, 1, 88, false};
  QTest::newRow("unconfirmed choices do not come back")
      << SaveSettings{} << "open png png2 jpg q30 prog close open" << SaveSettings{} << design;
  // The stored choice 2 is shown on opening, but going to JPEG and back selects choice 0. The
  // stored settings stay as they were because there is no exit.
  QTest::newRow("OptPng resets the PNG choice to normal")
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0} << "open jpg png"
      << SaveSettings{.SaveFormat = 1, .SaveLevel = 2, .SaveProgressive = 0}
      << Shown{1, true, false, 0, 88, false};
  // With BMP selected both frames are disabled, so the two clicks do nothing and the exit stores
  // the same settings again.
  QTest::newRow("disabled frame takes no clicks")
      << SaveSettings{} << "open png2 prog exit open" << SaveSettings{} << design;
  QTest::newRow("scroll bar stops at 1")
      << SaveSettings{} << "open jpg q0 exit open"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 1, .SaveProgressive = 0}
      << Shown{2, false, true, 0, 1, false};
  // From 88, q150 makes 62 presses; the first 12 reach 100 and the others change nothing.
  QTest::newRow("scroll bar stops at 100")
      << SaveSettings{} << "open jpg q150 exit open"
      << SaveSettings{.SaveFormat = 2, .SaveLevel = 100, .SaveProgressive = 0}
      << Shown{2, false, true, 0, 100, false};
}

void FormOptTest::sequences() {
  QFETCH(SaveSettings, before);
  QFETCH(QString, steps);
  QFETCH(SaveSettings, after);
  QFETCH(Shown, shown);
  Session session(before);
  for (const QString& step : steps.split(u' ')) {
    session.run(step);
    // Stops at the first failed step, so later steps do not work on a missing dialog and bury the
    // real cause under further failures.
    if (QTest::currentTestFailed()) return;
  }
  QVERIFY2(session.stored == after, qPrintable(QStringLiteral("stored %1 %2 %3")
                                                   .arg(session.stored.SaveFormat)
                                                   .arg(session.stored.SaveLevel)
                                                   .arg(session.stored.SaveProgressive)));
  // The rows end with the dialog open, and it is dereferenced next.
  QVERIFY(session.dialog);
  const Shown got = shownBy(*session.dialog);
  QVERIFY2(got == shown, qPrintable(describe(got) + QStringLiteral(" instead of ") + describe(shown)));
  // The label always shows the scroll bar's value, in plain digits.
  QCOMPARE(session.dialog->LabelComp->text(), QString::number(session.dialog->HScroll->value()));
}

void FormOptTest::labelFollowsTheScrollBarOnlyOnRelease() {
  FormOpt d(SaveSettings{.SaveFormat = 2, .SaveLevel = 50, .SaveProgressive = 0});
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  QCOMPARE(d.LabelComp->text(), QStringLiteral("50"));
  // This stands for the user holding the slider. Without tracking, setSliderPosition moves the
  // handle to 7 while value() stays 50, and letting go makes 7 the value, which updates the label.
  d.HScroll->setSliderDown(true);
  d.HScroll->setSliderPosition(7);
  QCOMPARE(d.LabelComp->text(), QStringLiteral("50"));
  d.HScroll->setSliderDown(false);
  QCOMPARE(d.HScroll->value(), 7);
  QCOMPARE(d.LabelComp->text(), QStringLiteral("7"));
  // The number stays centred over the scroll bar, whatever its width.
  const int middle = d.HScroll->geometry().center().x();
  // One pixel of slack covers the rounding of the centre when one width is odd and the other even.
  QVERIFY(std::abs(d.LabelComp->geometry().center().x() - middle) <= 1);
  d.HScroll->setValue(100);
  QCOMPARE(d.LabelComp->text(), QStringLiteral("100"));
  QVERIFY(std::abs(d.LabelComp->geometry().center().x() - middle) <= 1);
}

// Rows: name, caption, design place in twips (inside its frame where it has one).
void FormOptTest::layout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("twips");
  // The name serves as the row's tag and as the object name that layout() searches for. The
  // captions contain Japanese text, so both strings are read as UTF-8.
  auto row = [](const char* name, const char* caption, int l, int t, int w, int h) {
    QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QRect(l, t, w, h);
  };
  row("OptBmp", "BMP (BitMap)", 240, 240, 1575, 255);
  row("OptPng", "ＰＮＧ (Portable Network Graphics)", 240, 600, 3015, 255);
  row("FramPng", "PNG圧縮設定", 240, 960, 3615, 1095);
  row("Opt0(0)", "通常", 120, 240, 1815, 255);
  row("Opt0(1)", "圧縮時間速い＆圧縮率は低い", 120, 480, 2655, 255);
  row("Opt0(2)", "最高圧縮率＆圧縮時間超遅い＆不可逆", 120, 720, 3375, 255);
  row("OptJpg", "ＪＰＥＧ (Joint Photographic Experts Group) ", 240, 2280, 3615, 255);
  row("FramJpg", "JPEG圧縮設定", 240, 2640, 3615, 1575);
  // A size of 0 by 0 means that only the position is checked, since the label's size is not part
  // of the design.
  row("Label1(1)", "低画質・高圧縮", 120, 360, 0, 0);
  row("Label1(0)", "高画質・低圧縮", 2280, 360, 0, 0);
  row("HScroll", "", 360, 600, 2895, 255);
  row("OptBase", "ベースラインタイプ", 240, 960, 1815, 180);
  row("OptProg", "プログレッシブタイプ", 240, 1200, 1935, 180);
  row("ComExit", "終わる", 2760, 120, 975, 375);
}

void FormOptTest::layout() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QRect, twips);
  FormOpt d(SaveSettings{});
  auto* w = d.findChild<QWidget*>(name);
  QVERIFY2(w, qPrintable(name));
  // A pixel is 15 twips: the OptPng row with 240, 600, 3015, 255 becomes 16, 40, 201, 17. The
  // place is relative to the parent, as geometry() is, so buttons in a frame are compared inside
  // that frame.
  const QRect design(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
  if (qobject_cast<OptionButton*>(w)) {
    // A click lands on a button only inside its own design rectangle.
    QVERIFY2(design.contains(w->geometry()), qPrintable(name));
    // The button must also end inside its parent, even where its design rectangle would allow
    // more.
    QVERIFY(w->geometry().right() < w->parentWidget()->width());
  } else if (twips.width() > 0) {
    // Other widgets with a size must fill their design rectangle exactly.
    QCOMPARE(w->geometry(), design);
  } else {
    QCOMPARE(w->pos(), design.topLeft());
  }
  QString text;
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    text = b->text();
  else if (auto* l = qobject_cast<QLabel*>(w))
    text = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    text = g->title();
  QCOMPARE(text, caption);
  if (auto* s = qobject_cast<QScrollBar*>(w)) {
    QCOMPARE(s->minimum(), 1);
    QCOMPARE(s->maximum(), 100);
    QCOMPARE(s->singleStep(), 1);
    QCOMPARE(s->pageStep(), 1);
    // With tracking off the value changes on release and not during a drag, which
    // labelFollowsTheScrollBarOnlyOnRelease relies on.
    QVERIFY(!s->hasTracking());
  }
}

void FormOptTest::optionButtonsDoNotOverlap() {
  FormOpt d(SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0});
  const QList<OptionButton*> buttons = d.findChildren<OptionButton*>();
  // Three formats, three PNG choices and two JPEG types; the count keeps the loop below from
  // passing on an empty list.
  QCOMPARE(buttons.size(), 3 + 3 + 2);
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    // The buttons have different parents, so their corners are mapped to the dialog before they
    // are compared. Starting j at i + 1 tests each pair once.
    const QRect a(buttons[i]->mapTo(&d, QPoint()), buttons[i]->size());
    for (qsizetype j = i + 1; j < buttons.size(); ++j) {
      const QRect b(buttons[j]->mapTo(&d, QPoint()), buttons[j]->size());
      QVERIFY2(!a.intersects(b), qPrintable(buttons[i]->objectName() + u' ' + buttons[j]->objectName()));
    }
  }
}

void FormOptTest::clickBelowBaselineKeepsBaseline() {
  FormOpt d(SaveSettings{.SaveFormat = 2, .SaveLevel = 88, .SaveProgressive = 0});
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  // The first pixel row below the baseline button's design rectangle, and that rectangle's last row.
  QWidget* frame = d.FramJpg;
  // In pixels the baseline rectangle covers rows 64 to 75 of the frame, so this point is 36, 76.
  // The progressive button's rectangle starts at row 80.
  const QPoint below(px(240) + 20, px(960) + px(180));
  QWidget* hit = frame->childAt(below);
  QVERIFY(hit != d.OptProg);
  // childAt gives null where only the frame is, so the click then goes to the frame itself.
  // Otherwise the point is mapped into the widget that was hit.
  QTest::mouseClick(hit ? hit : frame, Qt::LeftButton, {}, hit ? hit->mapFrom(frame, below) : below);
  QVERIFY(d.OptBase->value());
  QVERIFY(!d.OptProg->value());
  // Row 91, the last of the progressive button's rectangle, which must still belong to the button
  // and select it.
  const QPoint lastRow(px(240) + 20, px(1200) + px(180) - 1);
  QCOMPARE(frame->childAt(lastRow), d.OptProg);
  QTest::mouseClick(d.OptProg, Qt::LeftButton, {}, d.OptProg->mapFrom(frame, lastRow));
  QVERIFY(d.OptProg->value());
}

void FormOptTest::window() {
  FormOpt d(SaveSettings{});
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  QCOMPARE(d.windowTitle(), QStringLiteral("圧縮オプション"));
  QCOMPARE(d.geometry(), QRect(361, 142, 275, 300));
  // Equal minimum and maximum sizes keep the user from resizing the window.
  QCOMPARE(d.minimumSize(), QSize(275, 300));
  QCOMPARE(d.maximumSize(), QSize(275, 300));
  QCOMPARE(d.windowType(), Qt::Tool);
  QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
  QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(d.windowModality(), Qt::ApplicationModal);
  QVERIFY(!d.parentWidget());
  // As neither a default nor an auto-default button, ComExit is not pressed by Enter while another
  // control has the focus.
  QVERIFY(!d.ComExit->isDefault());
  QVERIFY(!d.ComExit->autoDefault());
  QCOMPARE(d.LabelComp->text(), QStringLiteral("88"));
  QCOMPARE(d.LabelComp->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

void FormOptTest::fonts() {
  FormOpt d(SaveSettings{});
  QCOMPARE(d.ComExit->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  QCOMPARE(d.ComExit->font().pointSizeF(), 12.0);
  QVERIFY(!d.ComExit->font().bold());
  QCOMPARE(d.LabelComp->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  QCOMPARE(d.LabelComp->font().pointSizeF(), 15.75);
  QVERIFY(!d.LabelComp->font().bold());
  // font() returns the family that was asked for, while QFontInfo returns the one actually used,
  // so this line checks the substitution.
  QCOMPARE(QFontInfo(d.LabelComp->font()).family(), QStringLiteral("IPAPGothic"));
}

void FormOptTest::tabOrder() {
  FormOpt d(SaveSettings{});
  const QList<QWidget*> expected = {d.OptBmp,  d.OptPng,  d.OptJpg,  d.Opt0[0], d.Opt0[1],
                                    d.Opt0[2], d.HScroll, d.OptBase, d.OptProg, d.ComExit};
  // Frames and labels hold places in the chain but take no focus.
  QList<QWidget*> chain;
  // The focus chain is a ring, so the walk does not run into a null pointer. With fewer than ten
  // tab stops it would come round and collect the first ones twice, and the comparison would fail.
  for (QWidget* w = d.OptBmp; chain.size() < expected.size(); w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) chain << w;
  QCOMPARE(chain, expected);
}

void FormOptTest::enterAndEscapeDoNothing() {
  FormOpt d(SaveSettings{});
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  // PNG is selected first, so the check at the end can tell stored choices from the initial ones.
  click(d.OptPng);
  d.OptPng->setFocus();
  QTest::keyClick(&d, Qt::Key_Return);
  QTest::keyClick(&d, Qt::Key_Escape);
  QVERIFY(d.isVisible());
  QVERIFY(!d.stored());
  // On the focused ComExit, Enter stores like a click.
  d.ComExit->setFocus();
  QTest::keyClick(d.ComExit, Qt::Key_Return);
  QVERIFY(!d.isVisible());
  QVERIFY(d.stored());
  QVERIFY(d.settings() == (SaveSettings{.SaveFormat = 1, .SaveLevel = 0, .SaveProgressive = 0}));
}

void FormOptTest::showFormOptStoresOnlyOnComExit() {
  for (bool store : {true, false}) {
    SaveSettings settings{2, 40, -1};
    bool sawDialog = false;
    // showFormOpt does not return until its dialog is closed, so the clicks are queued beforehand
    // and run inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
      auto* d = qobject_cast<FormOpt*>(QApplication::activeModalWidget());
      // If no dialog is found, sawDialog stays false and the check after the call reports it.
      if (!d) return;
      sawDialog = d->isModal() && d->HScroll->value() == 40;
      click(d->OptBmp);
      if (store)
        click(d->ComExit);
      else
        d->close();
    });
    QCOMPARE(showFormOpt(settings), store);
    QVERIFY(sawDialog);
    // When stored, only the format turns to BMP while 40 and -1 stay; when closed, the caller's
    // settings must be just as they were passed in.
    QVERIFY(settings == (store ? SaveSettings{.SaveFormat = 0, .SaveLevel = 40, .SaveProgressive = -1}
                               : SaveSettings{.SaveFormat = 2, .SaveLevel = 40, .SaveProgressive = -1}));
    QVERIFY(!QApplication::activeModalWidget());
  }
}

QTEST_MAIN(FormOptTest)
#include "FormOptTest.moc"
