// SPDX-License-Identifier: MIT
#include "load/LoadPng.h"

#include <QFile>

#include "canvas/Canvas.h"
#include "codec/FileAccess.h"
#include "load/PngProbe.h"
#include "load/ReadPicture.h"

namespace pelorin {

PngLoad LoadPng(Canvas& canvas, const QString& path) {
  PngLoad result;
  QFile file;
  if (const codec::Outcome opened = codec::openRegularFile(path, file); !opened.ok()) {
    result.status = opened.status;
    return result;
  }
  const PngProbe probe = probePng(file);
  if (!probe.isPng) {
    result.status = codec::Status::NotPicture;
    return result;
  }
  result.isPng = true;

  // Decoded from the file the probe looked at, so that it cannot change in between.
  PictureRead read = readPicture(file);
  if (read.ok() && read.format != codec::PictureFormat::Png) read.status = codec::Status::Corrupt;
  if (!read.ok()) {
    result.status = read.status;
    result.detail = read.detail;
    return result;
  }

  canvas.setVisible(false);
  // Sizing the canvas to the header and drawing the picture at (0, 0) in one step: the picture is
  // shared, and no blank image of the new size is made only to be covered.
  canvas.setImage(read.picture);
  canvas.Refresh();
  canvas.setVisible(true);
  result.ok = true;
  result.status = codec::Status::Ok;
  result.picture = read.picture;
  return result;
}

}  // namespace pelorin
