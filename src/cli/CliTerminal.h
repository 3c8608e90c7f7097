// SPDX-License-Identifier: MIT
#pragma once
// The character set that standard output and standard error are read in: the locale's (LC_CTYPE).
// What it cannot hold is never printed raw: names show such characters as their bytes, and the
// program's own words as '?' (but in plain ASCII, where they go out as UTF-8).
#include <QByteArray>
#include <QString>
#include <memory>

namespace pelorin::cli {

class TerminalCharset {
 public:
  // codeset as nl_langinfo(CODESET) names it: "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "EUC-JP" ...
  // A set the system cannot convert to is taken as UTF-8.
  explicit TerminalCharset(const QByteArray& codeset);
  ~TerminalCharset();
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;

  // The locale's, after setlocale (QCoreApplication calls it).
  static const TerminalCharset& fromLocale();

  bool holds(char32_t c) const;
  QByteArray encode(const QString& text) const;

 private:
  struct Converter;
  bool utf8_ = true;
  bool ascii_ = false;
  std::unique_ptr<Converter> converter_;
};

// The set that printableName shows names for; everything (UTF-8) until main sets the locale's.
void useTerminalCharset(const TerminalCharset* charset);
const TerminalCharset* terminalCharset();

}  // namespace pelorin::cli
