// SPDX-License-Identifier: MIT
// Run, undo and restore: the window's binding of the run command in src/process.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/FormMain.h"
#include "process/MatchCount.h"
#include "process/RunCommand.h"

namespace pelorin {

struct FormMain::ProcessPart {
  explicit ProcessPart(FormMain& form) : form(form), command(form.PicDisp, form.PicBG) {}

  void ComExe_Click();
  // The count was of the run's result, which the display no longer shows: counted afresh.
  void ComBack_Click() {
    command.undo();
    form.followMatches();
  }
  void MBuck_Click() {
    command.restore();
    form.followMatches();
  }

  FormMain& form;
  RunCommand command;
};

void FormMain::PartDeleter::operator()(ProcessPart* part) const { delete part; }

void FormMain::createProcessPart() {
  process_.reset(new ProcessPart(*this));
  ProcessPart* part = process_.get();
  connect(ComExe, &QPushButton::clicked, this,
          [this, part] { gate.submit([part] { part->ComExe_Click(); }); });
  connect(ComBack, &QPushButton::clicked, this,
          [this, part] { gate.submit([part] { part->ComBack_Click(); }); });
  connect(MBuck, &QAction::triggered, this, [this, part] { gate.submit([part] { part->MBuck_Click(); }); });
}

void FormMain::preparePasses() { process_->command.prepare(); }

void FormMain::ProcessPart::ComExe_Click() {
  form.gate.beginBusy();
  form.LabelWait->setVisible(true);
  form.setCursor(Qt::WaitCursor);

  std::optional<PassKind> kind;
  if (form.OptMask->value())
    kind = PassKind::Mask;
  else if (form.OptChange->value())
    kind = PassKind::Change;
  // The colours of this moment: changes made while the pass runs wait for the next run.
  const PackedColor find = packRgb(form.inColor[0], form.inColor[1], form.inColor[2]);
  const PackedColor write =
      kind == PassKind::Change ? packRgb(form.outColor[0], form.outColor[1], form.outColor[2]) : 0;

  QPointer<FormMain> window(&form);
  const auto pause = [&window] {
    QCoreApplication::processEvents();
    return window && !window->unloaded();
  };
  ProgressBox* bar = form.PicBar;
  const auto progress = [bar](int row, int rows) {
    bar->ShpBar->setWidth(progressWidth(row, rows, bar->ScaleWidth()));
  };
  const int tolerance = form.tolerance;
  const RunEnd end = command.run(kind, find, tolerance, write, pause, progress);
  if (end == RunEnd::Stopped) return;  // the window is gone: touch nothing of it
  if (end == RunEnd::NoMemory) {
    const QImage& reference = form.PicBG.Image();
    form.messages().error(&form, QStringLiteral("実行"),
                          QStringLiteral("メモリが足りないため、%1 x %2 の画像を処理できませんでした。")
                              .arg(reference.width())
                              .arg(reference.height()));
    if (!window || window->unloaded()) return;
  }

  // The reference holds the picture the pass read: its pixels of the colour to find matched.
  if (end == RunEnd::Done && kind) form.showMatches(countMatches(form.PicBG.Image(), find, tolerance, 0));
  form.PicDisp.Refresh();
  form.LabelWait->setVisible(false);
  form.unsetCursor();
  form.gate.endBusy();  // may run waiting commands, and may see the window close: the last step here
}

}  // namespace pelorin
