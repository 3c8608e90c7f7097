#include "save/SaveCommand.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "platform/Dialogs.h"
#include "save/PictureWriter.h"

namespace pelorin {

QString saveFilter(std::uint8_t saveFormat) {
  switch (saveFormat) {
    case 0:
      return QStringLiteral("ビットマップファイル(.bmp)|*.bmp|");
    case 1:
      return QStringLiteral("PNGファイル(.png)|*.png|");
    case 2:
      return QStringLiteral("JPEGファイル(.jpg)|*.jpg|");
    default:
      return QString();
  }
}

bool runSaveCommand(CommonDialog& dialog, MessageService& messages, QWidget* parent, const QImage& picture,
                    const SaveSettings& settings) {
  const QString filter = saveFilter(settings.SaveFormat);
  if (!filter.isEmpty()) dialog.Filter = filter;
  if (!dialog.ShowSave(parent)) return false;
  if (filter.isEmpty()) return false;  // no such format: nothing to write
  const QString path = dialog.FileName;
  const bool existed = QFileInfo(path).isFile();
  QString error;
  // The slowest PNG choice takes seconds on a large picture.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool saved = savePictureFile(picture, settings, path, &error);
  QGuiApplication::restoreOverrideCursor();
  if (saved) return true;
  QString text =
      QStringLiteral("「%1」を保存できませんでした。\n%2").arg(QDir::toNativeSeparators(path), error);
  if (existed) text += QStringLiteral("\n元のファイルは変更されていません。");
  messages.error(parent, QStringLiteral("画像を保存"), text);
  return false;
}

}  // namespace pelorin
