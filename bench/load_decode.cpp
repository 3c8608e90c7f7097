// SPDX-License-Identifier: MIT
// Image loading: decoding 6000 x 4000 PNG and JPEG files, our readers beside Qt's own readers on the
// same files in the same run; an 8192 x 8192 picture as baseline and as progressive JPEG of many
// scans, ours beside libjpeg's plain decode. The pictures are made once per run in a temporary folder.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

#include "codec/JpegReader.h"
#include "codec/PictureFile.h"
#include "codec/PngReader.h"
#include "codec/RowStream.h"
#include "load/ReadPicture.h"

namespace {

// The timed loops below decode a file that already exists. Each benchmark gets a function that
// returns a path and calls it before its loop, so drawing and writing a picture never count as
// decoding time. The readers of one format are registered with the same path functions, and so
// read the same bytes. Every iteration decodes into a fresh picture and passes its pixel pointer
// to DoNotOptimize, and setFileSize adds the counters after the loop.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The folder is made on the first call and removed with its files when the static is destroyed at
// normal exit.
QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

// A few large areas of one colour each, as a drawing or a scan of one would be.
QImage flatImage() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(qRgb(240, 240, 240));
  // Every row is red from x = 1500 to 2999. Rows 2001 to 3999 are also blue from x = 3000 to 4499.
  // The rest stays light grey.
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
  // The fixed seed gives the same noise in every run, so file sizes can be compared between runs.
  QRandomGenerator rng(7);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng.bounded(16));
      // One n from 0 to 15 shifts all three channels of a pixel. The mask wraps instead of
      // clamping: at x = 5999 red is 254 + n, so n = 15 gives 269, which becomes 13.
      row[x] = qRgb((x * 255 / kWidth + n) & 255, (y * 255 / kHeight + n) & 255, ((x + y) / 40 + n) & 255);
    }
  }
  return image;
}

// Draws the picture only when the file is missing, so later benchmarks reuse it. The name alone is
// the key: a second call with the same name but another format or quality would get the first file
// back.
QString pictureFile(const char* name, const char* format, QImage (*make)(), int quality = -1) {
  const QString path = QDir(workDir().path()).filePath(QString::fromLatin1(name));
  if (!QFile::exists(path)) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    writer.write(make());
  }
  return path;
}

// These take no arguments so that BENCHMARK_CAPTURE can pass them as plain function pointers. A
// picture is drawn when a benchmark first asks for it, not at registration.
QString flatPng() { return pictureFile("flat.png", "png", flatImage); }
QString photoPng() { return pictureFile("photo.png", "png", photoImage); }
QString photoJpeg() { return pictureFile("photo.jpg", "jpeg", photoImage, 90); }
QString flatJpeg() { return pictureFile("flat.jpg", "jpeg", flatImage, 90); }

// Call it after the loop, when the iteration count is final. An item is a pixel, 24,000,000 per
// iteration, so the item rate reads as pixels per second. The file size is in units of 1,000,000
// bytes.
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
    // The reader is built inside the loop because each decode needs a new one that starts at the
    // head of the file. Opening the file is therefore part of the time.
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
    // The || stops at a failed open, so readJpeg only gets an open device. The open is timed here
    // too, as it is in BM_JpegQt.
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

constexpr int kScanSide = 8192;

// Smooth colour over the whole picture, as a large scan of a painting or a sky is: about 1.5 MB
// as progressive JPEG of the scans below at quality 90.
void smoothRow(int y, std::vector<JSAMPLE>& row) {
  const double down = std::cos(y / 900.0);
  for (int x = 0; x < kScanSide; ++x) {
    row[3 * std::size_t(x)] = JSAMPLE(std::lround(128 + 100 * std::sin(x / 700.0) * down));
    row[3 * std::size_t(x) + 1] = JSAMPLE(std::lround(128 + 100 * std::sin((x + y) / 1300.0)));
    row[3 * std::size_t(x) + 2] = JSAMPLE(x * 255 / kScanSide);
  }
}

// 43 scans: the DC of all components, ten spectral bands of each component's AC at a quarter of
// their precision, then two rounds of refinement in two bands each.
std::vector<jpeg_scan_info> manyScans() {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  const int bands[][2] = {{1, 2},   {3, 5},   {6, 9},   {10, 14}, {15, 20},
                          {21, 27}, {28, 35}, {36, 44}, {45, 54}, {55, 63}};
  for (int c = 0; c < 3; ++c)
    for (const auto& band : bands) scans.push_back({1, {c, 0, 0, 0}, band[0], band[1], 0, 2});
  for (int bit = 2; bit > 0; --bit)
    for (int c = 0; c < 3; ++c) {
      scans.push_back({1, {c, 0, 0, 0}, 1, 5, bit, bit - 1});
      scans.push_back({1, {c, 0, 0, 0}, 6, 63, bit, bit - 1});
    }
  return scans;
}

// The same picture through libjpeg's own encoder, baseline or under the scan script above.
QString smoothJpeg(const char* name, bool progressive) {
  const QString path = QDir(workDir().path()).filePath(QString::fromLatin1(name));
  if (QFile::exists(path)) return path;
  FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!out) return path;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = kScanSide;
  cinfo.image_height = kScanSide;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.optimize_coding = TRUE;
  const std::vector<jpeg_scan_info> scans = manyScans();
  if (progressive) {
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(3 * std::size_t(kScanSide));
  while (cinfo.next_scanline < cinfo.image_height) {
    smoothRow(int(cinfo.next_scanline), row);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
  return path;
}

QString smoothBaseline() { return smoothJpeg("smooth-baseline.jpg", false); }
QString smoothProgressive() { return smoothJpeg("smooth-43-scans.jpg", true); }

bool decodeOurs(const QString& path) {
  QFile device(path);
  QImage picture;
  if (!device.open(QIODevice::ReadOnly) ||
      pelorin::codec::readJpeg(device, &picture).status != pelorin::codec::Status::Ok)
    return false;
  benchmark::DoNotOptimize(picture.constBits());
  return true;
}

// libjpeg's own decode as its command-line decoder does it: RGB rows one at a time into one buffer.
bool decodeLibrary(const QString& path) {
  FILE* in = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!in) return false;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    benchmark::DoNotOptimize(row.data());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
  return errors.num_warnings == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The progressive file's decode time over the baseline file's, both decoded in every iteration in
// turns (which goes first alternates), so that a busy machine slows both alike. Medians.
void BM_JpegProgressiveOverBaseline(benchmark::State& state, bool (*decode)(const QString&)) {
  const QString baseline = smoothBaseline();
  const QString progressive = smoothProgressive();
  std::vector<double> base, prog;
  const auto timed = [&](const QString& path, std::vector<double>& into) {
    const auto start = std::chrono::steady_clock::now();
    if (!decode(path)) state.SkipWithError("decode failed");
    into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  for (auto _ : state) {
    if (base.size() % 2) {
      timed(progressive, prog);
      timed(baseline, base);
    } else {
      timed(baseline, base);
      timed(progressive, prog);
    }
  }
  if (base.empty()) return;
  state.counters["baseline_ms"] = median(base) * 1e3;
  state.counters["progressive_ms"] = median(prog) * 1e3;
  state.counters["ratio"] = median(prog) / median(base);
  state.counters["progressive_MB"] = double(QFileInfo(progressive).size()) / 1e6;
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
BENCHMARK_CAPTURE(BM_JpegProgressiveOverBaseline, ours_8192, decodeOurs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_JpegProgressiveOverBaseline, libjpeg_8192, decodeLibrary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  // The platform must be set before QGuiApplication is constructed, which reads it. Offscreen lets
  // the program run without a display, and a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
