// SPDX-License-Identifier: MIT
// Writes the six benchmark pictures (bench/BenchPictures.h) at 6000 x 4000 into a folder, as PPM for
// the other tools, BMP for pelorin-cli and, for the photo, JPEG quality 95 for the whole-job timing,
// so that each tool can be timed as a whole process (bench/save_timing.sh).
//
//   bench_pictures FOLDER

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

#include "fixtures/BenchPictures.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_pictures FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (pelorin::bench::BenchPicture p : pelorin::bench::kBenchPictures) {
    const QString base = folder.filePath(QString::fromLatin1(pelorin::bench::benchPictureName(p)));
    const QImage image = pelorin::bench::benchPicture(p, 6000, 4000).convertToFormat(QImage::Format_RGB888);
    bool ok =
        image.save(base + QStringLiteral(".ppm"), "PPM") && image.save(base + QStringLiteral(".bmp"), "BMP");
    if (p == pelorin::bench::BenchPicture::Photo) {
      QImageWriter jpeg(base + QStringLiteral(".jpg"), "jpeg");
      jpeg.setQuality(95);
      ok = ok && jpeg.write(image);
    }
    if (!ok) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(base));
      return 1;
    }
  }
  return 0;
}
