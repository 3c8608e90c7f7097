// SPDX-License-Identifier: MIT
// The whole pelorin-cli process: open a 6000 x 4000 PNG, mask, save PNG choice 0; the same for
// 16384 x 16384; and a 640 x 480 picture end to end. Reports wall time per run and the child's peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

// A flat picture of a few large colour areas, as a drawing or a scan of one would be.
QString flatPicture(int w, int h, const QString& name) {
  const QString path = QDir(workDir().path()).filePath(name);
  if (QFile::exists(path)) return path;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(240, 240, 240));
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = w / 4; x < w / 2; ++x) row[x] = qRgb(200, 30, 30);
    if (y > h / 2)
      for (int x = w / 2; x < w * 3 / 4; ++x) row[x] = qRgb(30, 30, 200);
  }
  QImageWriter(path, "png").write(image);
  return path;
}

// A noisy, photo-like picture.
QString photoPicture(int w, int h, const QString& name) {
  const QString path = QDir(workDir().path()).filePath(name);
  if (QFile::exists(path)) return path;
  QImage image(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int n = int(rng.bounded(16));
      row[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 8 + n) & 255);
    }
  }
  QImageWriter(path, "png").write(image);
  return path;
}

void runCli(benchmark::State& state, const QString& input, const QStringList& extra) {
  const QString cli = QStringLiteral(PELORIN_CLI_PATH);
  const QString output = QDir(workDir().path()).filePath(QStringLiteral("out.png"));
  for (auto _ : state) {
    QProcess process;
    process.start(cli,
                  QStringList{QStringLiteral("mask"), QStringLiteral("--find"), QStringLiteral("200,30,30"),
                              QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--force"),
                              QStringLiteral("-o"), output, input} +
                      extra);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
      state.SkipWithError("pelorin-cli failed");
      return;
    }
  }
}

// Largest resident size of any child so far: the flat pictures run from small to large, so it is
// the one just run's peak (the 640 x 480 job's is not read).
double childPeakMB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_Cli_Flat6000x4000_MaskPng0(benchmark::State& state) {
  runCli(state, flatPicture(6000, 4000, QStringLiteral("flat.png")), {});
  state.counters["peak_MB"] = childPeakMB();
  state.counters["picture_MB"] = 6000.0 * 4000 * 4 / 1048576.0;
}
BENCHMARK(BM_Cli_Flat6000x4000_MaskPng0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The largest picture the pixel limit allows, flat: the PNG reader's peak should be the picture's
// 1,074 MB and little more (it inflates and unfilters in bands).
void BM_Cli_Flat16384x16384_MaskPng0(benchmark::State& state) {
  runCli(state, flatPicture(16384, 16384, QStringLiteral("flat16384.png")), {});
  state.counters["peak_MB"] = childPeakMB();
  state.counters["picture_MB"] = 16384.0 * 16384 * 4 / 1048576.0;
}
BENCHMARK(BM_Cli_Flat16384x16384_MaskPng0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Cli_Photo640x480(benchmark::State& state) {
  runCli(state, photoPicture(640, 480, QStringLiteral("photo640.png")), {});
}
BENCHMARK(BM_Cli_Photo640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
