// SPDX-License-Identifier: MIT
#include "app/FormMain.h"

#include "color/ColorPick.h"
#include "color/SourceColorFields.h"
#include "color/TargetColorFields.h"

namespace pelorin {

struct FormMain::ColorPart {
  explicit ColorPart(FormMain& form)
      : source(form.inText, form.HSc, form.inColor),
        target({form.OptMask, form.OptChange, form.Frame2, form.OptDfo, form.OptUsr, form.outText},
               form.outColor),
        pick(form.PicDispView, form.PicDisp, form.inText) {}

  SourceColorFields source;
  TargetColorFields target;
  ColorPick pick;
};

void FormMain::PartDeleter::operator()(ColorPart* part) const { delete part; }

void FormMain::createColorPart() {
  color_.reset(new ColorPart(*this));
  // The window's load: both colours start white; the fields and bars already show 255.
  for (std::size_t i = 0; i < 3; ++i) {
    inColor[i] = 255;
    outColor[i] = 255;
  }
}

}  // namespace pelorin
