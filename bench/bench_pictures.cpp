// SPDX-License-Identifier: MIT
// Writes the six benchmark pictures (bench/BenchPictures.h) at 6000 x 4000 into a folder, as PPM for
// the other tools, BMP for pelorin-cli and, for the photo, JPEG quality 95 for the whole-job timing,
// so that each tool can be timed as a whole process (bench/save_timing.sh); or one flat PNG of a few
// large colour areas, as drawings and scans of them are (bench/cold_runs.sh).
//
//   bench_pictures FOLDER
//   bench_pictures FILE.png WIDTH HEIGHT

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>

#include "fixtures/BenchPictures.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc == 4) {
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return 1;
    image.fill(qRgb(240, 240, 240));
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = width / 4; x < width / 2; ++x) row[x] = qRgb(200, 30, 30);
      if (y > height / 2)
        for (int x = width / 2; x < width * 3 / 4; ++x) row[x] = qRgb(30, 30, 200);
    }
    return QImageWriter(QString::fromLocal8Bit(argv[1]), "png").write(image) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_pictures FOLDER | bench_pictures FILE.png WIDTH HEIGHT\n");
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
