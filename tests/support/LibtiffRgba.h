// SPDX-License-Identifier: MIT
#pragma once
// A TIFF as libtiff's own RGBA reading gives it: rows top to bottom, colours premultiplied by their
// alpha (as libtiff returns them). A reference to hold our reader to; the test links libtiff.
#include <tiffio.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace pelorin::test {

// Format_ARGB32 holding libtiff's values as they are; null when libtiff cannot read the file.
inline QImage libtiffRgba(const QString& path) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!tif) return {};
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(std::size_t(w) * h);
  const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  if (!ok) return {};
  QImage picture(int(w), int(h), QImage::Format_ARGB32);
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(int(y)));
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = raster[std::size_t(y) * w + x];
      row[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
    }
  }
  return picture;
}

}  // namespace pelorin::test
