// SPDX-License-Identifier: MIT
// Save and save options: the window's binding of the save subsystem in src/save.
#include <QAction>
#include <QFileInfo>
#include <QPushButton>

#include "app/FormMain.h"
#include "app/WindowJob.h"
#include "save/FormOpt.h"
#include "save/Module1.h"
#include "save/PictureWriter.h"
#include "save/SaveCommand.h"

namespace pelorin {

struct FormMain::SavePart {
  explicit SavePart(FormMain& form) : form(form) {}

  void ComSave_Click();
  void SavePict_Click() { ComSave_Click(); }
  void SaveOpt_Click() { showFormOpt(Module1::saveSettings()); }

  FormMain& form;
};

void FormMain::PartDeleter::operator()(SavePart* part) const { delete part; }

void FormMain::SavePart::ComSave_Click() {
  const SaveSettings settings = Module1::saveSettings();
  SaveCommandResult result;
  result.path = askSavePath(form.CDlg, &form, settings);
  if (result.path.isEmpty()) return;  // Cancel stays silent
  result.asked = true;
  result.existed = QFileInfo(result.path).isFile();
  // Written on the pool from the picture as it is now; a stop leaves the file that was there.
  auto job = std::make_shared<SaveJob>();
  const QImage picture = form.PicDisp.Image();
  const QString path = result.path;
  form.startJob(
      job, QStringLiteral("保存中"),
      [job, picture, settings, path] {
        job->outcome = savePictureFile(picture, settings, path, SaveMode::Replace, &job->stop, &job->done);
        job->finished.store(true, std::memory_order_release);
      },
      [this, job, result, picture]() mutable {
        result.outcome = job->outcome;
        if (result.outcome.ok()) {
          form.markSaved(result.path, picture);
          form.addRecentFile(result.path);
        } else
          form.messages().error(&form, QStringLiteral("画像を保存"), saveFailureText(result));
      });
}

void FormMain::createSavePart() {
  save_.reset(new SavePart(*this));
  SavePart* part = save_.get();
  connect(ComSave, &QPushButton::clicked, this,
          [this, part] { gate.submit([part] { part->ComSave_Click(); }); });
  connect(SavePict, &QAction::triggered, this,
          [this, part] { gate.submit([part] { part->SavePict_Click(); }); });
  connect(SaveOpt, &QAction::triggered, this,
          [this, part] { gate.submit([part] { part->SaveOpt_Click(); }); });
}

}  // namespace pelorin
