#include <QApplication>

#include "app/Main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pelorin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pelorin.Pelorin"));
  pelorin::prepareApplication(app);
  pelorin::Main();
  return app.exec();
}
