// SPDX-License-Identifier: MIT
#include "platform/Controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace pelorin {

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    if (on) emit Click();
  });
}

TextBox::TextBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { emit Change(); });
}

void TextBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A click that brings the focus would otherwise move the caret and drop the selection that
  // GotFocus makes.
  selectOnPress_ = event->reason() == Qt::MouseFocusReason;
  emit GotFocus();
}

void TextBox::mousePressEvent(QMouseEvent* event) {
  if (selectOnPress_) {
    selectOnPress_ = false;
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

HScrollBar::HScrollBar(int min, int max, int value, QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(min, max);
  setSingleStep(1);
  setPageStep(1);
  setValue(value);
  setTracking(false);
  connect(this, &QAbstractSlider::valueChanged, this, [this] { emit Change(); });
}

void HScrollBar::keyPressEvent(QKeyEvent* event) {
  // Qt's scroll bars invert their controls for the wheel, which turns the arrow keys around too:
  // left and up lower the value, right and down raise it, as on every desktop.
  SliderAction action = SliderNoAction;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_PageUp:
      action = SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  triggerAction(action);
  event->accept();
}

}  // namespace pelorin
