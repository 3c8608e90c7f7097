/*
 * Loads a picture in stages ordered from cheap to costly, so that a broken or oversized file is
 * turned away before memory is spent on its pixels. LoadPicture opens the file, tells the format
 * from its content, has the headers checked, then decodes and flattens the result over white. The
 * stages share one open QFile, whose position is put back to the start between them. A failing
 * stage ends the load with its error text and a null picture. Saving goes the other way, from a
 * QImage to BMP on a device the caller supplies.
 */
#include "canvas/PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "codec/LimitText.h"
#include "codec/OverWhite.h"
#include "codec/PictureProbe.h"

namespace pelorin {

namespace {

// QImageReader's own limit, in megabytes, from ours: enough for kMaxPixels at 4 bytes a pixel.
constexpr int kAllocationLimitMb = int(codec::kMaxPixels * 4 / (1024 * 1024));

QString formatName(const QByteArray& format) {
  return format == "jpeg" ? QStringLiteral("JPEG") : QString::fromLatin1(format.toUpper());
}

// The text must not be empty, since ok() tells success by an empty error alone.
LoadedPicture refused(const QString& why) {
  LoadedPicture result;
  result.error = why;
  return result;
}

// Checks what the headers claim before a pixel is decoded. Empty when the file may be decoded.
QString checkStructure(QFile& file, const QByteArray& format, bool* complete) {
  // Whatever is neither JPEG nor GIF goes to the BMP probe, so the caller must have ruled out
  // other formats.
  const codec::PictureStructure s = format == "jpeg"  ? codec::probeJpeg(file)
                                    : format == "gif" ? codec::probeGif(file)
                                                      : codec::probeBmp(file);
  *complete = s.complete;
  if (!s.parsed) return QStringLiteral("ファイルが壊れているか、途中で切れています。");
  if (s.width == 0 || s.height == 0)
    return QStringLiteral("ファイルが壊れています（画像の大きさが 0 です）。");
  if (!codec::withinPixelLimit(s.width, s.height)) return codec::tooLargeText(s.width, s.height);
  // A GIF frame carries its own size apart from the screen's, so a small screen does not prove a
  // small frame.
  if (format == "gif" && s.frameWidth * s.frameHeight > codec::kMaxPixels)
    return codec::tooLargeText(s.frameWidth, s.frameHeight);
  // A progressive JPEG may go over the whole picture once per scan, so a small file could
  // otherwise cost very long decoding.
  if (s.scans > codec::kMaxJpegScans)
    return QStringLiteral("JPEG のスキャンが多すぎます（%1 を超えています）。").arg(codec::kMaxJpegScans);
  // A short JPEG or GIF passes; *complete then tells the caller to mark the result.
  if (format == "bmp" && !s.complete) return QStringLiteral("ファイルが途中で切れています。");
  return QString();
}

}  // namespace

// On success the file is left open at its start. A folder also exists, so it is tested first to
// get its own message.
QString openPictureFile(QFile& file) {
  const QFileInfo info(file.fileName());
  if (info.isDir()) return QStringLiteral("フォルダーは開けません。");
  if (!info.exists()) return QStringLiteral("ファイルが見つかりません。");
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral(
        "ファイルを開けません（読み取りが許されていないか、ほかのプログラムが使っています）。");
  if (file.size() == 0) return QStringLiteral("ファイルが空です。");
  return QString();
}

LoadedPicture LoadPicture(const QString& path) {
  // This result has no error and a null picture, so ok() alone does not promise pixels.
  if (path.isEmpty()) return LoadedPicture();
  QFile file(path);
  if (const QString why = openPictureFile(file); !why.isEmpty()) return refused(why);

  QByteArray format;
  {
    QImageReader sniffer(&file);  // a device has no name: the content decides
    format = sniffer.format();
  }
  if (format != "bmp" && format != "jpeg" && format != "gif") {
    if (format.isEmpty()) return refused(QStringLiteral("画像ファイルではないか、対応していない形式です。"));
    return refused(QStringLiteral("この形式（%1）は開けません。").arg(formatName(format)));
  }

  bool complete = false;
  // The probes and the decoder read from the current position, so the file is rewound before each
  // of them.
  if (!file.seek(0)) return refused(QStringLiteral("ファイルの読み込み中にエラーが起きました。"));
  if (const QString why = checkStructure(file, format, &complete); !why.isEmpty()) return refused(why);
  if (!file.seek(0)) return refused(QStringLiteral("ファイルの読み込み中にエラーが起きました。"));

  // Set once, so that loads on several threads do not race on Qt's global.
  static const bool limitSet = (QImageReader::setAllocationLimit(kAllocationLimitMb), true);
  Q_UNUSED(limitSet);
  QImageReader reader(&file, format);
  reader.setAutoTransform(false);
  // The decoder reads the size for itself and may differ from the probe, so its claim is held to
  // the same limit; an invalid size means it cannot tell yet.
  const QSize claimed = reader.size();
  if (claimed.isValid() && !codec::withinPixelLimit(claimed.width(), claimed.height()))
    return refused(codec::tooLargeText(claimed.width(), claimed.height()));
  QImage image;
  if (!reader.read(&image)) {
    if (reader.error() == QImageReader::InvalidDataError)
      return refused(
          QStringLiteral("ファイルが壊れているか、対応していない種類の %1 です。").arg(formatName(format)));
    return refused(QStringLiteral("ファイルを読み込めませんでした。"));
  }
  // Checked again on the real image, since the decoder may have been unable to name a size
  // beforehand.
  if (!codec::withinPixelLimit(image.width(), image.height()))
    return refused(codec::tooLargeText(image.width(), image.height()));

  LoadedPicture result;
  result.picture = codec::flattenOverWhite(std::move(image));
  if (result.picture.isNull()) return refused(QStringLiteral("画像を読み込むためのメモリが足りません。"));
  result.incomplete = !complete;
  return result;
}

bool SavePicture(const QImage& picture, QIODevice& device, QString* error) {
  QImageWriter writer(&device, "bmp");
  // The conversion drops any alpha channel. When writing fails, part of the file may already be on
  // the device.
  if (writer.write(picture.convertToFormat(QImage::Format_RGB32))) return true;
  if (error) *error = writer.errorString();
  return false;
}

}  // namespace pelorin
