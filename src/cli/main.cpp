// SPDX-License-Identifier: MIT
// pelorin-cli: the window's mask and recolour passes for many files, without a display.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define PELORIN_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define PELORIN_ISATTY(f) isatty(fileno(f))
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/CliMemory.h"
#include "cli/CliMessages.h"
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/CliTerminal.h"
#include "codec/FileAccess.h"
#include "core/BigBuffer.h"
#include "core/Version.h"
#include "load/ReadPicture.h"
#include "messages/StatusWords.h"

using namespace pelorin;
using namespace pelorin::cli;

namespace {

// The first failure to write each standard stream, as errno said it; 0 while none failed.
int stdoutError = 0;
int stderrError = 0;
bool stdoutErrorTold = false;

void print(FILE* stream, const QString& text) {
  const QByteArray bytes = TerminalCharset::fromLocale().encode(text);
  errno = 0;
  const bool written =
      std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size()) &&
      std::fflush(stream) == 0;
  int& error = stream == stdout ? stdoutError : stderrError;
  if (!written && error == 0) error = errno != 0 ? errno : EIO;
}

// The signal that asked the run to stop. Before the files run and after a second signal there is
// nothing to finish: the temporaries go and the process ends at once.
std::atomic<int> stopSignal{0};
std::atomic<bool> runningFiles{false};

extern "C" void onStopSignal(int signal) {
  int none = 0;
  if (runningFiles.load() && stopSignal.compare_exchange_strong(none, signal)) return;
  codec::removeTemporaries();
  std::_Exit(128 + signal);
}

void stopOnSignals() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
#else
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
#endif
}

// Qt's own lines (a plugin's warning, a reader's complaint) are not ours to show: every message
// the command prints is one of its own, in the user's language.
void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

bool readAllFrom(FILE* stream, QByteArray& into) {
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, stream);
    into.append(chunk, qsizetype(n));
    if (n < sizeof chunk) return !std::ferror(stream);
  }
}

// Standard output or error that could not be written turns success into exit status 1, with a
// message where standard error still takes one.
int finish(int status, Language language) {
  if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
  if (stdoutError != 0 && !stdoutErrorTold)
    print(stderr,
          QStringLiteral("pelorin-cli: ") +
              text(Msg::CannotWriteStdout, language).arg(QString::fromLocal8Bit(std::strerror(stdoutError))) +
              u'\n');
  if ((stdoutError != 0 || stderrError != 0) && status == 0) return 1;
  return status;
}

bool writeAllTo(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
    default:
      return "a signal";
  }
}

// The words for why a list could not be read, from the status words the readers use.
QString listFailure(const QString& path, Language language) {
  const QFileInfo info(path);
  codec::Status status = codec::Status::ReadFailed;
  if (!info.exists())
    status = codec::Status::NotFound;
  else if (info.isDir())
    status = codec::Status::IsFolder;
  else if (!info.isReadable())
    status = codec::Status::PermissionDenied;
  return statusText(codec::Outcome{status}, language);
}

void complain(const QString& line) { print(stderr, QStringLiteral("pelorin-cli: ") + line + u'\n'); }

// Adds the inputs of every --files-from list, in the order given, after those on the command line;
// false (after saying why) when a list cannot be read or what it adds does not go.
bool takeListedInputs(CliOptions& options) {
  const Language language = options.language;
  QStringList listed;
  for (const QString& from : options.filesFrom) {
    QByteArray list;
    bool read = false;
    if (from == u"-") {
      read = readAllFrom(stdin, list);
    } else if (QFileInfo(from).isFile()) {
      QFile file(from);
      read = file.open(QIODevice::ReadOnly);
      if (read) list = file.readAll();
    }
    if (!read) {
      complain(text(Msg::CannotReadList, language).arg(printableName(from), listFailure(from, language)));
      return false;
    }
    listed << splitFileList(list, options.nulSeparated);
  }
  if (const QString error = completeInputs(options, listed); !error.isEmpty()) {
    complain(error + text(Msg::SeeHelp, language));
    return false;
  }
  return true;
}

// The picture that the input - names, read whole before the files run; a job whose read failed
// is refused with the reason.
void readStandardInput(std::vector<FileJob>& jobs, Language language) {
  for (FileJob& job : jobs) {
    if (job.input != u"-" || job.skip || !job.refusal.isEmpty()) continue;
    QFile in;
    const codec::Outcome read = in.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                                    ? readPictureStream(in, &job.data)
                                    : codec::Outcome(codec::Status::ReadFailed);
    if (read.status == codec::Status::ReadFailed)
      job.refusal = text(Msg::CannotReadStdin, language);
    else if (!read.ok())
      job.refusal = text(Msg::CannotRead, language).arg(statusText(read, language));
  }
}

// How the allocator keeps memory across files.
void prepareAllocator(std::size_t files, qint64 budget) {
#ifdef __GLIBC__
  // Freed work buffers below 32 MB (a small picture, the writer's bands) stay with the allocator for
  // the next file instead of going back to the kernel and being faulted in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  // Files of one size in a row take the memory of the ones before instead of having the kernel map,
  // clear and tear down the same pages for every file. An eighth of the budget at most: blocks of
  // another size wait there until they are pushed out.
  if (files > 1) keepFreedBigBlocks(std::size_t(std::min<qint64>(budget / 8, qint64(1) << 30)));
}

// What the run tells as the files finish: each file's errors, warnings, output on standard output
// and stats line, the progress line on a terminal, and how the run ended.
class Report {
 public:
  Report(const CliOptions& options, std::size_t files)
      : options_(options),
        progress_(!options.quiet && files > 1 && PELORIN_ISATTY(stderr)),
        statsStream_(options.toStdout() ? stderr : stdout) {
    clock_.start();
  }

  void file(const FileOutcome& outcome) {
    const QString name = printableName(outcome.input);
    clearLine();
    if (!outcome.ok()) {
      complain(name + QStringLiteral(": ") + outcome.error);
      return;
    }
    if (!options_.quiet)
      for (const QString& warning : outcome.warnings) complain(name + QStringLiteral(": ") + warning);
    if (outcome.skipped) return;
    if (options_.toStdout() && !writeAllTo(1, outcome.encoded)) {
      if (stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
      complain(say(Msg::CannotWriteStdout).arg(QString::fromLocal8Bit(std::strerror(stdoutError))));
      stdoutErrorTold = true;
      ++stdoutFailures_;
      return;
    }
    if (options_.stats && options_.labels.command != LabelCommand::None)
      print(statsStream_, labelStatsLines(outcome, options_));
    else if (options_.stats)
      print(statsStream_, QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                              .arg(name, printableName(outcome.output))
                              .arg(outcome.width)
                              .arg(outcome.height)
                              .arg(outcome.matched));
  }

  void progress(int done, int total) {
    if (!progress_) return;
    print(stderr, QStringLiteral("\r\033[K") +
                      say(Msg::Progress).arg(done).arg(total).arg(clock_.elapsed() / 1000.0, 0, 'f', 1));
    lineShown_ = true;
  }

  // The exit status; a stopped run ends the process here.
  int end(const RunReport& report) {
    clearLine();
    const int failed = report.failed + stdoutFailures_;
    if (report.stoppedBy != 0) {
      complain(say(Msg::Stopped)
                   .arg(QString::fromLatin1(signalName(report.stoppedBy)))
                   .arg(report.done)
                   .arg(failed)
                   .arg(report.notDone));
      // The abandoned files still run: the process ends without waiting for them.
      std::_Exit(128 + report.stoppedBy);
    }
    if (progress_)
      print(stderr,
            say(Msg::Summary).arg(report.done).arg(failed).arg(clock_.elapsed() / 1000.0, 0, 'f', 1) + u'\n');
    return failed > 0 ? 1 : 0;
  }

 private:
  QString say(Msg id) const { return text(id, options_.language); }
  void clearLine() {
    if (lineShown_) print(stderr, QStringLiteral("\r\033[K"));
    lineShown_ = false;
  }

  const CliOptions& options_;
  const bool progress_;
  FILE* const statsStream_;
  QElapsedTimer clock_;
  bool lineShown_ = false;
  int stdoutFailures_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  stopOnSignals();
  qInstallMessageHandler(dropQtMessage);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pelorin-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
  const Language language = languageFromEnvironment();
  useTerminalCharset(&TerminalCharset::fromLocale());

  // The words as given, bytes that are not UTF-8 kept (see decodeLocalName) so that names print true.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << decodeLocalName(QByteArray(argv[i]));

  ParseResult parsed = parseArguments(arguments, language);
  switch (parsed.action) {
    case ParseResult::Action::Help:
      print(stdout, helpText(language));
      return finish(0, language);
    case ParseResult::Action::Version:
      print(stdout, QStringLiteral("pelorin-cli " PELORIN_VERSION "\n"));
      return finish(0, language);
    case ParseResult::Action::Error:
      complain(parsed.error + text(Msg::SeeHelp, language));
      return finish(2, language);
    case ParseResult::Action::Run:
      break;
  }

  CliOptions& options = parsed.options;
  if (!options.filesFrom.isEmpty() && !takeListedInputs(options)) return 2;
  if (options.labels.command != LabelCommand::None)
    if (const QString error = completeClasses(options.labels, language); !error.isEmpty()) {
      complain(error);
      return 2;
    }
  OutputPlan plan = options.labels.command == LabelCommand::Split ? planSplit(options) : planOutputs(options);
  if (!plan.errors.isEmpty()) {
    for (const QString& error : plan.errors) complain(error);
    return 2;
  }
  std::vector<FileJob>& jobs = plan.jobs;
  readStandardInput(jobs, language);

  Report report(options, jobs.size());
  const qint64 budget = memoryBudget();
  prepareAllocator(jobs.size(), budget);
  runningFiles = true;
  const RunReport run = runJobs(
      jobs, options, budget, [&report](const FileOutcome& outcome) { report.file(outcome); },
      [&report](int done, int total) { report.progress(done, total); }, &stopSignal);
  return finish(report.end(run), language);
}
