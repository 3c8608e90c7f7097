// SPDX-License-Identifier: MIT
#include "color/SourceColorFields.h"

#include "color/ChannelText.h"

namespace pelorin {

SourceColorFields::SourceColorFields(std::array<TextBox*, 3> inText, std::array<HScrollBar*, 3> HSc,
                                     QObject* parent)
    : QObject(parent), inText_(inText), HSc_(HSc) {
  for (std::int16_t i = 0; i < 3; ++i) {
    connect(inText_[i], &TextBox::Change, this, [this, i] { inText_Change(i); });
    connect(inText_[i], &TextBox::GotFocus, this, [this, i] { inText_GotFocus(i); });
    connect(HSc_[i], &HScrollBar::Change, this, [this, i] { HSc_Change(i); });
  }
}

void SourceColorFields::inText_Change(std::int16_t index) {
  const std::optional<std::int16_t> channel =
      channelFromText(inText_[index]->text(), systemDecimalSeparator());
  if (!channel) {
    ResetInColor(index);
    return;
  }
  inColor_[index] = *channel;
  // A bar that moves writes the plain form back into the field; one that stands still keeps the
  // text as typed, so that typing 2, '.', 5 is not cut short after the 2.
  HSc_[index]->setValue(*channel);
}

void SourceColorFields::inText_GotFocus(std::int16_t index) {
  TextBox* field = inText_[index];
  field->setSelection(0, field->text().size());
}

void SourceColorFields::HSc_Change(std::int16_t index) {
  inText_[index]->setText(decimalText(std::int16_t(HSc_[index]->value())));
}

void SourceColorFields::ResetInColor(std::int16_t index) {
  inColor_[index] = kChannelReset;
  inText_[index]->setText(decimalText(inColor_[index]));
  HSc_[index]->setValue(inColor_[index]);
}

}  // namespace pelorin
