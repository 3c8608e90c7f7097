// SPDX-License-Identifier: MIT
#pragma once
// Names as pelorin-cli prints and reads them. Its sentences are in messages/CliWords.h.
#include <QString>

#include "messages/CliWords.h"

namespace pelorin::cli {

// A file name as it may be printed on one line, by the window's rule (codec::displayPath) for the
// terminal's character set (see CliTerminal.h): backslashes and control characters escaped, bytes
// that were not UTF-8 (held as U+DC80..U+DCFF, see decodeLocalName) as \xNN.
QString printableName(const QString& name);

// Bytes of a file name (an argument, a line of a list) as a QString: UTF-8 where it is UTF-8, and
// every other byte b as the lone surrogate U+DC00 + b, so that printableName can show it.
QString decodeLocalName(const QByteArray& bytes);

}  // namespace pelorin::cli
