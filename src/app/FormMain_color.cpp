// SPDX-License-Identifier: MIT
#include "app/FormMain.h"

#include <QAction>
#include <QInputDialog>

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
  connect(SetTolerance, &QAction::triggered, this, [this] { gate.submit([this] { askTolerance(); }); });
  // The window's load: both colours start white; the fields and bars already show 255.
  for (std::size_t i = 0; i < 3; ++i) {
    inColor[i] = 255;
    outColor[i] = 255;
  }
}

void FormMain::askTolerance() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ToleranceDialog"));
  dialog.setWindowTitle(QStringLiteral("許容差の設定"));
  dialog.setLabelText(
      QStringLiteral("R、G、B のそれぞれがこの値まで違う色も一致とします。\n0 では同じ色だけが一致します。"));
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setIntRange(0, 255);
  dialog.setIntValue(tolerance);
  if (dialog.exec() == QDialog::Accepted && !unloaded()) setTolerance(dialog.intValue());
}

}  // namespace pelorin
