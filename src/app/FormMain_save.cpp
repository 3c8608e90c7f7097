// SPDX-License-Identifier: MIT
// Save and save options: the window's binding of the save subsystem in src/save.
#include <QAction>
#include <QPushButton>

#include "app/FormMain.h"
#include "save/FormOpt.h"
#include "save/Module1.h"
#include "save/SaveCommand.h"

namespace pelorin {

// Ties the save button and two menu actions to the save code. Each signal hands its handler to the
// form's gate instead of calling it directly, as the load and run commands do. The button and
// SavePict end in the same ComSave_Click, which passes on PicDisp's drawn image, and both saving
// and the options dialog take their settings from Module1::saveSettings().
struct FormMain::SavePart {
  explicit SavePart(FormMain& form) : form(form) {}

  void ComSave_Click() {
    const SaveCommandResult result =
        runSaveCommand(form.CDlg, &form, form.PicDisp.Image(), Module1::saveSettings());
    // A result with asked false ends silently, even if its outcome is not ok.
    if (result.asked && !result.outcome.ok())
      form.messages().error(&form, QStringLiteral("画像を保存"), saveFailureText(result));
  }
  void SavePict_Click() { ComSave_Click(); }
  void SaveOpt_Click() { showFormOpt(Module1::saveSettings()); }

  FormMain& form;
};

void FormMain::PartDeleter::operator()(SavePart* part) const { delete part; }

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
