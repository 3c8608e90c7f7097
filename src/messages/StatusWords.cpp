// SPDX-License-Identifier: MIT
#include "messages/StatusWords.h"

#include <QLocale>
#include <cstdlib>
#include <cstring>

#include "StatusWords_p.h"

namespace pelorin {

namespace words {

// Turns a codec outcome into one sentence by passing it to the word function of the chosen
// language, and picks that language from the environment. Both languages take system or library
// wording from reasonText, which is empty when the detail holds neither kind.
QString reasonText(const codec::Outcome& outcome) {
  if (const auto* reason = as<codec::ReasonDetail>(outcome)) return reason->text;
  if (const auto* error = as<codec::ErrnoDetail>(outcome))
    return QString::fromLocal8Bit(std::strerror(error->code));
  return {};
}

}  // namespace words

QString groupedNumber(qint64 value) { return QLocale(QLocale::English).toString(value); }

Language languageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const QByteArray locale(value);
    // The separators keep longer language codes out: ja_JP.UTF-8 matches, jam_JM does not and
    // gives English.
    return locale == "ja" || locale.startsWith("ja_") || locale.startsWith("ja.") || locale.startsWith("ja@")
               ? Language::Japanese
               : Language::English;
  }
  return Language::English;
}

QString statusText(const codec::Outcome& outcome, Language language) {
  return language == Language::Japanese ? words::japanese(outcome) : words::english(outcome);
}

}  // namespace pelorin
