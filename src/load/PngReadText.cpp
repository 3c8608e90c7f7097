/*
 * Turns an outcome of the PNG reader into one Japanese sentence by a switch on its status, working
 * the detail in only where a size or a width limit is to be named.
 */
#include "load/PngReadText.h"

#include <QLocale>
#include <QStringList>

#include "codec/LimitText.h"

namespace pelorin {

QString pngReadText(const codec::Outcome& outcome) {
  using codec::Status;
  switch (outcome.status) {
    case Status::Ok:
    case Status::Incomplete:
      return QString();
    case Status::EmptyPath:
    case Status::NotFound:
    case Status::NotRegularFile:
    case Status::IsFolder:
    case Status::PermissionDenied:
    case Status::NameTooLong:
      return QStringLiteral("ファイルを開けません。");
    case Status::ReadFailed:
      return QStringLiteral("ファイルの読み込み中にエラーが起きました。");
    case Status::NotPicture:
      return QStringLiteral("PNG ファイルではありません。");
    case Status::TooLarge: {
      // The reader names the size as "W x H".
      const QStringList size = outcome.detail.split(QStringLiteral(" x "));
      bool wide = false;
      bool tall = false;
      // value() gives an empty string past the end of the list, so a detail without the separator
      // leaves tall false instead of reading out of range. "20000 x 15000" yields 20000 and 15000;
      // an empty detail falls through to the fixed sentence.
      const qint64 width = size.value(0).toLongLong(&wide);
      const qint64 height = size.value(1).toLongLong(&tall);
      if (size.size() == 2 && wide && tall) return codec::tooLargeText(width, height);
      return QStringLiteral("画像が大きすぎます。開けるのは 268,435,456 ピクセル（16384 × 16384）までです。");
    }
    case Status::RowTooLarge:
      // The detail must be a plain decimal number: 30000 is shown as 30,000.
      return QStringLiteral("画像の幅が大きすぎます。開ける幅は %1 ピクセルまでです。")
          .arg(QLocale(QLocale::English).toString(outcome.detail.toLongLong()));
    case Status::NoMemory:
      return QStringLiteral("画像を読み込むためのメモリが足りません。");
    case Status::Truncated:
      return QStringLiteral("ファイルが途中で切れています。");
    default:
      return QStringLiteral("PNG ファイルが壊れています。");
  }
}

}  // namespace pelorin
