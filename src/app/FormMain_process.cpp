// Run, undo and restore: the window's binding of the passes in src/process.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "app/FormMain.h"
#include "process/PassRun.h"
#include "process/Passes.h"

namespace pelorin {

namespace {

// How much pass work runs between two looks at the event loop.
constexpr std::chrono::milliseconds kYieldInterval{16};

}  // namespace

struct FormMain::ProcessPart {
  explicit ProcessPart(FormMain& form) : form(form) {}

  void ComExe_Click();
  // The pass procedures; false when the window went away during the pass.
  bool MakeMask();
  bool ChangeColor();
  void ComBack_Click();
  void MBuck_Click();

  bool runOnDisplay(PassKind kind, PackedColor find, PackedColor write);

  FormMain& form;
  // The reference's buffer from before this run: the display of the run before last, free to take
  // the new result when nothing else holds it.
  QImage spare;
  // Until the first run the reference holds nothing of the display, and undo has nothing to bring back.
  bool referenceTaken = false;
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

void FormMain::ProcessPart::ComExe_Click() {
  form.gate.beginBusy();
  form.LabelWait->setVisible(true);
  form.setCursor(Qt::WaitCursor);

  // The reference takes the display's size and pixels, shared rather than copied: the pass puts its
  // result into a buffer of its own.
  spare = form.PicBG.Image();
  form.PicBG.setImage(form.PicDisp.Image());
  referenceTaken = true;

  bool present = true;
  if (form.OptMask->value()) {
    present = MakeMask();
  } else if (form.OptChange->value()) {
    present = ChangeColor();
  } else {
    spare = QImage();
  }
  if (!present) return;  // the window is gone: touch nothing of it

  form.PicDisp.Refresh();
  form.LabelWait->setVisible(false);
  form.unsetCursor();
  form.gate.endBusy();  // may run waiting commands, and may see the window close: the last step here
}

bool FormMain::ProcessPart::MakeMask() {
  return runOnDisplay(PassKind::Mask, packRgb(form.inColor[0], form.inColor[1], form.inColor[2]), 0);
}

bool FormMain::ProcessPart::ChangeColor() {
  return runOnDisplay(PassKind::Change, packRgb(form.inColor[0], form.inColor[1], form.inColor[2]),
                      packRgb(form.outColor[0], form.outColor[1], form.outColor[2]));
}

// Reads the reference and puts the result into the display in one step at the end, so that what
// the screen shows during the pass is the picture as it was. The colours are those of this moment.
bool FormMain::ProcessPart::runOnDisplay(PassKind kind, PackedColor find, PackedColor write) {
  QPointer<FormMain> window(&form);
  const QImage reference = form.PicBG.Image();
  QImage result;
  if (spare.isDetached() && spare.size() == reference.size() && spare.format() == QImage::Format_RGB32)
    result = spare;
  spare = QImage();
  PassRun run(kind, reference, result, find, write);
  if (!reference.isNull() && result.isNull()) {
    form.messages().error(&form, QStringLiteral("実行"),
                          QStringLiteral("メモリが足りないため、%1 x %2 の画像を処理できませんでした。")
                              .arg(reference.width())
                              .arg(reference.height()));
    return window && !window->unloaded();
  }

  ProgressBox* bar = form.PicBar;
  const auto pause = [&window] {
    QCoreApplication::processEvents();
    return window && !window->unloaded();
  };
  const auto progress = [bar, rows = run.rows()](int row) {
    const float scaleWidth = float(bar->ScaleWidth());
    bar->ShpBar->setWidth(rows > 0 ? double(float(row) / float(rows) * scaleWidth) : double(scaleWidth));
  };
  if (!runPassWithPauses(run, kYieldInterval, pause, progress)) return false;
  if (run.rows() > 0) form.PicDisp.setImage(result);
  return true;
}

void FormMain::ProcessPart::ComBack_Click() {
  if (referenceTaken) BitBlt(form.PicDisp, 0, 0, form.PicBG.Width(), form.PicBG.Height(), form.PicBG, 0, 0);
  form.PicDisp.Refresh();
}

void FormMain::ProcessPart::MBuck_Click() { form.PicDisp.setPicture(form.PicBG.Picture()); }

}  // namespace pelorin
