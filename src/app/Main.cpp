// SPDX-License-Identifier: MIT
#include "app/Main.h"

#include <QApplication>
#include <QSessionManager>

#include <QScreen>
#include <QTimer>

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

namespace {

// The whole frame on the window's screen: at its design place where it fits, else centred and, on
// a screen smaller than the window, as large as the screen.
void fitOnScreen(QWidget& form) {
  QScreen* screen = form.screen();
  if (!screen) return;
  const QRect frame = form.frameGeometry();
  const QRect placed = placeWindow(frame.size(), frame.topLeft(), screen->availableGeometry());
  if (placed == frame) return;
  const QMargins margins(form.geometry().left() - frame.left(), form.geometry().top() - frame.top(),
                         frame.right() - form.geometry().right(), frame.bottom() - form.geometry().bottom());
  form.setGeometry(placed.marginsRemoved(margins));
}

}  // namespace

void Main(const QString& file) {
  auto* form = new FormMain;
  form->useSettings(FormMain::defaultSettingsFile());
  fitOnScreen(*form);
  form->setAttribute(Qt::WA_DeleteOnClose);
  // Logging off or shutting down asks the same question as the close box.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form, [form](QSessionManager& manager) {
    if (!manager.allowsInteraction()) return;
    const bool quit = form->QueryUnload();
    manager.release();
    if (!quit) manager.cancel();
  });
  form->show();
  // The window manager's frame is known only once the window is shown: a frame that then reaches
  // off the screen is fitted again.
  QTimer::singleShot(250, form, [form] { fitOnScreen(*form); });
  form->openFromOutside(file);
}

}  // namespace pelorin
