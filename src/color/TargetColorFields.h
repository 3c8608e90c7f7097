// SPDX-License-Identifier: MIT
#pragma once
// The mode (make mask or change colour) and the colour that the recolour pass writes: the default
// white or three values that the user types. While the mask is chosen the colour frame is disabled
// and the default is selected; once the user's own colour has been chosen its fields stay enabled.
// A refused text puts the channel and its field back to 255 at once, without a message; an accepted
// one stays on screen as typed.

#include <QObject>
#include <array>
#include <cstdint>

#include "color/ChannelText.h"
#include "core/PackedColor.h"
#include "platform/Controls.h"

class QGroupBox;

namespace pelorin {

struct TargetColorControls {
  OptionButton* OptMask = nullptr;
  OptionButton* OptChange = nullptr;
  QGroupBox* Frame2 = nullptr;
  OptionButton* OptDfo = nullptr;
  OptionButton* OptUsr = nullptr;
  std::array<TextBox*, 3> outText{};
};

class TargetColorFields : public QObject {
  Q_OBJECT
 public:
  // The controls must outlive this object. The colour starts white, as the fields show.
  explicit TargetColorFields(const TargetColorControls& controls, QObject* parent = nullptr);

  // The colour the recolour pass writes, as the fields hold it now.
  PackedColor color() const { return packRgb(outColor_[0], outColor_[1], outColor_[2]); }

  void OptMask_Click();
  void OptChange_Click();
  void OptDfo_Click();
  void OptUsr_Click();
  void outText_Change(std::int16_t index);
  void outText_GotFocus(std::int16_t index);

 private:
  TargetColorControls c_;
  std::array<std::int16_t, 3> outColor_{kChannelReset, kChannelReset, kChannelReset};
};

}  // namespace pelorin
