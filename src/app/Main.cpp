// SPDX-License-Identifier: MIT
#include "app/Main.h"

#include <QApplication>
#include <QSessionManager>

#include <QScreen>

#include "app/FormMain.h"
#include "app/WindowPlacement.h"
#include "platform/FocusStyle.h"
#include "platform/Fonts.h"

namespace pelorin {

void prepareApplication(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  installJapaneseTranslation(app);
  registerFontSubstitutes();
  installFocusStyle();
}

void Main(const QString& file) {
  auto* form = new FormMain;
  // The design place holds where the whole window fits on its screen; elsewhere it is centred.
  if (QScreen* screen = form->screen()) {
    const QPoint place = placeWindow(form->frameGeometry().size(), form->frameGeometry().topLeft(),
                                     screen->availableGeometry());
    if (place != form->frameGeometry().topLeft()) form->move(place);
  }
  form->setAttribute(Qt::WA_DeleteOnClose);
  // Logging off or shutting down asks the same question as the close box.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form, [form](QSessionManager& manager) {
    if (!manager.allowsInteraction()) return;
    const bool quit = form->QueryUnload();
    manager.release();
    if (!quit) manager.cancel();
  });
  form->show();
  form->openFromOutside(file);
}

}  // namespace pelorin
