// SPDX-License-Identifier: MIT
#include "cli/CliTerminal.h"

#include <QtGlobal>
#include <clocale>
#include <cstring>
#include <mutex>

#if __has_include(<iconv.h>) && __has_include(<langinfo.h>)
#include <iconv.h>
#include <langinfo.h>
#define PELORIN_HAVE_ICONV 1
#endif

namespace pelorin::cli {

struct TerminalCharset::Converter {
#ifdef PELORIN_HAVE_ICONV
  iconv_t handle = iconv_t(-1);
  std::mutex mutex;  // iconv keeps its shift state in the handle
  ~Converter() {
    if (handle != iconv_t(-1)) iconv_close(handle);
  }
  // The text in the set, or nothing when a character has no place in it.
  bool convert(const QByteArray& utf8, QByteArray* out) {
    std::lock_guard lock(mutex);
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    QByteArray result(utf8.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = std::size_t(utf8.size());
    char* to = result.data();
    std::size_t outLeft = std::size_t(result.size());
    if (iconv(handle, &in, &inLeft, &to, &outLeft) == std::size_t(-1)) return false;
    if (iconv(handle, nullptr, nullptr, &to, &outLeft) == std::size_t(-1)) return false;
    result.truncate(result.size() - qsizetype(outLeft));
    if (out) *out = result;
    return true;
  }
#endif
};

TerminalCharset::TerminalCharset(const QByteArray& codeset) {
  const QByteArray name = codeset.toUpper();
  if (name.isEmpty() || name == "UTF-8" || name == "UTF8") return;
  if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name == "646") {
    utf8_ = false;
    ascii_ = true;
    return;
  }
#ifdef PELORIN_HAVE_ICONV
  const iconv_t handle = iconv_open(codeset.constData(), "UTF-8");
  if (handle == iconv_t(-1)) return;
  converter_ = std::make_unique<Converter>();
  converter_->handle = handle;
  utf8_ = false;
#endif
}

TerminalCharset::~TerminalCharset() = default;

namespace {

#ifdef PELORIN_HAVE_ICONV
// The locale's character set. A locale that is named but not installed (common in containers)
// leaves the C library in "C": then the name itself says the set ("ja_JP.UTF-8").
QByteArray localeCodeset() {
  const char* active = std::setlocale(LC_CTYPE, nullptr);
  if (active && std::strcmp(active, "C") != 0 && std::strcmp(active, "POSIX") != 0)
    return QByteArray(nl_langinfo(CODESET));
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const QByteArray name = qgetenv(variable);
    if (name.isEmpty()) continue;
    const qsizetype dot = name.indexOf('.');
    if (dot < 0) break;
    QByteArray codeset = name.mid(dot + 1);
    codeset.truncate(codeset.indexOf('@') < 0 ? codeset.size() : codeset.indexOf('@'));
    const QByteArray upper = codeset.toUpper();
    return upper == "UTF8" || upper == "UTF-8" ? QByteArrayLiteral("UTF-8") : codeset;
  }
  return QByteArray(nl_langinfo(CODESET));
}
#endif

}  // namespace

const TerminalCharset& TerminalCharset::fromLocale() {
#ifdef PELORIN_HAVE_ICONV
  static const TerminalCharset charset(localeCodeset());
#else
  static const TerminalCharset charset(QByteArrayLiteral("UTF-8"));
#endif
  return charset;
}

bool TerminalCharset::holds(char32_t c) const {
  if (c < 0x80 || utf8_) return true;
  if (ascii_ || !converter_) return false;
#ifdef PELORIN_HAVE_ICONV
  return converter_->convert(QString::fromUcs4(&c, 1).toUtf8(), nullptr);
#else
  return false;
#endif
}

QByteArray TerminalCharset::encode(const QString& text) const {
  // Plain ASCII is how an unset locale looks: words asked for in another language
  // (LC_MESSAGES=ja_JP.UTF-8 alone) are then still sent as UTF-8 rather than as '?'.
  if (utf8_ || ascii_) return text.toUtf8();
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    QByteArray bytes;
#ifdef PELORIN_HAVE_ICONV
    if (!ascii_ && converter_ && converter_->convert(QString::fromUcs4(&c, 1).toUtf8(), &bytes)) {
      out += bytes;
      continue;
    }
#endif
    out += '?';
  }
  return out;
}

namespace {
const TerminalCharset* current = nullptr;
}  // namespace

void useTerminalCharset(const TerminalCharset* charset) { current = charset; }
const TerminalCharset* terminalCharset() { return current; }

}  // namespace pelorin::cli
