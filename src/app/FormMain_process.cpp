// SPDX-License-Identifier: MIT
// Run, undo and restore: the window's binding of the run command in src/process.
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/FormMain.h"
#include "app/FormMain_p.h"
#include "messages/WindowWords.h"
#include "process/MatchCount.h"

namespace pelorin {

ProcessPart::ProcessPart(FormMainPrivate& d) : d(d), command(d.PicDisp, d.PicBG) {}

void ProcessPart::ComBack_Click() {
  command.undo();
  d.q.followMatches();
}

void ProcessPart::MBuck_Click() {
  command.restore();
  d.q.followMatches();
}

void FormMain::preparePasses() { d->process->command.prepare(); }

void ProcessPart::ComExe_Click() {
  FormMain& form = d.q;
  d.gate.beginBusy();
  d.LabelWait->setVisible(true);
  form.setCursor(Qt::WaitCursor);

  std::optional<PassKind> kind;
  if (d.OptMask->value())
    kind = PassKind::Mask;
  else if (d.OptChange->value())
    kind = PassKind::Change;
  // The colours of this moment: changes made while the pass runs wait for the next run.
  const PackedColor find = d.color->source.color();
  const PackedColor write = kind == PassKind::Change ? d.color->target.color() : 0;

  QPointer<FormMain> window(&form);
  const auto pause = [&window] {
    QCoreApplication::processEvents();
    return window && !window->unloaded();
  };
  ProgressBox* bar = d.PicBar;
  const auto progress = [bar](int row, int rows) {
    bar->ShpBar->setWidth(progressWidth(row, rows, bar->ScaleWidth()));
  };
  const int tolerance = d.tolerance;
  const RunEnd end = command.run(kind, find, tolerance, write, pause, progress);
  if (end == RunEnd::Stopped) return;  // the window is gone: touch nothing of it
  if (end == RunEnd::NoMemory) {
    const QImage& reference = d.PicBG.Image();
    d.messages->error(&form, windowWords().ComExe,
                      windowWords().runNoMemory.arg(reference.width()).arg(reference.height()));
    if (!window || window->unloaded()) return;
  }

  // The reference holds the picture the pass read: its pixels of the colour to find matched.
  if (end == RunEnd::Done && kind) form.showMatches(countMatches(d.PicBG.Image(), find, tolerance, 0));
  d.PicDisp.Refresh();
  d.LabelWait->setVisible(false);
  form.unsetCursor();
  d.gate.endBusy();  // may run waiting commands, and may see the window close: the last step here
}

}  // namespace pelorin
