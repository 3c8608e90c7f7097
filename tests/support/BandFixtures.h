// SPDX-License-Identifier: MIT
#pragma once
// What the tests of pictures in bands share: a picture's survey found by looking at it whole, the
// file of a picture in any save settings, and a file's bytes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "codec/PngRows.h"
#include "save/PictureWriter.h"
#include "save/RowWriters.h"

namespace pelorin::test {

// What a band writer is told, found by looking at the whole picture.
inline RowSurvey surveyOf(const QImage& picture) {
  RowSurvey survey;
  survey.pngLayout = codec::choosePngLayout(picture);
  survey.grey = survey.blackAndWhite = true;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = row[x] | 0xFF000000u;
      survey.grey = survey.grey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
      survey.blackAndWhite = survey.blackAndWhite && (p == 0xFF000000u || p == 0xFFFFFFFFu);
    }
  }
  return survey;
}

// The picture's file as writePicture writes it.
inline QByteArray savedAs(const QImage& picture, const SaveSettings& settings) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writePicture(picture, settings, buffer).ok());
  return bytes;
}

// Empty when there is no such file.
inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace pelorin::test
