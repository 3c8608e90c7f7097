#include "load/LoadPng.h"

#include <QFile>

#include "canvas/Canvas.h"
#include "canvas/PictureFile.h"
#include "codec/PngReader.h"
#include "load/PngProbe.h"
#include "load/PngReadText.h"

namespace pelorin {

PngLoad LoadPng(Canvas& canvas, const QString& path) {
  PngLoad result;
  PngProbe probe;
  {
    QFile file(path);
    if (const QString why = openPictureFile(file); !why.isEmpty()) {
      result.error = why;
      return result;
    }
    probe = probePng(file);
  }  // closed before the decoder opens it by its path
  if (!probe.isPng) {
    result.error = pngReadText({codec::Status::NotPicture, {}});
    return result;
  }
  result.isPng = true;

  QImage picture;
  if (const codec::Outcome outcome = codec::DCReadPNG(path, &picture); outcome.status != codec::Status::Ok) {
    result.error = pngReadText(outcome);
    return result;
  }
  if (picture.width() != qint64(probe.width) || picture.height() != qint64(probe.height)) {
    // The file changed between the probe and the decode.
    result.error = pngReadText({codec::Status::Corrupt, {}});
    return result;
  }

  canvas.setVisible(false);
  // Sizing the canvas to the header and drawing the picture at (0, 0) in one step: the picture is
  // shared, and no blank image of the new size is made only to be covered.
  canvas.setImage(picture);
  canvas.Refresh();
  canvas.setVisible(true);
  result.ok = true;
  result.error.clear();
  result.picture = picture;
  return result;
}

}  // namespace pelorin
