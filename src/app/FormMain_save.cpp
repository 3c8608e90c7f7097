// SPDX-License-Identifier: MIT
// Save and save options: the window's binding of the save subsystem in src/save.
#include <QFileInfo>

#include "app/FormMain.h"
#include "app/FormMain_p.h"
#include "app/WindowJob.h"
#include "messages/WindowWords.h"
#include "save/FormOpt.h"
#include "save/Module1.h"
#include "save/PictureWriter.h"
#include "save/SaveCommand.h"

namespace pelorin {

void SavePart::SaveOpt_Click() { showFormOpt(Module1::saveSettings()); }

void SavePart::ComSave_Click() {
  FormMain& form = d.q;
  const SaveSettings settings = Module1::saveSettings();
  SaveCommandResult result;
  result.path = askSavePath(d.CDlg, &form, settings);
  if (result.path.isEmpty()) return;  // Cancel stays silent
  result.asked = true;
  result.existed = QFileInfo(result.path).isFile();
  // Written on the pool from the picture as it is now; a stop leaves the file that was there.
  auto job = std::make_shared<SaveJob>();
  const QImage picture = d.PicDisp.Image();
  const QString path = result.path;
  d.startJob(
      job, windowWords().saving,
      [job, picture, settings, path] {
        job->outcome = savePictureFile(picture, settings, path, SaveMode::Replace, &job->stop, &job->done);
        job->finished.store(true, std::memory_order_release);
      },
      [this, job, result, picture]() mutable {
        FormMain& form = d.q;
        result.outcome = job->outcome;
        if (result.outcome.ok()) {
          form.markSaved(result.path, picture);
          form.addRecentFile(result.path);
        } else
          d.messages->error(&form, windowWords().saveTitle, saveFailureText(result));
      });
}

}  // namespace pelorin
