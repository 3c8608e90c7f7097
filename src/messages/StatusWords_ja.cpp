// SPDX-License-Identifier: MIT
// The status words in Japanese: the window's language, and the batch command's under a Japanese
// locale.
#include "StatusWords_p.h"

namespace pelorin::words {

namespace {

using codec::BmpMaskDetail;
using codec::FormatDetail;
using codec::LimitDetail;
using codec::Outcome;
using codec::ScanWorkDetail;
using codec::SettingDetail;
using codec::SizeDetail;
using codec::Status;

// Words the codec's outcomes in Japanese, for the same statuses and details as the English file.
// The japanese function picks a sentence by status and fills it from the typed detail where one is
// held. Its sentences end in 。 and stand on their own; settingText and sideLimit give only
// phrases, because they go inside the parentheses of a sentence. bmpMasks differs from those two:
// its texts are whole sentences, returned unchanged. An outcome without the expected detail gets a
// more general sentence or an empty part.
QString bmpMasks(const BmpMaskDetail& masks) {
  switch (masks.problem) {
    case BmpMaskDetail::Problem::BeyondPixelBits:
      return QStringLiteral("この BMP は、色マスク %1 が画素の %2 ビットを超えているため開けません。")
          .arg(maskText(masks.mask))
          .arg(masks.pixelBits);
    case BmpMaskDetail::Problem::Gaps:
      return QStringLiteral("この BMP は、色マスク %1 のビットが続いていないため開けません。")
          .arg(maskText(masks.mask));
    case BmpMaskDetail::Problem::Overlap:
      return QStringLiteral("この BMP は、色マスクが重なっているため開けません。");
    case BmpMaskDetail::Problem::AllZero:
      return QStringLiteral("この BMP は、色マスクがすべて 0 のため開けません。");
  }
  return {};
}

// The phrase lands between full-width parentheses, so it has no closing 。 of its own: WebpQuality
// with value 120 reads 保存の設定が正しくありません（WebP の品質 120）。
QString settingText(const SettingDetail& setting) {
  switch (setting.of) {
    case SettingDetail::Of::Picture:
      return QStringLiteral("保存する画像がありません");
    case SettingDetail::Of::PngChoice:
      return QStringLiteral("PNG の圧縮 %1").arg(setting.value);
    case SettingDetail::Of::JpegQuality:
      return QStringLiteral("JPEG の品質 %1").arg(setting.value);
    case SettingDetail::Of::WebpQuality:
      return QStringLiteral("WebP の品質 %1").arg(setting.value);
    case SettingDetail::Of::SaveFormat:
      return QStringLiteral("ファイル形式 %1").arg(setting.value);
    case SettingDetail::Of::SampleFormat:
      return QStringLiteral("画像のサンプル形式 %1").arg(setting.value);
  }
  return {};
}

// Gives the same text as its English namesake, since it holds only format names and numbers: sides
// of 70000 and 100 with a limit value of 65535 read "JPEG: 70000 x 100 > 65535". Each language
// file has its own copy, so a change to one must be made in the other.
QString sideLimit(const Outcome& outcome) {
  const auto* limit = as<LimitDetail>(outcome);
  if (!limit) return {};
  return QStringLiteral("%1: %2 x %3 > %4")
      .arg(limit->of == LimitDetail::Of::WebpSide ? QStringLiteral("WebP") : QStringLiteral("JPEG"))
      .arg(limit->width)
      .arg(limit->height)
      .arg(limit->value);
}

}  // namespace

// reasonText hands over the words of the system or a library as they come, so the parentheses of a
// Japanese sentence may hold text in another language. That is why the Japanese sentence around
// them is complete even without the reason.
QString japanese(const Outcome& outcome) {
  const QString reason = reasonText(outcome);
  switch (outcome.status) {
    case Status::Ok:
      return {};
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
      return reason.isEmpty()
                 ? QStringLiteral("ファイルの読み込み中にエラーが起きました。")
                 : QStringLiteral("ファイルの読み込み中にエラーが起きました（%1）。").arg(reason);
    case Status::NotPicture:
      return QStringLiteral("画像ファイルではないか、対応していない形式です。");
    case Status::Unsupported:
      // The mask text is already a full sentence, so it returns at once, whereas English sets the
      // same detail into a frame. A format name and a reason share one frame here: the name HEIF
      // would read この形式（HEIF）は開けません。
      if (const auto* masks = as<BmpMaskDetail>(outcome)) return bmpMasks(*masks);
      if (const auto* format = as<FormatDetail>(outcome))
        return QStringLiteral("この形式（%1）は開けません。").arg(format->name);
      return reason.isEmpty() ? QStringLiteral("対応していない種類の画像です。")
                              : QStringLiteral("この形式（%1）は開けません。").arg(reason);
    case Status::TooLarge:
      // The limit pointer is null when the detail holds another alternative, so it has to be
      // tested before limit->of is read.
      if (const auto* limit = as<LimitDetail>(outcome); limit && limit->of == LimitDetail::Of::StreamBytes)
        return QStringLiteral(
                   "入力が %1 "
                   "バイトを超えて続いています。この画像のファイルがこれほど大きくなることはありません。")
            .arg(grouped(limit->value));
      if (const auto* size = as<SizeDetail>(outcome))
        return QStringLiteral(
                   "画像が大きすぎます（%1 × %2 ピクセル）。開けるのは %3 ピクセル（16384 × "
                   "16384）までです。")
            .arg(size->width)
            .arg(size->height)
            .arg(pixelLimit());
      // Reached when the outcome carries neither a stream limit nor a size, so only the permitted
      // pixel count can be named.
      return QStringLiteral("画像が大きすぎます。開けるのは %1 ピクセル（16384 × 16384）までです。")
          .arg(pixelLimit());
    case Status::RowTooLarge: {
      const auto* limit = as<LimitDetail>(outcome);
      // When the detail is no LimitDetail, empty text fills %1, so the raw marker does not show.
      return QStringLiteral("画像の幅が大きすぎます。開ける幅は %1 ピクセルまでです。")
          .arg(limit ? grouped(limit->value) : QString());
    }
    case Status::NoMemory:
      return QStringLiteral("メモリが足りません。");
    case Status::Truncated:
      return QStringLiteral("ファイルが途中で切れています。");
    case Status::NoPictureData:
      return QStringLiteral("画像のデータがありません（ヘッダーだけのファイルです）。");
    case Status::Corrupt:
      // Japanese word order puts the byte count (%2) before the passes (%1), and %5 before %4, yet
      // the arguments keep the same order as in English because they follow the marker numbers.
      // The sentence can be rearranged without touching the calls, as long as each marker keeps
      // its number and meaning.
      if (const auto* work = as<ScanWorkDetail>(outcome))
        return QStringLiteral(
                   "ファイルが壊れています。スキャンがわずか %2 バイトのデータで画像全体を %1 "
                   "回たどりました（許されるのは %3 回と %5 ブロック、さらに 1 バイトにつき %4 "
                   "ブロックまでです）。")
            .arg(work->passes)
            .arg(grouped(work->dataBytes))
            .arg(codec::kJpegFreePasses)
            .arg(codec::kJpegBlocksPerByte)
            .arg(grouped(codec::kJpegFreeBlocks));
      return reason.isEmpty() ? QStringLiteral("ファイルが壊れています。")
                              : QStringLiteral("ファイルが壊れています（%1）。").arg(reason);
    case Status::BadSettings: {
      const auto* setting = as<SettingDetail>(outcome);
      return setting ? QStringLiteral("保存の設定が正しくありません（%1）。").arg(settingText(*setting))
                     : QStringLiteral("保存の設定が正しくありません。");
    }
    case Status::TooLargeForFormat:
      return QStringLiteral("この形式で保存するには画像が大きすぎます（%1）。").arg(sideLimit(outcome));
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
      return reason.isEmpty() ? QStringLiteral("書き込みに失敗しました。")
                              : QStringLiteral("書き込みに失敗しました（%1）。").arg(reason);
  }
  // Reached only by a status value that has no case above; the caller then gets an empty string,
  // just as for Ok.
  return {};
}

}  // namespace pelorin::words
