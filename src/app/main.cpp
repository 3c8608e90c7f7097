// SPDX-License-Identifier: MIT
#include <QApplication>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Main.h"
#include "codec/FileAccess.h"

namespace {

int finish(const pelorin::CommandLine& line) {
  const QByteArray text = line.text.toLocal8Bit();
  std::fputs(text.constData(), line.action == pelorin::CommandLine::Action::Print ? stdout : stderr);
  return line.exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version need no display: they are answered before Qt opens one.
  QStringList raw;
  for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  const pelorin::CommandLine early = pelorin::parseCommandLine(raw, false);
  if (early.action != pelorin::CommandLine::Action::Continue) return finish(early);

  // A save under way when the session ends or Ctrl+C comes leaves no temporary behind.
  pelorin::codec::removeTemporariesOnSignals();
  QApplication app(argc, argv);
  // Qt has taken its own options out of argv; the rest keep bytes that are not UTF-8.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << pelorin::codec::decodePath(QByteArray(argv[i]));
  const pelorin::CommandLine line = pelorin::parseCommandLine(arguments, true);
  if (line.action != pelorin::CommandLine::Action::Run) return finish(line);
  QApplication::setApplicationName(QStringLiteral("Pelorin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pelorin.Pelorin"));
  pelorin::prepareApplication(app);
  pelorin::Main(line.file);
  return app.exec();
}
