// SPDX-License-Identifier: MIT
#include "cli/CliMessages.h"

#include "cli/CliTerminal.h"
#include "codec/FileAccess.h"

namespace pelorin::cli {

// Without a known terminal character set the path gets displayPath's own rule; otherwise the set's
// holds() tells displayPath which characters the terminal has.
QString printableName(const QString& name) {
  const TerminalCharset* charset = terminalCharset();
  if (!charset) return codec::displayPath(name);
  return codec::displayPath(name, [charset](char32_t c) { return charset->holds(c); });
}

QString decodeLocalName(const QByteArray& bytes) { return codec::decodePath(bytes); }

}  // namespace pelorin::cli
