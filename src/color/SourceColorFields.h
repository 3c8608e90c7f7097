// SPDX-License-Identifier: MIT
#pragma once
// The colour to find: three text fields with a scroll bar under each. The field is the one way
// into the colour: a bar only writes its value into its field, and the field's Change validates
// the text, stores the channel and moves its bar. A refused text puts the channel, field and bar
// back to 255 at once, without a message.

#include <QObject>
#include <array>
#include <cstdint>

#include "color/ChannelText.h"
#include "core/PackedColor.h"
#include "platform/Controls.h"

namespace pelorin {

class SourceColorFields : public QObject {
  Q_OBJECT
 public:
  // The controls must outlive this object. The colour starts white, as the fields and bars show.
  SourceColorFields(std::array<TextBox*, 3> inText, std::array<HScrollBar*, 3> HSc,
                    QObject* parent = nullptr);

  // The colour to find as the fields hold it now.
  PackedColor color() const { return packRgb(inColor_[0], inColor_[1], inColor_[2]); }

  void inText_Change(std::int16_t index);
  void inText_GotFocus(std::int16_t index);
  void HSc_Change(std::int16_t index);
  void ResetInColor(std::int16_t index);

 private:
  std::array<TextBox*, 3> inText_;
  std::array<HScrollBar*, 3> HSc_;
  std::array<std::int16_t, 3> inColor_{kChannelReset, kChannelReset, kChannelReset};
};

}  // namespace pelorin
