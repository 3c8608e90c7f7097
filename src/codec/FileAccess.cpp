// SPDX-License-Identifier: MIT
#include "codec/FileAccess.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

// What every system shares: errno values and the coding of names. Opening and writing files is
// FileAccess_unix.cpp (POSIX) or FileAccess_other.cpp (Qt alone), one of them built.

namespace pelorin::codec {

// Opens pictures for reading and writes files through a temporary one beside the target, so that
// the final name gets the new content only once it is complete. Paths travel as QString with
// undecodable bytes kept as lone low surrogates; encodePath restores the exact bytes before a Unix
// system call. An OutputFile goes through open, writes to device() and commit; discard, also run
// by the destructor, removes whatever was not committed. On Unix errno values become Status words
// here, while elsewhere QSaveFile does the work and its error text is passed on.
Status statusFromErrno(int error, Status fallback) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Status::NotFound;
    case EACCES:
    case EPERM:
      return Status::PermissionDenied;
    case ENAMETOOLONG:
      return Status::NameTooLong;
    case EISDIR:
      return Status::IsFolder;
    case ENOSPC:
      return Status::NoSpace;
#ifdef EDQUOT
    case EDQUOT:
      return Status::QuotaExceeded;
#endif
    case EROFS:
      return Status::ReadOnlyFileSystem;
    case ENOMEM:
      return Status::NoMemory;
    case EEXIST:
      return Status::Exists;
    default:
      return fallback;
  }
}

Outcome makeFolders(const QString& path) {
#ifdef Q_OS_WIN
  const std::filesystem::path folder(path.toStdU16String());
#else
  const std::filesystem::path folder(encodePath(path).toStdString());
#endif
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return {};
  // A file where a folder should be is no missing name, nor a name to replace.
  const Status status = statusFromErrno(error.value(), Status::WriteFailed);
  const bool misleading = status == Status::NotFound || status == Status::Exists;
  return {misleading ? Status::WriteFailed : status, ErrnoDetail{error.value()}};
}

namespace {

// The length of a valid UTF-8 sequence starting at bytes[i] and its code point; 0 when invalid.
int utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t* codePoint) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end
  // counts as invalid.
  const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0u; };
  const uchar lead = uchar(bytes[i]);
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    // Lead bytes C0 and C1 could only start overlong forms and those above F4 only values past
    // U+10FFFF, so neither has a branch below.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    const uchar c = at(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    value = value << 6 | (c & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800, and is overlong.
  // Surrogates must fail too, or ED B2 80 would decode to U+DC80 and be mistaken for a stray byte
  // 80.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

constexpr char16_t kStrayByteBase = 0xDC00;

bool isStrayByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

// An invalid byte is taken alone and decoding resumes at the next one: the bytes 61 E9 62 become
// a, U+DCE9, b. encodePath turns that back into the same three bytes.
QString decodePath(const QByteArray& bytes) {
  QString path;
  path.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t codePoint = 0;
    const int length = utf8Sequence(bytes, i, &codePoint);
    if (length == 0) {
      path.append(QChar(char16_t(kStrayByteBase + uchar(bytes[i]))));
      ++i;
      continue;
    }
    path.append(QString::fromUcs4(&codePoint, 1));
    i += length;
  }
  return path;
}

// Ordinary characters are converted in whole runs, so surrogate pairs reach toUtf8 intact; a stray
// byte ends the run and is appended raw.
QByteArray encodePath(const QString& path) {
  QByteArray bytes;
  bytes.reserve(path.size());
  qsizetype start = 0;  // start of the run of ordinary characters not yet encoded
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path.at(i).unicode();
    if (!isStrayByte(c)) continue;
    // A low surrogate after a high one is half of a pair, not a stray byte.
    if (i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())) continue;
    bytes += QStringView(path).mid(start, i - start).toUtf8();
    bytes += char(c - kStrayByteBase);
    start = i + 1;
  }
  bytes += QStringView(path).mid(start).toUtf8();
  return bytes;
}

namespace {

// Characters that would break the line or turn the text around it: control characters (C0, DEL,
// C1), the line and paragraph separators, and the marks that change the writing direction.
bool misleads(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendByte(QString& shown, uchar byte) {
  static const char digits[] = "0123456789abcdef";
  shown += QLatin1String("\\x");
  shown += QLatin1Char(digits[byte >> 4]);
  shown += QLatin1Char(digits[byte & 15]);
}

}  // namespace

QString displayPath(const QString& path, const std::function<bool(char32_t)>& holds) {
  QString shown;
  shown.reserve(path.size());
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t unit = path.at(i).unicode();
    char32_t c = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < path.size() &&
        QChar::isLowSurrogate(path.at(i + 1).unicode())) {
      c = QChar::surrogateToUcs4(unit, path.at(i + 1).unicode());
      ++i;
    } else if (isStrayByte(unit)) {
      appendByte(shown, uchar(unit - kStrayByteBase));
      continue;
    } else if (QChar::isSurrogate(unit)) {
      shown += QStringLiteral("\\u%1").arg(int(unit), 4, 16, QLatin1Char('0'));  // no bytes stand for it
      continue;
    }
    if (c == u'\\') {
      shown += QLatin1String("\\\\");
    } else if (c == u'\n') {
      shown += QLatin1String("\\n");
    } else if (c == u'\t') {
      shown += QLatin1String("\\t");
    } else if (c == u'\r') {
      shown += QLatin1String("\\r");
    } else if (misleads(c) || (c >= 0x80 && holds && !holds(c))) {
      // The name's own bytes, so that it can still be told from every other.
      for (const char byte : QString::fromUcs4(&c, 1).toUtf8()) appendByte(shown, uchar(byte));
    } else {
      shown += QString::fromUcs4(&c, 1);
    }
  }
  return shown;
}

}  // namespace pelorin::codec
