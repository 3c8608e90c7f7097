// SPDX-License-Identifier: MIT
#pragma once
// The command line of pelorin-cli, parsed into a value without touching any file.

#include <QString>
#include <QStringList>
#include <optional>

#include "cli/CliLabels.h"
#include "color/ColourText.h"
#include "core/PackedColor.h"
#include "messages/StatusWords.h"
#include "process/Passes.h"
#include "save/SaveSettings.h"

namespace pelorin::cli {

struct CliOptions {
  Language language = Language::English;
  PassKind pass = PassKind::Mask;
  ColorMatch match;                            // --find (one or more) and --tolerance
  PackedColor write = packRgb(255, 255, 255);  // the window's default colour to write
  SaveSettings save;                           // --format, or the -o name's extension, or PNG
  QString outFile;                             // -o, one input only; "-" is standard output
  QString outDir;                              // --out-dir
  QString suffix;                              // --suffix, added to --out-dir names
  bool keepFolders = false;                    // --keep-folders: the inputs' folders under --out-dir
  bool writeTransparent = false;               // --write transparent (or none): found pixels clear
  bool keepAlpha = false;                      // --keep-alpha: the inputs' own alpha carried through
  QStringList filesFrom;                       // --files-from, each in turn; "-" is standard input
  bool nulSeparated = false;                   // -0
  int shard = 1;                               // --shard K/N: this is K ...
  int shards = 1;                              // ... and this N
  int jobs = 0;                                // 0: one per core
  bool force = false;
  bool skipExisting = false;
  bool stats = false;
  bool quiet = false;
  QStringList inputs;     // "-" is standard input; with --shard, the shard's part
  QStringList allInputs;  // the whole list, before --shard took its part
  LabelOptions labels;    // split, classes
  bool toStdout() const { return outFile == u"-"; }
};

struct ParseResult {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Error;
  CliOptions options;
  QString error;  // one line naming the bad option or value
};

// Without the program name. The inputs of --files-from are not read here: completeInputs adds them.
ParseResult parseArguments(const QStringList& arguments, Language language = Language::English);

// Adds the inputs listed by --files-from after those on the command line, keeps the shard's share,
// and checks what needs the whole list. Returns the message for exit status 2, or empty.
QString completeInputs(CliOptions& options, const QStringList& listed);

// The paths of a --files-from list: one a line (a line's trailing CR dropped) or NUL-separated;
// empty entries are skipped.
QStringList splitFileList(const QByteArray& list, bool nulSeparated);

// Entry i (from 0) of the list belongs to shard (i mod shards) + 1.
QStringList shardOf(const QStringList& all, int shard, int shards);

// Whether the name's extension is that of a picture format that is not written (.tif, .gif, ...):
// writing PNG bytes under such a name would mislead every program that opens it.
bool namesUnwrittenFormat(const QString& path);

// The format an output name asks for by its extension (.bmp, .png, .jpg, .jpeg, any case).
std::optional<std::uint8_t> formatFromName(const QString& path);

// The file extension the format writes, without the dot.
QString extensionFor(const SaveSettings& settings);

QString helpText(Language language = Language::English);

}  // namespace pelorin::cli
