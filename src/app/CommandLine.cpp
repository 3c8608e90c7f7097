// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "core/Version.h"

namespace pelorin {

namespace {

// Turns the argument list into a single CommandLine decision and writes nothing itself: help,
// version and error texts go back to the caller with their exit code. Arguments are judged from
// left to right and the first option that decides ends the reading, so the files gathered in the
// loop are counted only if none did.
QString helpText() {
  return QStringLiteral(
      "使い方: pelorin [ファイル]\n"
      "画像を一色でマスクにしたり、色を置き換えたりするウィンドウを開きます。\n"
      "ファイルを指定すると、ウィンドウにドロップしたときと同じように開きます。\n"
      "\n"
      "  -h, --help     この説明を表示して終了します\n"
      "  -v, --version  バージョンを表示して終了します\n");
}

CommandLine print(const QString& text) { return {CommandLine::Action::Print, {}, text, 0}; }
CommandLine fail(const QString& text) {
  return {CommandLine::Action::Fail,
          {},
          QStringLiteral("pelorin: ") + text + QStringLiteral("\n「pelorin --help」で使い方を表示します。\n"),
          2};
}

}  // namespace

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
    // Before Qt has taken its own options, a single-dash one may be Qt's.
    if (qtOptionsRemoved || arg.startsWith(u"--"))
      return fail(QStringLiteral("不明なオプション「%1」です。").arg(arg));
  }
  // The early call stops before the file count, because the value of a Qt option still looks like
  // a file: "-style fusion a.png" would count as two.
  if (!qtOptionsRemoved) return {CommandLine::Action::Continue, {}, {}, 0};
  if (files.size() > 1) return fail(QStringLiteral("開けるファイルは一つだけです。"));
  CommandLine run;
  if (!files.isEmpty()) run.file = files.constFirst();
  return run;
}

}  // namespace pelorin
