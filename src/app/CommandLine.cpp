// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "core/Version.h"
#include "messages/WindowWords.h"

namespace pelorin {

namespace {

QString helpText() { return windowWords().help; }

CommandLine print(const QString& text) { return {CommandLine::Action::Print, {}, text, 0}; }
CommandLine fail(const QString& text) {
  return {CommandLine::Action::Fail, {}, QStringLiteral("pelorin: ") + text + windowWords().seeHelp, 2};
}

}  // namespace

// How many arguments one of Qt's own options takes (0 or 1), or -1 for an option that is not Qt's.
// Qt's widgets and its X11 platform read these; "-style=fusion" carries its value inside.
int qtOptionValues(const QString& arg) {
  static const QStringList withValue = {
      QStringLiteral("-platform"),
      QStringLiteral("-platformpluginpath"),
      QStringLiteral("-platformtheme"),
      QStringLiteral("-plugin"),
      QStringLiteral("-qmljsdebugger"),
      QStringLiteral("-qwindowgeometry"),
      QStringLiteral("-qwindowtitle"),
      QStringLiteral("-qwindowicon"),
      QStringLiteral("-session"),
      QStringLiteral("-style"),
      QStringLiteral("-stylesheet"),
      QStringLiteral("-display"),
      QStringLiteral("-geometry"),
      QStringLiteral("-title"),
      QStringLiteral("-name"),
      QStringLiteral("-fn"),
      QStringLiteral("-font"),
      QStringLiteral("-bg"),
      QStringLiteral("-background"),
      QStringLiteral("-fg"),
      QStringLiteral("-foreground"),
      QStringLiteral("-btn"),
      QStringLiteral("-button"),
      QStringLiteral("-visual"),
      QStringLiteral("-ncols"),
      QStringLiteral("-cmap"),
      QStringLiteral("-im"),
      QStringLiteral("-inputstyle"),
  };
  static const QStringList flags = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                    QStringLiteral("-nograb"),  QStringLiteral("-dograb"),
                                    QStringLiteral("-sync"),    QStringLiteral("-testability")};
  const QString name = arg.section(u'=', 0, 0);
  if (withValue.contains(name)) return name.size() == arg.size() ? 1 : 0;
  if (flags.contains(arg)) return 0;
  return -1;
}

CommandLine parseCommandLine(const QStringList& args, bool qtOptionsRemoved) {
  QStringList files;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (optionsEnded || arg == u"-" || !arg.startsWith(u'-')) {
      files << arg;
      continue;
    }
    if (arg == u"--") {
      optionsEnded = true;
      continue;
    }
    if (arg == u"--help" || arg == u"-h") return print(helpText());
    if (arg == u"--version" || arg == u"-v")
      return print(QStringLiteral("pelorin %1\n").arg(QLatin1String(kVersion)));
    // Before Qt has taken its own options out, they and their values are left for it.
    const int values = qtOptionsRemoved ? -1 : qtOptionValues(arg);
    if (values < 0) return fail(windowWords().unknownOption.arg(arg));
    i += values;
  }
  // Decided before Qt opens a display, so that a wrong line never needs one.
  if (files.size() > 1) return fail(windowWords().oneFileOnly);
  if (!qtOptionsRemoved) return {CommandLine::Action::Continue, {}, {}, 0};
  CommandLine run;
  if (!files.isEmpty()) run.file = files.constFirst();
  return run;
}

}  // namespace pelorin
