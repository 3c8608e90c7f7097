// SPDX-License-Identifier: MIT
#pragma once
// Every sentence pelorin-cli prints, in English and Japanese, in one table. The words for reading
// and writing statuses come from messages/StatusWords.h.
#include <QString>

#include "messages/StatusWords.h"

namespace pelorin::cli {

enum class Msg {
  SeeHelp,
  NoCommand,
  UnknownCommand,
  UnknownOption,
  AmbiguousOption,
  TakesNoValue,
  NeedsValue,
  BadColour,
  TooManyColours,
  BadFormat,
  BadPngLevel,
  BadJpegQuality,
  BadJobs,
  BadTolerance,
  BadShard,
  NeedFind,
  WriteOnlyWithChange,
  OnlyWithPng,
  OnlyWithJpeg,
  OnlyWithWebp,
  BadWebpQuality,
  TransparentNeedsAlpha,
  FormatAgainstName,
  ExtensionNotWritten,
  NoInput,
  OutAndOutDir,
  OutOneInput,
  NeedOutput,
  OneStdin,
  StdinNeedsOut,
  StdinTwice,
  SuffixNeedsOutDir,
  SuffixHasSlash,
  ForceAndSkip,
  SkipWithStdout,
  ShardWithOut,
  NulNeedsList,
  CannotReadList,
  CannotRead,
  CannotWrite,
  CannotMakeFolder,
  OutputIsInput,
  OutputsCollide,
  KeepFoldersOutside,
  KeepFoldersNeedsOutDir,
  OutputExists,
  CutShort,
  FirstFrameOnly,
  NothingMatched,
  NothingMatchedJpeg,
  CannotReadStdin,
  StdinEmpty,
  CannotWriteStdout,
  Progress,
  Stopped,
  Summary,
  Help,
};

// The sentence's template: %1, %2 ... are filled in with QString::arg.
QString text(Msg id, Language language);

// A file name as it may be printed on one line, by the window's rule (codec::displayPath) for the
// terminal's character set (see CliTerminal.h): backslashes and control characters escaped, bytes
// that were not UTF-8 (held as U+DC80..U+DCFF, see decodeLocalName) as \xNN.
QString printableName(const QString& name);

// Bytes of a file name (an argument, a line of a list) as a QString: UTF-8 where it is UTF-8, and
// every other byte b as the lone surrogate U+DC00 + b, so that printableName can show it.
QString decodeLocalName(const QByteArray& bytes);

}  // namespace pelorin::cli
