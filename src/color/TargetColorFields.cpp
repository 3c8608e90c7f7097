// SPDX-License-Identifier: MIT
#include "color/TargetColorFields.h"

#include <QGroupBox>

#include "color/ChannelText.h"

namespace pelorin {

// Ties the mode and colour buttons and the three text fields to the colour kept in outColor_,
// which color() packs. The mode buttons switch the colour controls on or off, the default button
// writes white, and each edit of a field stores its channel or resets it to 255.
TargetColorFields::TargetColorFields(const TargetColorControls& controls, QObject* parent)
    : QObject(parent), c_(controls) {
  connect(c_.OptMask, &OptionButton::Click, this, &TargetColorFields::OptMask_Click);
  connect(c_.OptChange, &OptionButton::Click, this, &TargetColorFields::OptChange_Click);
  connect(c_.OptDfo, &OptionButton::Click, this, &TargetColorFields::OptDfo_Click);
  connect(c_.OptUsr, &OptionButton::Click, this, &TargetColorFields::OptUsr_Click);
  for (std::int16_t i = 0; i < 3; ++i) {
    connect(c_.outText[i], &TextBox::Change, this, [this, i] { outText_Change(i); });
    connect(c_.outText[i], &TextBox::GotFocus, this, [this, i] { outText_GotFocus(i); });
  }
}

void TargetColorFields::OptMask_Click() {
  c_.Frame2->setEnabled(false);
  c_.OptDfo->setEnabled(false);
  c_.OptUsr->setEnabled(false);
  // This handler leaves outColor_ alone; writing white is the work of OptDfo_Click.
  c_.OptDfo->setValue(true);
}

void TargetColorFields::OptChange_Click() {
  c_.Frame2->setEnabled(true);
  c_.OptDfo->setEnabled(true);
  c_.OptUsr->setEnabled(true);
}

void TargetColorFields::OptDfo_Click() {
  outColor_.fill(kChannelReset);
  for (std::size_t i = 0; i < 3; ++i) c_.outText[i]->setText(decimalText(outColor_[i]));
}

// Only opens the fields for typing; the colour stays as it was until a field changes.
void TargetColorFields::OptUsr_Click() {
  for (TextBox* field : c_.outText) field->setEnabled(true);
}

void TargetColorFields::outText_Change(std::int16_t index) {
  TextBox* field = c_.outText[index];
  const std::optional<std::int16_t> channel = channelFromText(field->text(), systemDecimalSeparator());
  if (channel) {
    // No bar to bring the field to the plain form: a typed 2.5 or 05 stays as it is.
    outColor_[index] = *channel;
    return;
  }
  // The channel is stored first and the text made from it, so both agree: "300" or an emptied
  // field becomes 255, which this method accepts if it runs again.
  outColor_[index] = kChannelReset;
  field->setText(decimalText(outColor_[index]));
}

void TargetColorFields::outText_GotFocus(std::int16_t index) {
  TextBox* field = c_.outText[index];
  field->setSelection(0, field->text().size());
}

}  // namespace pelorin
