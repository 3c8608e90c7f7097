#include "app/Main.h"

#include <QApplication>
#include <QSessionManager>

#include "app/FormMain.h"
#include "platform/Fonts.h"

namespace pelorin {

void prepareApplication(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  installJapaneseTranslation(app);
  registerFontSubstitutes();
}

void Main() {
  auto* form = new FormMain;
  form->setAttribute(Qt::WA_DeleteOnClose);
  // Logging off or shutting down asks the same question as the close box.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form, [form](QSessionManager& manager) {
    if (!manager.allowsInteraction()) return;
    const bool quit = form->QueryUnload();
    manager.release();
    if (!quit) manager.cancel();
  });
  form->show();
}

}  // namespace pelorin
