// SPDX-License-Identifier: MIT
#include "save/SaveCommand.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "messages/StatusWords.h"
#include "messages/WindowWords.h"
#include "platform/Dialogs.h"
#include "save/PictureWriter.h"

namespace pelorin {

QString saveFilter(std::uint8_t saveFormat) {
  switch (saveFormat) {
    case SaveFormats::Bmp:
      return windowWords().bmpFilter;
    case SaveFormats::Png:
      return windowWords().pngFilter;
    case SaveFormats::Jpeg:
      return windowWords().jpegFilter;
    // TIFF and WebP land here too, as the window does not offer them.
    default:
      return QString();
  }
}

QString askSavePath(CommonDialog& dialog, QWidget* parent, const SaveSettings& settings) {
  const QString filter = saveFilter(settings.SaveFormat);
  if (!filter.isEmpty()) dialog.Filter = filter;
  // The dialog is shown even for a format without a filter, but the path chosen then is dropped
  // and the caller sees the same empty result as for Cancel.
  if (!dialog.ShowSave(parent)) return QString();
  if (filter.isEmpty()) return QString();  // no such format: nothing to write
  return dialog.FileName;
}

SaveCommandResult runSaveCommand(CommonDialog& dialog, QWidget* parent, const QImage& picture,
                                 const SaveSettings& settings) {
  SaveCommandResult result;
  result.path = askSavePath(dialog, parent, settings);
  // Here asked stays false and the outcome keeps its initial value.
  if (result.path.isEmpty()) return result;
  result.asked = true;
  // Looked up before writing, because afterwards a successful save would have put a file there
  // itself. A folder of that name does not count.
  result.existed = QFileInfo(result.path).isFile();
  // The slowest PNG choice takes seconds on a large picture.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Uses the default Replace mode, as the dialog has already asked about overwriting. The call
  // blocks until the file is written, and the cursor is restored whatever the outcome.
  result.outcome = savePictureFile(picture, settings, result.path);
  QGuiApplication::restoreOverrideCursor();
  return result;
}

QString saveFailureText(const SaveCommandResult& result) {
  QString text = windowWords().saveFailed.arg(QDir::toNativeSeparators(result.path),
                                              statusText(result.outcome, Language::Japanese));
  // Adds that the old file was kept only where there was one.
  if (result.existed) text += windowWords().saveKeptOld;
  return text;
}

}  // namespace pelorin
