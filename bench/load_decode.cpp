// SPDX-License-Identifier: MIT
// Image loading: decoding 6000 x 4000 PNG and JPEG files, our readers beside Qt's own readers on the
// same files in the same run. The pictures are made once per run in a temporary folder.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "codec/JpegReader.h"
#include "codec/PictureFile.h"
#include "codec/PngReader.h"
#include "codec/RowStream.h"
#include "load/ReadPicture.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

// A few large areas of one colour each, as a drawing or a scan of one would be.
QImage flatImage() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(qRgb(240, 240, 240));
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = kWidth / 4; x < kWidth / 2; ++x) row[x] = qRgb(200, 30, 30);
    if (y > kHeight / 2)
      for (int x = kWidth / 2; x < kWidth * 3 / 4; ++x) row[x] = qRgb(30, 30, 200);
  }
  return image;
}

// Smooth gradients under fine noise, as a photograph is.
QImage photoImage() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng.bounded(16));
      row[x] = qRgb((x * 255 / kWidth + n) & 255, (y * 255 / kHeight + n) & 255, ((x + y) / 40 + n) & 255);
    }
  }
  return image;
}

QString pictureFile(const char* name, const char* format, QImage (*make)(), int quality = -1) {
  const QString path = QDir(workDir().path()).filePath(QString::fromLatin1(name));
  if (!QFile::exists(path)) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    writer.write(make());
  }
  return path;
}

QString flatPng() { return pictureFile("flat.png", "png", flatImage); }
QString photoPng() { return pictureFile("photo.png", "png", photoImage); }
QString photoJpeg() { return pictureFile("photo.jpg", "jpeg", photoImage, 90); }
QString flatJpeg() { return pictureFile("flat.jpg", "jpeg", flatImage, 90); }

void setFileSize(benchmark::State& state, const QString& path) {
  state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * qint64(kWidth) * kHeight);
}

void BM_PngOurs(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    QImage picture;
    if (!pelorin::codec::DCReadPNG(path, &picture).ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.constBits());
  }
  setFileSize(state, path);
}

// Takes each band and lets it go, as a job that never holds the picture does.
class DroppedRows : public pelorin::codec::RowTarget {
 public:
  pelorin::codec::Outcome start(qint64, qint64) override { return {}; }
  pelorin::codec::Outcome take(uchar* rows, qsizetype, int) override {
    benchmark::DoNotOptimize(rows);
    return {};
  }
};

// Our PNG reader in bands of rows, never holding the picture.
void BM_PngRows(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  const pelorin::codec::RowLimits limits{0x7FFFFFFF, 0x7FFFFFFF, qint64(1) << 62};
  for (auto _ : state) {
    QFile device(path);
    DroppedRows target;
    if (!device.open(QIODevice::ReadOnly) || !pelorin::codec::readPngRows(device, target, limits).ok())
      state.SkipWithError("decode failed");
  }
  setFileSize(state, path);
}

void BM_PngQt(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    QImageReader reader(path, "png");
    QImage picture = reader.read();
    if (picture.isNull()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.constBits());
  }
  setFileSize(state, path);
}

// The whole way a file takes in: content probe, structure checks, decode, flattening.
void BM_ReadPicture(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    const pelorin::PictureRead loaded = pelorin::readPicture(path);
    if (!loaded.outcome.ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.picture.constBits());
  }
  setFileSize(state, path);
}

void BM_JpegQt(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    QImageReader reader(path, "jpeg");
    QImage picture = reader.read();
    if (picture.isNull()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.constBits());
  }
  setFileSize(state, path);
}

// Our JPEG reader alone: header, decode straight into the RGB32 rows.
void BM_JpegOurs(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    QFile device(path);
    QImage picture;
    if (!device.open(QIODevice::ReadOnly) ||
        pelorin::codec::readJpeg(device, &picture).status != pelorin::codec::Status::Ok)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.constBits());
  }
  setFileSize(state, path);
}

// The same decoding in bands of its own size: no slower than the whole picture.
void BM_JpegRows(benchmark::State& state, QString (*file)()) {
  const QString path = file();
  for (auto _ : state) {
    QFile device(path);
    DroppedRows target;
    if (!device.open(QIODevice::ReadOnly) ||
        pelorin::codec::readJpegRows(device, target, {65535, 65535, qint64(65535) * 65535}).status !=
            pelorin::codec::Status::Ok)
      state.SkipWithError("decode failed");
  }
  setFileSize(state, path);
}

BENCHMARK_CAPTURE(BM_PngOurs, flat, flatPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_PngRows, flat, flatPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_PngQt, flat, flatPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_ReadPicture, flat_png, flatPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_PngOurs, photo, photoPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_PngRows, photo, photoPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_PngQt, photo, photoPng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_ReadPicture, photo_jpeg, photoJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegOurs, photo, photoJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegRows, photo, photoJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegQt, photo, photoJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_ReadPicture, flat_jpeg, flatJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegOurs, flat, flatJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegRows, flat, flatJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_JpegQt, flat, flatJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
