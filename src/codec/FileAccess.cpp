// SPDX-License-Identifier: MIT
#include "codec/FileAccess.h"

#include <cerrno>

// What every system shares: errno values and the coding of names. Opening and writing files is
// FileAccess_unix.cpp (POSIX) or FileAccess_other.cpp (Qt alone), one of them built.

namespace pelorin::codec {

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

namespace {

// The length of a valid UTF-8 sequence starting at bytes[i] and its code point; 0 when invalid.
int utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t* codePoint) {
  const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0u; };
  const uchar lead = uchar(bytes[i]);
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *codePoint = lead;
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
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

constexpr char16_t kStrayByteBase = 0xDC00;

bool isStrayByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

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

QString displayPath(const QString& path) {
  QString shown;
  shown.reserve(path.size());
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path.at(i).unicode();
    if (isStrayByte(c) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
      shown +=
          QStringLiteral("\\x") + QString::number(c - kStrayByteBase, 16).toUpper().rightJustified(2, u'0');
    else
      shown += QChar(c);
  }
  return shown;
}

}  // namespace pelorin::codec
