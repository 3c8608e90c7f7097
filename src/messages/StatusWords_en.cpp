// SPDX-License-Identifier: MIT
// The status words in English: the batch command's language outside a Japanese locale.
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

// Words the codec's outcomes in English. The english function switches on the status, and
// sentences with variable parts take them from the typed detail, read through as, which gives null
// when the detail holds another alternative. The helpers in the unnamed namespace word mask,
// setting and side-limit details as phrases without a full stop, to be set inside a sentence.
// Nothing here keeps state. The Japanese file has the same structure, so a new status or detail
// needs words in both.
QString bmpMasks(const BmpMaskDetail& masks) {
  switch (masks.problem) {
    case BmpMaskDetail::Problem::BeyondPixelBits:
      return QStringLiteral("BMP colour mask %1 beyond %2 bits")
          .arg(maskText(masks.mask))
          .arg(masks.pixelBits);
    case BmpMaskDetail::Problem::Gaps:
      return QStringLiteral("BMP colour mask %1 with gaps").arg(maskText(masks.mask));
    case BmpMaskDetail::Problem::Overlap:
      return QStringLiteral("overlapping BMP colour masks");
    case BmpMaskDetail::Problem::AllZero:
      return QStringLiteral("BMP colour masks all zero");
  }
  return {};
}

// Gives the phrase for the parentheses of the BadSettings sentence: JpegQuality with value 150
// makes "invalid save settings (JPEG quality 150)". A missing picture is the one case that leaves
// the value out.
QString settingText(const SettingDetail& setting) {
  switch (setting.of) {
    case SettingDetail::Of::Picture:
      return QStringLiteral("no picture");
    case SettingDetail::Of::PngChoice:
      return QStringLiteral("PNG choice %1").arg(setting.value);
    case SettingDetail::Of::JpegQuality:
      return QStringLiteral("JPEG quality %1").arg(setting.value);
    case SettingDetail::Of::WebpQuality:
      return QStringLiteral("WebP quality %1").arg(setting.value);
    case SettingDetail::Of::SaveFormat:
      return QStringLiteral("format %1").arg(setting.value);
    case SettingDetail::Of::SampleFormat:
      return QStringLiteral("samples of format %1").arg(setting.value);
  }
  return {};
}

// Both sides and the limit go in ungrouped: 20000 x 300 against a WebP limit of 16383 reads "WebP:
// 20000 x 300 > 16383". An Of value other than WebpSide is labelled JPEG, so a further format
// needs its own branch. Without a LimitDetail the result is empty.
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

// The switch has no default, so a compiler that checks enum switches can point out a Status left
// without words. The reason is fetched once up front; only the read, write, unsupported and
// corrupt cases use it.
QString english(const Outcome& outcome) {
  const QString reason = reasonText(outcome);
  switch (outcome.status) {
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
      return reason.isEmpty() ? QStringLiteral("reading failed")
                              : QStringLiteral("reading failed (%1)").arg(reason);
    case Status::NotPicture:
      return QStringLiteral("not a picture in a format that can be read (BMP, JPEG, GIF, PNG, TIFF, WebP)");
    case Status::Unsupported: {
      // A detail holds one alternative at a time, so at most one of reason, mask problem and
      // format name fills kind, and the order of the checks does not matter. If none does, the
      // sentence names no kind.
      QString kind = reason;
      if (const auto* masks = as<BmpMaskDetail>(outcome)) kind = bmpMasks(*masks);
      if (const auto* format = as<FormatDetail>(outcome)) kind = format->name;
      return kind.isEmpty() ? QStringLiteral("a kind of picture that cannot be read")
                            : QStringLiteral("%1 pictures cannot be read").arg(kind);
    }
    case Status::TooLarge:
      // LimitDetail also carries row and side limits, so its kind is tested too; one of another
      // kind drops through, past the SizeDetail test, to the sentence without dimensions.
      if (const auto* limit = as<LimitDetail>(outcome); limit && limit->of == LimitDetail::Of::StreamBytes)
        return QStringLiteral(
                   "the input goes on past %1 bytes, more than a file of the picture it claims to be holds")
            .arg(grouped(limit->value));
      if (const auto* size = as<SizeDetail>(outcome))
        return QStringLiteral(
                   "the picture is too large (%1 x %2 pixels); the limit is %3 pixels (16384 x 16384)")
            .arg(size->width)
            .arg(size->height)
            .arg(pixelLimit());
      // The count comes from codec::kMaxPixels, while 16384 x 16384 (268,435,456) is written into
      // the sentence. If that constant changes, this sentence, the one above and their Japanese
      // counterparts have to change with it.
      return QStringLiteral("the picture is too large; the limit is %1 pixels (16384 x 16384)")
          .arg(pixelLimit());
    case Status::RowTooLarge: {
      const auto* limit = as<LimitDetail>(outcome);
      return QStringLiteral("the picture is too wide (one row exceeds %1)")
          .arg(limit ? QString::number(limit->value) : QString());
    }
    case Status::NoMemory:
      return QStringLiteral("not enough memory");
    case Status::Truncated:
      return QStringLiteral("the file is cut short");
    case Status::NoPictureData:
      return QStringLiteral("no picture data: the file holds headers but no pixels");
    case Status::Corrupt:
      // Each arg call replaces the lowest-numbered marker left, not the next one in the text. The
      // calls therefore run passes, data bytes, free passes, blocks per byte, free blocks,
      // although %5 stands before %4 in the sentence.
      if (const auto* work = as<ScanWorkDetail>(outcome))
        return QStringLiteral(
                   "the file is corrupt: its scans went over the picture %1 times on only %2 bytes of data, "
                   "more than %3 passes, %5 blocks and %4 blocks a byte allow")
            .arg(work->passes)
            .arg(grouped(work->dataBytes))
            .arg(codec::kJpegFreePasses)
            .arg(codec::kJpegBlocksPerByte)
            .arg(grouped(codec::kJpegFreeBlocks));
      return reason.isEmpty() ? QStringLiteral("the file is corrupt")
                              : QStringLiteral("the file is corrupt (%1)").arg(reason);
    case Status::BadSettings: {
      const auto* setting = as<SettingDetail>(outcome);
      return setting ? QStringLiteral("invalid save settings (%1)").arg(settingText(*setting))
                     : QStringLiteral("invalid save settings");
    }
    case Status::TooLargeForFormat:
      return QStringLiteral("the picture is too large for this file format (%1)").arg(sideLimit(outcome));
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
      return reason.isEmpty() ? QStringLiteral("writing failed")
                              : QStringLiteral("writing failed (%1)").arg(reason);
  }
  return {};
}

}  // namespace pelorin::words
