// pelorin-cli: the window's mask and recolour passes for many files, without a display.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define PELORIN_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define PELORIN_ISATTY(f) isatty(fileno(f))
#endif

#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "core/Version.h"

using namespace pelorin::cli;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pelorin-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);

  const ParseResult parsed = parseArguments(QCoreApplication::arguments().mid(1));
  switch (parsed.action) {
    case ParseResult::Action::Help:
      out << helpText();
      return 0;
    case ParseResult::Action::Version:
      out << "pelorin-cli " << PELORIN_VERSION << '\n';
      return 0;
    case ParseResult::Action::Error:
      err << "pelorin-cli: " << parsed.error << QStringLiteral(" (pelorin-cli --help を参照)\n");
      return 2;
    case ParseResult::Action::Run:
      break;
  }

  const CliOptions& options = parsed.options;
  const std::vector<FileJob> jobs = planOutputs(options);
  const bool progress = !options.quiet && jobs.size() > 1 && PELORIN_ISATTY(stderr);
  QElapsedTimer clock;
  clock.start();
  bool lineShown = false;
  auto clearLine = [&] {
    if (lineShown) err << "\r\033[K";
    lineShown = false;
  };

  const RunReport report = runJobs(
      jobs, options,
      [&](const FileOutcome& outcome) {
        const QString& message = outcome.ok() ? outcome.warning : outcome.error;
        if (message.isEmpty()) return;
        clearLine();
        err << "pelorin-cli: " << outcome.input << ": " << message << '\n';
        err.flush();
      },
      [&](int done, int total) {
        if (!progress) return;
        err << "\r\033[K"
            << QStringLiteral("%1 / %2 ファイル  %3 秒")
                   .arg(done)
                   .arg(total)
                   .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
        err.flush();
        lineShown = true;
      });
  clearLine();
  if (progress)
    err << QStringLiteral("%1 ファイルを処理しました (失敗 %2)  %3 秒\n")
               .arg(report.done)
               .arg(report.failed)
               .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
  return report.failed > 0 ? 1 : 0;
}
