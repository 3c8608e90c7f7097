// SPDX-License-Identifier: MIT
#include "messages/StatusWords.h"

#include <QLocale>
#include <cstdlib>

#include "codec/CodecLimits.h"

namespace pelorin {

namespace {

using codec::Status;

// A count in the detail, written with thousands separators.
QString number(const QString& detail) {
  // "65500" becomes "65,500"; a detail that does not parse as a whole number is shown unchanged.
  bool ok = false;
  const qlonglong value = detail.toLongLong(&ok);
  return ok ? QLocale(QLocale::English).toString(value) : detail;
}

// The fixed English locale groups digits with commas whatever the system locale is. The sentences
// that use this also spell out 16384 × 16384, so a change to codec::kMaxPixels means changing
// those words in both languages.
QString limitText() { return QLocale(QLocale::English).toString(codec::kMaxPixels); }

// The switch has no default, so a compiler that checks enum switches can point out a status
// without a case. A new status needs its words here and in english, which handles the same set.
QString japanese(Status status, const QString& detail) {
  switch (status) {
    case Status::Ok:
      return {};
    // This is a notice rather than a refusal: PictureRead::ok() is true for it and the picture is
    // there to use.
    case Status::Incomplete:
      return QStringLiteral("ファイルが途中で切れているか壊れています。読み込めた部分だけを使います。");
    case Status::EmptyPath:
      return QStringLiteral("ファイルが指定されていません。");
    case Status::NotFound:
      return QStringLiteral("ファイルが見つかりません。");
    case Status::NotRegularFile:
      return QStringLiteral("通常のファイルではありません（パイプ、デバイスまたはソケットです）。");
    case Status::EmptyFile:
      return QStringLiteral("ファイルが空です。");
    case Status::IsFolder:
      return QStringLiteral("フォルダーは開けません。");
    case Status::PermissionDenied:
      return QStringLiteral("アクセスが許可されていません。");
    case Status::NameTooLong:
      return QStringLiteral("ファイル名が長すぎます。");
    case Status::ReadFailed:
      return QStringLiteral("ファイルの読み込み中にエラーが起きました。");
    case Status::NotPicture:
      return QStringLiteral("画像ファイルではないか、対応していない形式です。");
    case Status::Unsupported:
      // The detail is the name of the recognised format, as readPicture passes it on from the
      // sniffer. Without a name the general sentence is used, so no empty brackets appear.
      return detail.isEmpty() ? QStringLiteral("対応していない種類の画像です。")
                              : QStringLiteral("この形式（%1）は開けません。").arg(detail);
    case Status::TooLarge:
      // The detail is a size such as "20000 x 15000", shown here as "20000 × 15000". It is copied
      // first because replace works in place and the parameter is const. The two-argument arg
      // fills %1 and %2 in one pass, so nothing inside the detail can be mistaken for a place
      // marker.
      return detail.isEmpty()
                 ? QStringLiteral("画像が大きすぎます。開けるのは %1 ピクセル（16384 × 16384）までです。")
                       .arg(limitText())
                 : QStringLiteral(
                       "画像が大きすぎます（%1 ピクセル）。開けるのは %2 ピクセル（16384 × "
                       "16384）までです。")
                       .arg(QString(detail).replace(QStringLiteral(" x "), QStringLiteral(" × ")),
                            limitText());
    case Status::RowTooLarge:
      // The detail is the greatest width that can be opened, grouped by number; the English
      // sentence inserts it as it stands.
      return QStringLiteral("画像の幅が大きすぎます。開ける幅は %1 ピクセルまでです。").arg(number(detail));
    case Status::NoMemory:
      return QStringLiteral("メモリが足りません。");
    case Status::Truncated:
      return QStringLiteral("ファイルが途中で切れています。");
    case Status::Corrupt:
      return QStringLiteral("ファイルが壊れています。");
    case Status::BadSettings:
      return QStringLiteral("保存の設定が正しくありません（%1）。").arg(detail);
    case Status::TooLargeForFormat:
      return QStringLiteral("この形式で保存するには画像が大きすぎます（%1）。").arg(detail);
    case Status::NoSpace:
      return QStringLiteral("ディスクの空きが足りません。");
    case Status::QuotaExceeded:
      return QStringLiteral("ディスクの使用量の上限（クォータ）に達しました。");
    case Status::ReadOnlyFileSystem:
      return QStringLiteral("読み取り専用の場所には保存できません。");
    case Status::Exists:
      return QStringLiteral("同じ名前のファイルがすでにあります。");
    case Status::NotWritableTarget:
      return QStringLiteral(
          "保存先は通常のファイルではありません（デバイス、パイプ、ソケットまたはリンク切れ）。");
    case Status::WriteFailed:
      // The reason stands in brackets only when there is one.
      return detail.isEmpty() ? QStringLiteral("書き込みに失敗しました。")
                              : QStringLiteral("書き込みに失敗しました（%1）。").arg(detail);
  }
  // Reached only by a value that none of the cases names; the caller then gets an empty string,
  // the same as for Ok.
  return {};
}

// Unlike the Japanese sentences, these begin in lower case and end without a full stop, so a
// caller can set them after words of its own. New entries should keep to that form.
QString english(Status status, const QString& detail) {
  switch (status) {
    case Status::Ok:
      return {};
    case Status::Incomplete:
      return QStringLiteral("the file is cut short or damaged; only what could be read was used");
    case Status::EmptyPath:
      return QStringLiteral("no file was named");
    case Status::NotFound:
      return QStringLiteral("no such file");
    case Status::NotRegularFile:
      return QStringLiteral("not a regular file (a pipe, device or socket)");
    case Status::EmptyFile:
      return QStringLiteral("the file is empty");
    case Status::IsFolder:
      return QStringLiteral("it is a folder");
    case Status::PermissionDenied:
      return QStringLiteral("permission denied");
    case Status::NameTooLong:
      return QStringLiteral("the name is too long");
    case Status::ReadFailed:
      return QStringLiteral("reading failed");
    case Status::NotPicture:
      return QStringLiteral("not a picture in a format that can be read (BMP, JPEG, GIF, PNG)");
    case Status::Unsupported:
      return detail.isEmpty() ? QStringLiteral("a kind of picture that cannot be read")
                              : QStringLiteral("%1 pictures cannot be read").arg(detail);
    case Status::TooLarge:
      // The size keeps its plain letter x here, so the detail goes in unaltered. As in the
      // Japanese text, both values are filled in one pass.
      return detail.isEmpty()
                 ? QStringLiteral("the picture is too large; the limit is %1 pixels (16384 x 16384)")
                       .arg(limitText())
                 : QStringLiteral(
                       "the picture is too large (%1 pixels); the limit is %2 pixels (16384 x 16384)")
                       .arg(detail, limitText());
    case Status::RowTooLarge:
      // The detail is inserted verbatim, without separators and without a unit.
      return QStringLiteral("the picture is too wide (one row exceeds %1)").arg(detail);
    case Status::NoMemory:
      return QStringLiteral("not enough memory");
    case Status::Truncated:
      return QStringLiteral("the file is cut short");
    case Status::Corrupt:
      return QStringLiteral("the file is corrupt");
    case Status::BadSettings:
      return QStringLiteral("invalid save settings (%1)").arg(detail);
    case Status::TooLargeForFormat:
      return QStringLiteral("the picture is too large for this file format (%1)").arg(detail);
    case Status::NoSpace:
      return QStringLiteral("no space left on the disk");
    case Status::QuotaExceeded:
      return QStringLiteral("disk quota exceeded");
    case Status::ReadOnlyFileSystem:
      return QStringLiteral("read-only file system");
    case Status::Exists:
      return QStringLiteral("a file of that name already exists");
    case Status::NotWritableTarget:
      return QStringLiteral("the target is not a regular file (a device, pipe, socket or dangling link)");
    case Status::WriteFailed:
      return detail.isEmpty() ? QStringLiteral("writing failed")
                              : QStringLiteral("writing failed (%1)").arg(detail);
  }
  return {};
}

}  // namespace

Language languageFromEnvironment() {
  // The order is the precedence: the first variable with a value decides alone, and later ones are
  // not consulted. With LC_ALL=C and LANG=ja_JP.UTF-8 the answer is English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable. An empty one counts as unset too, so an empty
    // LC_ALL with LANG=ja_JP.UTF-8 still leads to Japanese.
    if (!value || !*value) continue;
    const QByteArray locale(value);
    // "ja" must be the whole value or be followed by a territory, encoding or modifier mark, so
    // that a longer language code such as "jam" does not match. The comparison is case-sensitive.
    return locale == "ja" || locale.startsWith("ja_") || locale.startsWith("ja.") || locale.startsWith("ja@")
               ? Language::Japanese
               : Language::English;
  }
  // None of the three variables had a value.
  return Language::English;
}

QString statusText(Status status, const QString& detail, Language language) {
  // Anything but Japanese gets the English words, so a further language needs a branch of its own
  // here.
  return language == Language::Japanese ? japanese(status, detail) : english(status, detail);
}

}  // namespace pelorin
