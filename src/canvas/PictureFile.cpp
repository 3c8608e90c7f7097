#include "canvas/PictureFile.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace pelorin {

LoadedPicture LoadPicture(const QString& path) {
  LoadedPicture result;
  if (path.isEmpty()) return result;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  if (format != "bmp" && format != "jpeg" && format != "gif") {
    result.error = reader.canRead() || !format.isEmpty() ? QStringLiteral("この形式は読み込めません")
                                                         : reader.errorString();
    if (result.error.isEmpty()) result.error = QStringLiteral("画像ファイルではありません");
    return result;
  }
  QImage image = reader.read();
  if (image.isNull()) {
    result.error = reader.errorString();
    return result;
  }
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = flat;
  }
  result.picture = image.convertToFormat(QImage::Format_RGB32);
  return result;
}

bool SavePicture(const QImage& picture, QIODevice& device, QString* error) {
  QImageWriter writer(&device, "bmp");
  if (writer.write(picture.convertToFormat(QImage::Format_RGB32))) return true;
  if (error) *error = writer.errorString();
  return false;
}

}  // namespace pelorin
