// SPDX-License-Identifier: MIT
#pragma once
// Picture files for the load tests, written into a temporary folder: made byte by byte or with
// Qt's writers, never copied from the public suites.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "fixtures/TestPictures.h"
#include "support/PngBytes.h"

// How a failed comparison names a picture.
inline void PrintTo(const QImage& image, std::ostream* os) {
  *os << "QImage " << image.width() << "x" << image.height() << " format " << int(image.format());
}

namespace pelorin::test {

inline const QString kTestData = QStringLiteral(PELORIN_TESTDATA_DIR);

// 7 x 5 pixels, every one different.
inline QImage sampleImage(QSize size = QSize(7, 5)) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb(x * 30 % 256, y * 40 % 256, (x + y) % 256));
  return image;
}

// Pseudo-random pixels, which no encoder can squeeze: a cut of their file is a real cut.
inline QImage noiseImage(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  quint32 state = 12345;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y, 0xFF000000u | (state >> 8));
    }
  return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return buffer.data();
}

// A 1 x 1 GIF whose one pixel is red.
inline QByteArray tinyGif() {
  return QByteArray(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00"
      "\xFF\x00\x00\x00\x00\xFF"
      "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
      "\x02\x02\x44\x01\x00\x3B",
      35);
}

// A PNG whose header claims this size; its data holds no rows.
inline QByteArray pngClaiming(quint32 width, quint32 height) {
  return pngFile(width, height, 8, 2, QByteArray(16, '\0'));
}

// A PNG whose first IDAT checksum is wrong.
inline QByteArray pngWithBadChecksum() {
  QByteArray bytes = encoded(noiseImage(QSize(16, 16)), "png");
  const qsizetype idat = bytes.indexOf("IDAT");
  const quint32 length = qFromBigEndian<quint32>(bytes.constData() + idat - 4);
  bytes[idat + 4 + qsizetype(length)] = char(bytes[idat + 4 + qsizetype(length)] ^ 0x55);
  return bytes;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  file.write(bytes);
  return path;
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace pelorin::test
