// SPDX-License-Identifier: MIT
#pragma once
// The colour to find: three text fields with a scroll bar under each. The field is the one way
// into the colour: a bar only writes its value into its field, and the field's Change validates
// the text, stores the channel and moves its bar. A refused text puts the channel, field and bar
// back to 255 at once, without a message.

#include <QObject>
#include <array>
#include <cstdint>

#include "platform/Controls.h"

namespace pelorin {

class SourceColorFields : public QObject {
  Q_OBJECT
 public:
  // inColor is the window's colour to find; it must outlive this object, as must the controls.
  SourceColorFields(std::array<TextBox*, 3> inText, std::array<HScrollBar*, 3> HSc,
                    std::array<std::int16_t, 3>& inColor, QObject* parent = nullptr);

  void inText_Change(std::int16_t index);
  void inText_GotFocus(std::int16_t index);
  void HSc_Change(std::int16_t index);
  void ResetInColor(std::int16_t index);

 private:
  std::array<TextBox*, 3> inText_;
  std::array<HScrollBar*, 3> HSc_;
  std::array<std::int16_t, 3>& inColor_;
};

}  // namespace pelorin
