#include "save/PictureWriter.h"

#include <QFileInfo>
#include <QSaveFile>

#include "canvas/PictureFile.h"
#include "codec/JpegWriter.h"
#include "codec/PngWriter.h"

namespace pelorin {

namespace {

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// A BMP header carries the picture's dots per metre, which differ with where the picture came
// from (a decoder, the screen); one fixed value, 96 dots per inch, lets the pixels alone decide the bytes.
constexpr int kBmpDotsPerMetre = 3780;

QImage withFixedDensity(const QImage& image) {
  if (image.dotsPerMeterX() == kBmpDotsPerMetre && image.dotsPerMeterY() == kBmpDotsPerMetre) return image;
  QImage fixed = image;
  fixed.setDotsPerMeterX(kBmpDotsPerMetre);
  fixed.setDotsPerMeterY(kBmpDotsPerMetre);
  return fixed;
}

}  // namespace

bool writePicture(const QImage& image, const SaveSettings& settings, QIODevice& device, QString* error) {
  if (image.isNull()) return fail(error, QStringLiteral("保存する画像がありません"));
  switch (settings.SaveFormat) {
    case 0: {
      QString reason;
      if (SavePicture(withFixedDensity(image), device, &reason)) return true;
      return fail(error, QStringLiteral("BMP の書き出しに失敗しました（%1）").arg(reason));
    }
    case 1:
      if (settings.SaveLevel > 2)
        return fail(error, QStringLiteral("PNG の圧縮の選択 %1 はありません").arg(settings.SaveLevel));
      return codec::writePng(image, codec::PngCompression(settings.SaveLevel), device, error);
    case 2:
      return codec::writeJpeg(image, {settings.SaveLevel, settings.SaveProgressive != 0}, device, error);
    default:
      return fail(error, QStringLiteral("保存形式 %1 はありません").arg(settings.SaveFormat));
  }
}

bool savePictureFile(const QImage& image, const SaveSettings& settings, const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    const QFileInfo target(path);
    if (target.isDir()) return fail(error, QStringLiteral("同じ名前のフォルダがあります"));
    if (!QFileInfo(target.absolutePath()).isDir())
      return fail(error, QStringLiteral("保存先のフォルダがありません"));
    return fail(error, QStringLiteral("書き込み用に開けません（%1）").arg(file.errorString()));
  }
  if (!writePicture(image, settings, file, error)) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit())
    return fail(error, QStringLiteral("書き終えられませんでした（%1）").arg(file.errorString()));
  return true;
}

}  // namespace pelorin
