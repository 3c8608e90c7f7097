// SPDX-License-Identifier: MIT
#pragma once
// The label picture commands of pelorin-cli: split (one mask a class), classes (one class map)
// and colours (a class map back to its colours), with their options and outputs (their sentences
// are in messages/CliWords.h).

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "color/ClassPalette.h"
#include "messages/StatusWords.h"

namespace pelorin::cli {

struct CliOptions;
struct FileJob;
struct FileOutcome;
struct OutputPlan;

enum class LabelCommand { None, Split, Classes, Colours };

// One mask of a split job.
struct MaskOutput {
  QString name;  // the class's
  QString path;
  bool skip = false;  // --skip-existing and the mask is there
};

// One line of a label command's --stats: a mask, or a class (or the unmatched pixels) of a map.
struct LabelCount {
  QString output;  // empty: a mask that --skip-empty left out
  QString name;    // classes: the class's name, empty for the unmatched pixels
  int value = 0;   // classes: the class number
  qint64 pixels = 0;
};

struct LabelOptions {
  LabelCommand command = LabelCommand::None;
  // --class NAME=COLOUR and --palette FILE in the order given: a palette's classes stand where
  // the option stands. Filled into `classes` by completeClasses.
  struct Source {
    bool file = false;
    QString text;  // NAME=COLOUR, or the file's path
  };
  std::vector<Source> sources;
  std::vector<LabelClass> classes;
  bool skipEmpty = false;  // split: leave out masks in which nothing was found
  int unmatched = 0;       // classes: the number of pixels of no class
  bool unmatchedGiven = false;
};

// The command word, or None.
LabelCommand labelCommandFor(const QString& word);

// Whether the option is one of the label commands' own (which only they know).
bool isLabelOption(const QString& name);

// Takes one label option's value into the options; the message for exit status 2, or empty.
QString takeLabelOption(LabelOptions& labels, const QString& name, const QString& value, Language language);

// What a label command needs beyond the batch options, checked once the whole line is read:
// classes given, no --find or --write, the file type each allows. Empty when all is well.
QString checkLabelOptions(const CliOptions& options, bool findGiven, bool writeGiven);

// Reads the palette files and the --class words into labels.classes, in order; the message for
// exit status 2 (naming the file and line of a fault), or empty.
QString completeClasses(LabelOptions& labels, Language language);

// A mask's output: `<input stem>-<NAME><suffix>.<ext>` where planOutputs would write the input's
// output (in --out-dir, in the input's folders with --keep-folders), or `<-o's stem>-<NAME>.<ext>`
// beside -o's name.
QString maskOutputFor(const CliOptions& options, const QString& input, const QString& name);

// split: planOutputs' plan with every input's masks in FileJob::masks, each refused, skipped or
// colliding as planOutputs does for one output (an input is skipped whole only when every mask of
// it is there).
OutputPlan planSplit(const CliOptions& options);

// Reads the picture of one job and writes what the label command makes of it.
// Once *stop turns true the file's writes fail and are discarded, as processFile's do.
FileOutcome processLabelFile(const FileJob& job, const CliOptions& options, int threads,
                             const std::atomic<bool>* stop = nullptr);

// The --stats lines of one file's outcome, each ending in a newline.
QString labelStatsLines(const FileOutcome& outcome, const CliOptions& options);

// The help text's part for the label commands.
QString labelHelpText(Language language);

}  // namespace pelorin::cli
