// SPDX-License-Identifier: MIT
#include <QGroupBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "app/FormMain.h"
#include "app/Main.h"
#include "support/WindowTest.h"

using namespace pelorin;
using namespace pelorin::test;

using Rgb = QList<int>;

// Drives the main window's colour controls as a user would and compares the views of one colour:
// the text fields, the scroll bars and the packed colour the form reports. The source colour has
// all three, the target colour has fields but no bars. Index 0, 1 and 2 mean red, green and blue
// throughout. Qt Test calls the private slots by name, and a slot ending in _data supplies the
// rows for the slot it is named after.
class ColorFieldsTest : public WindowTest {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startState();
  void sourceTextWritten_data();
  void sourceTextWritten();
  void sourceTextTyped_data();
  void sourceTextTyped();
  void barWritesOnlyItsChannel_data();
  void barWritesOnlyItsChannel();
  void focusSelectsTheWholeText_data();
  void focusSelectsTheWholeText();
  void targetTextWritten_data();
  void targetTextWritten();
  void targetTextTyped_data();
  void targetTextTyped();
  void modeAndTarget_data();
  void modeAndTarget();
  void pick_data();
  void pick();

 private:
  // The lowest byte is red: packRgb(18, 52, 86) comes back as {18, 52, 86}.
  static Rgb channels(PackedColor c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }
  Rgb inColor() const { return channels(form_->colorToFind()); }
  Rgb outColor() const { return channels(form_->colorToWrite()); }
  // Reads the bars themselves and not the form's colour, so a bar that has fallen out of step is
  // noticed.
  Rgb bars() const { return {ui_->HSc[0]->value(), ui_->HSc[1]->value(), ui_->HSc[2]->value()}; }
  QStringList texts(const std::array<TextBox*, 3>& fields) const {
    return {fields[0]->text(), fields[1]->text(), fields[2]->text()};
  }
  // Goes through the bars, whose change handlers fill the fields and the source colour. A bar
  // already at its value reports no change.
  void setSource(const Rgb& rgb) {
    for (int i = 0; i < 3; ++i) ui_->HSc[i]->setValue(rgb[i]);
  }
  // Focuses the field with a click, as the user would, and types the keys.
  static void type(TextBox* field, const QString& keys);
};

// QTEST_MAIN has already created the application when this runs, so qApp is valid. The setup is
// needed once for all windows.
void ColorFieldsTest::initTestCase() { prepareApplication(*qApp); }

// Qt Test calls this before each test function and again before each data row, so no row sees
// target fields enabled or colours left by an earlier one. If the window does not open, the row is
// not run.
void ColorFieldsTest::init() { QVERIFY(openWindow(true)); }

void ColorFieldsTest::cleanup() { closeWindow(); }

// A disabled field skips the click and its checks but is still sent the keys, so that callers can
// show they have no effect. A failed check in here returns from this helper alone; the calling
// test goes on, already marked as failed.
void ColorFieldsTest::type(TextBox* field, const QString& keys) {
  if (field->isEnabled()) {
    // Selecting the text hangs on the field gaining focus. A field that already had the focus
    // would not gain it from the click.
    field->clearFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QVERIFY(field->hasFocus());
    // With the whole text selected, the first key replaces the old value instead of adding to it.
    QCOMPARE(field->selectedText(), field->text());
  }
  QTest::keyClicks(field, keys);
}

void ColorFieldsTest::startState() {
  QCOMPARE(texts(ui_->inText), QStringList({"255", "255", "255"}));
  QCOMPARE(bars(), Rgb({255, 255, 255}));
  QCOMPARE(inColor(), Rgb({255, 255, 255}));
  QCOMPARE(outColor(), Rgb({255, 255, 255}));
  QCOMPARE(texts(ui_->outText), QStringList({"255", "255", "255"}));
}

// Each row acts on every channel in turn, starting from a bar value, while the other two channels
// hold values of their own that must survive.
void ColorFieldsTest::sourceTextWritten_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keys");  // typed into the fully selected field; \b is Backspace
  // Decides whether the bar has to move, and with it whether the field is rewritten in plain form.
  QTest::addColumn<int>("startBar");
  QTest::addColumn<QString>("writtenField");
  QTest::addColumn<int>("writtenChannel");  // the bar stands at the channel after every chain
  // Differs from the written result in some rows because every key is a change of its own, handled
  // before the next key arrives.
  QTest::addColumn<QString>("typedField");
  QTest::addColumn<int>("typedChannel");
  // The values are streamed by position, so their order must match the addColumn calls above.
  auto row = [](const char* name, const QString& text, const QString& keys, int startBar,
                const QString& writtenField, int writtenChannel, const QString& typedField,
                int typedChannel) {
    QTest::newRow(name) << text << keys << startBar << writtenField << writtenChannel << typedField
                        << typedChannel;
  };
  // A refused text resets the channel to 255. Typed, "3" and "30" are accepted on the way and the
  // third key makes 300, which is refused.
  row("above range", "300", "300", 255, "255", 255, "255", 255);
  // The bar starts at 128 so that the reset to 255 shows as a movement.
  row("negative", "-5", "-5", 128, "255", 255, "255", 255);
  row("lone minus", "-", "-", 128, "255", 255, "255", 255);
  row("letters", "abc", "abc", 128, "255", 255, "255", 255);
  // Backspace on the selected text empties the field, and an empty field is refused like any other
  // text without a number.
  row("empty", "", "\b", 128, "255", 255, "255", 255);
  row("zero", "0", "0", 255, "0", 0, "0", 0);
  row("top from zero", "255", "255", 0, "255", 255, "255", 255);
  row("128 key by key", "128", "128", 255, "128", 128, "128", 128);
  // A bar that moves writes the plain form back; typed digit by digit the bar stops moving at 2.
  row("2.5", "2.5", "2.5", 255, "2", 2, "2.5", 2);
  // The bar is already at 2 and 2.5 rounds to 2, so nothing moves and the text stays as it was
  // written.
  row("2.5 with the bar at 2", "2.5", "2.5", 2, "2.5", 2, "2.5", 2);
  // Halves round to the even neighbour: 3.5 gives 4, while 2.5 gives 2 and 0.5 gives 0. Typed, the
  // bar first stops at 3 and then moves to 4 on the last key, so the field is rewritten both ways.
  row("3.5", "3.5", "3.5", 255, "4", 4, "4", 4);
  row("0.5", "0.5", "0.5", 255, "0", 0, "0.5", 0);
  // Typed, "0" moves the bar to 0 and "05" moves it on to 5, which writes back the plain "5".
  row("05", "05", "05", 255, "5", 5, "5", 5);
  // A lone sign or blank is refused at the first key; the reset "255" then leaves no room.
  row("plus sign", "+7", "+7", 255, "7", 7, "255", 255);
  row("blank before a digit", " 7", " 7", 255, "7", 7, "255", 255);
  // Written at once, the bar moves from 255 to 7 and the field becomes "7". Typed, the bar is at 7
  // after the first key, so the blank causes no movement and stays.
  row("blank after a digit", "7 ", "7 ", 255, "7", 7, "7 ", 7);
}

void ColorFieldsTest::sourceTextWritten() {
  QFETCH(QString, text);
  QFETCH(int, startBar);
  QFETCH(QString, writtenField);
  QFETCH(int, writtenChannel);
  for (int i = 0; i < 3; ++i) {
    // The other two channels hold values that differ from each other, so a write to the wrong
    // channel shows in the comparison of the whole triple.
    Rgb start = {31, 32, 33};
    start[i] = startBar;
    // The bars are set before the text, because the expected field depends on where the bar stood.
    setSource(start);
    ui_->inText[i]->setText(text);
    Rgb expected = start;
    expected[i] = writtenChannel;
    QCOMPARE(ui_->inText[i]->text(), writtenField);
    QCOMPARE(bars(), expected);
    QCOMPARE(inColor(), expected);
  }
}

// Both tests share one table: the written test fetches the text and its results, the typed test
// the keys and theirs.
void ColorFieldsTest::sourceTextTyped_data() { sourceTextWritten_data(); }

void ColorFieldsTest::sourceTextTyped() {
  QFETCH(QString, keys);
  QFETCH(int, startBar);
  QFETCH(QString, typedField);
  QFETCH(int, typedChannel);
  for (int i = 0; i < 3; ++i) {
    Rgb start = {31, 32, 33};
    start[i] = startBar;
    setSource(start);
    type(ui_->inText[i], keys);
    Rgb expected = start;
    expected[i] = typedChannel;
    QCOMPARE(ui_->inText[i]->text(), typedField);
    QCOMPARE(bars(), expected);
    QCOMPARE(inColor(), expected);
  }
}

// Makes nine rows, three ways of moving each of the three bars.
void ColorFieldsTest::barWritesOnlyItsChannel_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("how");
  for (int i = 0; i < 3; ++i)
    for (const char* how : {"set", "step", "drag"})
      QTest::addRow("HSc(%d) %s", i, how) << i << QString::fromLatin1(how);
}

void ColorFieldsTest::barWritesOnlyItsChannel() {
  QFETCH(int, index);
  QFETCH(QString, how);
  Rgb start = {40, 50, 60};
  // All three ways lead from 18 to 17, so one set of expectations serves them.
  start[index] = 18;
  setSource(start);
  HScrollBar* bar = ui_->HSc[index];
  if (how == "set") {
    bar->setValue(17);
  } else if (how == "step") {
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else {
    // A drag reports once, on release.
    bar->setSliderDown(true);
    // While the slider is held, the value must not follow its position: field and colour still
    // show 18.
    bar->setSliderPosition(17);
    QCOMPARE(ui_->inText[index]->text(), QStringLiteral("18"));
    QCOMPARE(inColor()[index], 18);
    // Letting go takes over the held position as the value, which then reaches the field and the
    // colour.
    bar->setSliderDown(false);
  }
  Rgb expected = start;
  expected[index] = 17;
  QCOMPARE(ui_->inText[index]->text(), QStringLiteral("17"));
  QCOMPARE(inColor(), expected);
  QCOMPARE(bars(), expected);
  QStringList expectedTexts = {"40", "50", "60"};
  expectedTexts[index] = "17";
  QCOMPARE(texts(ui_->inText), expectedTexts);
}

void ColorFieldsTest::focusSelectsTheWholeText_data() {
  QTest::addColumn<bool>("target");
  QTest::addColumn<int>("index");
  for (int i = 0; i < 3; ++i) {
    QTest::addRow("inText(%d)", i) << false << i;
    QTest::addRow("outText(%d)", i) << true << i;
  }
}

void ColorFieldsTest::focusSelectsTheWholeText() {
  // True tests a target field, false a source field.
  QFETCH(bool, target);
  QFETCH(int, index);
  if (target) {
    // The target fields can take focus once they are enabled. That needs this order, since OptUsr
    // cannot be clicked until OptChange has enabled its frame.
    QTest::mouseClick(ui_->OptChange, Qt::LeftButton);
    QTest::mouseClick(ui_->OptUsr, Qt::LeftButton);
  }
  TextBox* field = (target ? ui_->outText : ui_->inText)[index];
  // A source field turns this into "2", as its bar moves down from 255, while a target field keeps
  // "2.5". The checks below therefore compare with the field's own text.
  field->setText(QStringLiteral("2.5"));
  // Moves the focus away first, so that the click makes the field gain it.
  ui_->HSc[index]->setFocus();
  // Placing the caret drops any selection left over, so the one found later must come from the
  // click.
  field->setCursorPosition(1);
  // Neither the click's own caret placement nor a focus reason that Qt leaves alone may undo it.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
  QCOMPARE(field->selectedText(), field->text());
  QCOMPARE(field->selectionStart(), 0);
  // The same again without a mouse: the selection is cleared, the focus leaves and then returns
  // from code.
  field->deselect();
  ui_->HSc[index]->setFocus();
  field->setFocus(Qt::OtherFocusReason);
  QCOMPARE(field->selectedText(), field->text());
}

// Target fields have no bar to write a plain form back, so there is no starting bar value, and the
// typed and written results differ just where a first key is refused.
void ColorFieldsTest::targetTextWritten_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("writtenField");
  QTest::addColumn<int>("writtenChannel");
  QTest::addColumn<QString>("typedField");
  QTest::addColumn<int>("typedChannel");
  auto row = [](const char* name, const QString& text, const QString& keys, const QString& writtenField,
                int writtenChannel, const QString& typedField, int typedChannel) {
    QTest::newRow(name) << text << keys << writtenField << writtenChannel << typedField << typedChannel;
  };
  row("above range", "300", "300", "255", 255, "255", 255);
  row("negative", "-1", "-1", "255", 255, "255", 255);
  row("letters", "abc", "abc", "255", 255, "255", 255);
  row("empty", "", "\b", "255", 255, "255", 255);
  row("zero", "0", "0", "0", 0, "0", 0);
  // Accepted texts stay as typed.
  row("2.5", "2.5", "2.5", "2.5", 2, "2.5", 2);
  // The channel is rounded to the even neighbour, 4, but the field keeps the text.
  row("3.5", "3.5", "3.5", "3.5", 4, "3.5", 4);
  row("0.5", "0.5", "0.5", "0.5", 0, "0.5", 0);
  row("05", "05", "05", "05", 5, "05", 5);
  // Typed, the lone "+" is refused and the field becomes "255", which has no room for the 7.
  // Written at once, "+7" is a valid number.
  row("plus sign", "+7", "+7", "+7", 7, "255", 255);
  row("blank before a digit", " 7", " 7", " 7", 7, "255", 255);
}

void ColorFieldsTest::targetTextWritten() {
  QFETCH(QString, text);
  QFETCH(QString, writtenField);
  QFETCH(int, writtenChannel);
  // Both clicks are needed before the fields belong to the user's own target colour: the first
  // enables the frame, the second the fields in it.
  QTest::mouseClick(ui_->OptChange, Qt::LeftButton);
  QTest::mouseClick(ui_->OptUsr, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) {
    // Refills all three fields with 9, 10 and 11 for each channel in turn, which clears the text
    // of the round before and makes a write to a wrong channel visible.
    for (int j = 0; j < 3; ++j) ui_->outText[j]->setText(QString::number(9 + j));
    ui_->outText[i]->setText(text);
    Rgb expected = {9, 10, 11};
    expected[i] = writtenChannel;
    QCOMPARE(ui_->outText[i]->text(), writtenField);
    QCOMPARE(outColor(), expected);
  }
  // Changes to the target must not leak into the source colour, which is still the white it
  // started with.
  QCOMPARE(inColor(), Rgb({255, 255, 255}));
}

void ColorFieldsTest::targetTextTyped_data() { targetTextWritten_data(); }

void ColorFieldsTest::targetTextTyped() {
  QFETCH(QString, keys);
  QFETCH(QString, typedField);
  QFETCH(int, typedChannel);
  // Without these clicks the fields are disabled and would ignore the keys.
  QTest::mouseClick(ui_->OptChange, Qt::LeftButton);
  QTest::mouseClick(ui_->OptUsr, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) ui_->outText[j]->setText(QString::number(9 + j));
    type(ui_->outText[i], keys);
    Rgb expected = {9, 10, 11};
    expected[i] = typedChannel;
    QCOMPARE(ui_->outText[i]->text(), typedField);
    QCOMPARE(outColor(), expected);
  }
}

// Steps are clicks on the named option buttons, or "i=keys" to click outText(i) and type there
// (a disabled control takes neither).
void ColorFieldsTest::modeAndTarget_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<bool>("mask");          // OptMask selected (else OptChange)
  QTest::addColumn<bool>("frameEnabled");  // Frame2, OptDfo and OptUsr
  QTest::addColumn<bool>("dfo");           // OptDfo selected (else OptUsr)
  // A field can be enabled on its own and still be unusable because the frame around it is off, so
  // this is kept apart from frameEnabled.
  QTest::addColumn<bool>("fieldsOwn");     // the outText fields' own Enabled
  QTest::addColumn<Rgb>("color");
  QTest::addColumn<QStringList>("fields");
  const Rgb white = {255, 255, 255};
  const QStringList whiteTexts = {"255", "255", "255"};
  // In mask mode the target frame is off, the default target is selected and the colour is white.
  QTest::newRow("start") << QStringList{} << true << false << true << false << white << whiteTexts;
  // Neither step may do anything: the option lies in the disabled frame, and so does the field.
  QTest::newRow("own colour unreachable in mask")
      << QStringList{"OptUsr", "0=7"} << true << false << true << false << white << whiteTexts;
  QTest::newRow("change") << QStringList{"OptChange"} << false << true << true << false << white
                          << whiteTexts;
  QTest::newRow("change twice") << QStringList{"OptChange", "OptChange"} << false << true << true << false
                                << white << whiteTexts;
  // Changing the mode enables the frame, but the fields stay off until OptUsr has been clicked
  // once.
  QTest::newRow("change, fields still off")
      << QStringList{"OptChange", "0=7"} << false << true << true << false << white << whiteTexts;
  QTest::newRow("change and back to mask")
      << QStringList{"OptChange", "OptMask"} << true << false << true << false << white << whiteTexts;
  // Shared beginning of the rows below: the user's own colour is selected and set to black, which
  // cannot be mistaken for the white default.
  const QStringList black = {"OptChange", "OptUsr", "0=0", "1=0", "2=0"};
  QTest::newRow("own colour") << black << false << true << false << true << Rgb{0, 0, 0}
                              << QStringList{"0", "0", "0"};
  // Choosing the default turns the colour and the texts white but leaves the fields enabled.
  QTest::newRow("own colour, then default")
      << black + QStringList{"OptDfo"} << false << true << true << true << white << whiteTexts;
  // Typing while the default is selected changes the colour without moving the selection to
  // OptUsr.
  QTest::newRow("typing under the default") << black + QStringList{"OptDfo", "0=10"} << false << true << true
                                            << true << Rgb{10, 255, 255} << QStringList{"10", "255", "255"};
  // The default is already selected: its Click does not run again, and the typed colour stays.
  QTest::newRow("typed under the default, then mask")
      << black + QStringList{"OptDfo", "0=10", "OptMask"} << true << false << true << true
      << Rgb{10, 255, 255} << QStringList{"10", "255", "255"};
  // Going back to mask selects the default again, and as it was not selected before, its click
  // handler runs and resets the colour to white.
  QTest::newRow("own colour, then mask")
      << black + QStringList{"OptMask"} << true << false << true << true << white << whiteTexts;
  QTest::newRow("mask blocks typing in enabled fields")
      << black + QStringList{"OptMask", "1=7"} << true << false << true << true << white << whiteTexts;
  // Once enabled by OptUsr the fields keep that state, so after a trip through mask mode they take
  // keys again, although the default is selected.
  QTest::newRow("fields stay on for good")
      << black + QStringList{"OptMask", "OptChange", "1=7"} << false << true << true << true
      << Rgb{255, 7, 255} << QStringList{"255", "7", "255"};
  // Selecting OptUsr again takes the colour as the fields hold it and does not bring back the
  // earlier black.
  QTest::newRow("own colour kept by its fields")
      << black + QStringList{"OptDfo", "2=33", "OptUsr"} << false << true << false << true
      << Rgb{255, 255, 33} << QStringList{"255", "255", "33"};
}

void ColorFieldsTest::modeAndTarget() {
  QFETCH(QStringList, steps);
  QFETCH(bool, mask);
  QFETCH(bool, frameEnabled);
  QFETCH(bool, dfo);
  QFETCH(bool, fieldsOwn);
  QFETCH(Rgb, color);
  QFETCH(QStringList, fields);
  for (const QString& step : steps) {
    // Splits "0=7" into the index of the field, 0, and the keys to type, 7.
    if (step.contains(u'=')) {
      type(ui_->outText[step.section(u'=', 0, 0).toInt()], step.section(u'=', 1));
    } else {
      auto* button = form_->findChild<OptionButton*>(step);
      // Stops at a step whose name matches no button, which would otherwise end in a null pointer.
      QVERIFY2(button, qPrintable(step));
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
  }
  QCOMPARE(ui_->OptMask->value(), mask);
  QCOMPARE(ui_->OptChange->value(), !mask);
  QVERIFY(ui_->Frame1->isEnabled());
  QCOMPARE(ui_->Frame2->isEnabled(), frameEnabled);
  QCOMPARE(ui_->OptDfo->isEnabled(), frameEnabled);
  QCOMPARE(ui_->OptUsr->isEnabled(), frameEnabled);
  QCOMPARE(ui_->OptDfo->value(), dfo);
  QCOMPARE(ui_->OptUsr->value(), !dfo);
  for (TextBox* field : ui_->outText) {
    // isEnabledTo ignores the state of Frame2 and so shows the field's own setting. isEnabled,
    // checked next, needs the frame to be on as well.
    QCOMPARE(field->isEnabledTo(ui_->Frame2), fieldsOwn);
    QCOMPARE(field->isEnabled(), fieldsOwn && frameEnabled);
  }
  QCOMPARE(outColor(), color);
  QCOMPARE(texts(ui_->outText), fields);
  // None of the steps may touch the source colour.
  QCOMPARE(inColor(), Rgb({255, 255, 255}));
}

void ColorFieldsTest::pick_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QPointF>("release");  // in canvas pixels; the canvas is 468 x 320
  // Differs from the expected result except in the row that picks the same colour, so a pick that
  // does nothing is noticed.
  QTest::addColumn<Rgb>("start");
  QTest::addColumn<Rgb>("picked");
  const Rgb pixel = {18, 52, 86};
  const Rgb earlier = {7, 8, 9};
  const Rgb white = {255, 255, 255};
  const QPointF over(3.5, 4.5);
  // The rows from here to "shift ctrl alt" differ in button and modifiers alone and expect the
  // same pixel, (3, 4): none of them changes what a click does.
  QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << over << earlier << pixel;
  QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << over << earlier << pixel;
  QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers() << over << earlier << pixel;
  QTest::newRow("shift") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << over << earlier
                         << pixel;
  QTest::newRow("ctrl") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << over << earlier
                        << pixel;
  QTest::newRow("shift ctrl alt") << Qt::RightButton
                                  << (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << over
                                  << earlier << pixel;
  // 3.99 floors to 3 and 4.01 to 4, so this is still pixel (3, 4). Rounding would read its
  // neighbour at (4, 4).
  QTest::newRow("fractions floor") << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(3.99, 4.01)
                                   << earlier << pixel;
  QTest::newRow("next pixel") << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(4.0, 4.0) << earlier
                              << Rgb{1, 2, 3};
  // Black inside the canvas is a real colour and must not be treated as a miss.
  QTest::newRow("black corner") << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(0.0, 0.0) << earlier
                                << Rgb{0, 0, 0};
  QTest::newRow("same colour as the fields")
      << Qt::LeftButton << Qt::KeyboardModifiers() << over << pixel << pixel;
  // A release outside the canvas gives white. Here -0.5 floors to -1, which is outside; cutting
  // off the fraction would give 0 and read the pixel set at (0, 4).
  QTest::newRow("just left of the canvas")
      << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(-0.5, 4.5) << earlier << white;
  // The same for the other axis: cutting -0.25 to 0 would read the black corner.
  QTest::newRow("above the canvas") << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(0.5, -0.25)
                                    << earlier << white;
  // Columns run from 0 to 467, so 468 is the first one outside.
  QTest::newRow("beyond the right edge")
      << Qt::LeftButton << Qt::KeyboardModifiers() << QPointF(468.0, 4.5) << earlier << white;
  QTest::newRow("below the bottom edge")
      << Qt::RightButton << Qt::KeyboardModifiers() << QPointF(3.5, 900.0) << earlier << white;
}

void ColorFieldsTest::pick() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QPointF, release);
  QFETCH(Rgb, start);
  QFETCH(Rgb, picked);
  // The rows for the right and bottom edges hold just for this size, so a changed canvas fails
  // here and not with a puzzling colour.
  QCOMPARE(ui_->PicDisp.size(), QSize(468, 320));
  // Neighbours differ, so that rounding instead of flooring, or truncating a negative, shows.
  SetPixel(ui_->PicDisp, 3, 4, packRgb(18, 52, 86));
  SetPixel(ui_->PicDisp, 4, 4, packRgb(1, 2, 3));
  SetPixel(ui_->PicDisp, 3, 5, packRgb(4, 5, 6));
  SetPixel(ui_->PicDisp, 0, 4, packRgb(10, 11, 12));
  SetPixel(ui_->PicDisp, 0, 0, packRgb(0, 0, 0));
  QTest::mouseClick(ui_->OptChange, Qt::LeftButton);
  QTest::mouseClick(ui_->OptUsr, Qt::LeftButton);
  // Gives the target colour a value of its own, to show at the end that picking leaves it alone.
  for (int i = 0; i < 3; ++i) ui_->outText[i]->setText(QString::number(i + 1));
  setSource(start);

  // The press must leave the source colour as it is; the pick happens on release.
  QTest::mousePress(ui_->PicDispView, button, modifiers, QPoint(3, 4));
  QCOMPARE(inColor(), start);
  // Built by hand because QTest's mouse functions take whole pixels, and the rows need fractions.
  // No button is held any more once the release arrives, hence NoButton as the state.
  QMouseEvent up(QEvent::MouseButtonRelease, release, ui_->PicDispView->mapToGlobal(release), button,
                 Qt::NoButton, modifiers);
  QApplication::sendEvent(ui_->PicDispView, &up);

  QCOMPARE(inColor(), picked);
  // The picked colour has to reach the bars and the fields too, not just the form.
  QCOMPARE(bars(), picked);
  QCOMPARE(texts(ui_->inText),
           QStringList({QString::number(picked[0]), QString::number(picked[1]), QString::number(picked[2])}));
  QCOMPARE(outColor(), Rgb({1, 2, 3}));
  QCOMPARE(texts(ui_->outText), QStringList({"1", "2", "3"}));
}

// Supplies main() with a QApplication. The moc file is included below because the class with
// Q_OBJECT is declared in a source file, and its generated code needs that declaration in view.
QTEST_MAIN(ColorFieldsTest)
#include "ColorFieldsTest.moc"
