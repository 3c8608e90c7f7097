/*
 * Looks at the first bytes of the file to choose a decoder, then passes on the path rather than
 * the open file: PNG content goes to codec::DCReadPNG, everything else to LoadPicture.
 */
#include "load/PictureLoader.h"

#include <QFile>

#include "codec/PngReader.h"
#include "load/PngProbe.h"
#include "load/PngReadText.h"

namespace pelorin {

LoadedPicture loadPictureFile(const QString& path) {
  LoadedPicture result;
  if (path.isEmpty()) {
    result.error = QStringLiteral("ファイルが指定されていません。");
    return result;
  }
  bool isPng = false;
  {
    QFile file(path);
    if (const QString why = openPictureFile(file); !why.isEmpty()) {
      result.error = why;
      return result;
    }
    isPng = probePng(file).isPng;
  }
  if (!isPng) return LoadPicture(path);
  if (const codec::Outcome outcome = codec::DCReadPNG(path, &result.picture);
      outcome.status != codec::Status::Ok) {
    // Whatever a failed decode left behind is dropped, so an error comes with a null picture.
    result.picture = QImage();
    result.error = pngReadText(outcome);
  }
  return result;
}

}  // namespace pelorin
