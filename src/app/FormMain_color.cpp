// SPDX-License-Identifier: MIT
#include <QAction>
#include <QInputDialog>

#include "app/FormMain.h"
#include "app/FormMain_p.h"
#include "messages/WindowWords.h"

namespace pelorin {

// Ties the colour fields and the pick to the window's controls, which must already exist, and asks
// for the tolerance in a modal dialog.
ColorPart::ColorPart(FormMainPrivate& d)
    : source(d.inText, d.HSc),
      target({d.OptMask, d.OptChange, d.Frame2, d.OptDfo, d.OptUsr, d.outText}),
      pick(d.PicDispView, d.PicDisp, d.inText) {}

void FormMain::askTolerance() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ToleranceDialog"));
  dialog.setWindowTitle(windowWords().toleranceTitle);
  dialog.setLabelText(windowWords().toleranceQuestion);
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setIntRange(0, 255);
  dialog.setIntValue(d->tolerance);
  // exec() runs events, so the window may have been unloaded by the time it returns.
  if (dialog.exec() == QDialog::Accepted && !unloaded()) setTolerance(dialog.intValue());
}

}  // namespace pelorin
