// SPDX-License-Identifier: MIT
#pragma once
// Small wrappers that give Qt's controls the event semantics the window's handlers rely on.

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

namespace pelorin {

// An option button whose Click runs both when the user selects it and when the program selects it
// (setValue(true) while it was not selected). Selecting an already selected button raises nothing.
class OptionButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit OptionButton(const QString& caption, QWidget* parent = nullptr);
  bool value() const { return isChecked(); }
  void setValue(bool on) { setChecked(on); }

 signals:
  void Click();
};

// A single-line text box: Change runs on every change of the text, typed or written by the program;
// GotFocus runs whenever it receives the focus.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextBox(const QString& text, QWidget* parent = nullptr);

 signals:
  void Change();
  void GotFocus();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool selectOnPress_ = false;
};

// A horizontal scroll bar that reports a drag once, on release; Change runs on every change of the
// value, moved by the user or set by the program.
class HScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  HScrollBar(int min, int max, int value, QWidget* parent = nullptr);

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pelorin
