#pragma once
// The command line of pelorin-cli, parsed into a value without touching any file.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/PackedColor.h"
#include "process/Passes.h"
#include "save/SaveSettings.h"

namespace pelorin::cli {

struct CliOptions {
  PassKind pass = PassKind::Mask;
  PackedColor find = 0;
  PackedColor write = packRgb(255, 255, 255);  // the window's default colour to write
  SaveSettings save;                           // BMP unless --format says otherwise
  QString outFile;                             // -o, one input only
  QString outDir;                              // --out-dir
  int jobs = 0;                                // 0: one per core
  bool force = false;
  bool quiet = false;
  QStringList inputs;
};

struct ParseResult {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Error;
  CliOptions options;
  QString error;  // one line naming the bad option or value
};

ParseResult parseArguments(const QStringList& arguments);  // without the program name

// "R,G,B" with each 0..255, or "#RRGGBB".
std::optional<PackedColor> parseColour(const QString& text);

// The file extension the format writes, without the dot.
QString extensionFor(const SaveSettings& settings);

QString helpText();

}  // namespace pelorin::cli
