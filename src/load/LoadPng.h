// SPDX-License-Identifier: MIT
#pragma once
// LoadPng: the PNG way into a canvas. The file's signature and header size are probed, then the
// one picture reader decodes the same open file into a picture of its own, which reaches the
// canvas only when the whole file decoded.

#include <QImage>
#include <QString>

#include "codec/Status.h"

namespace pelorin {

class Canvas;

struct PngLoad {
  bool ok = false;     // the file is a PNG and the canvas now holds all of it
  bool isPng = false;  // the file starts with the PNG signature
  QImage picture;      // the decoded picture, Format_RGB32, shared with the canvas; null unless ok
  codec::Status status = codec::Status::Ok;  // why not
  QString detail;                            // what the words for status need
};

// On success the canvas has been hidden, given the header's width and height, drawn with the
// picture at (0, 0) 1:1, refreshed and shown again. On any failure, a file without the PNG
// signature or one the decoder rejects, the canvas is untouched.
PngLoad LoadPng(Canvas& canvas, const QString& path);

}  // namespace pelorin
