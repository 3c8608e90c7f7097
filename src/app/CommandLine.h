// SPDX-License-Identifier: MIT
#pragma once
// The window program's command line: `pelorin [FILE]`, `--help`, `--version`.
#include <QString>
#include <QStringList>

namespace pelorin {

struct CommandLine {
  enum class Action {
    Run,       // open the window, with `file` when one was named
    Print,     // print `text` on stdout and end with exitCode 0, without a window
    Fail,      // print `text` on stderr and end with exitCode 2
    Continue,  // before Qt has read its own options: nothing decided yet
  };
  Action action = Action::Run;
  QString file;
  QString text;
  int exitCode = 0;
};

// args holds the program name first. qtOptionsRemoved: false before QApplication has taken its own
// options (-platform, -style...) out, when those are passed over with their values and every other
// argument is judged (Continue when the line is sound); true afterwards, when none is Qt's.
CommandLine parseCommandLine(const QStringList& args, bool qtOptionsRemoved);

}  // namespace pelorin
