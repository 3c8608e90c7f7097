// SPDX-License-Identifier: MIT
// The label commands as whole pelorin-cli processes on a 6000 x 4000 label picture of 20 classes
// (an RGB PNG, as segmentation data sets keep them), each round timing side by side: one mask job
// of one class, split into 20 masks, 20 mask jobs one class each, and classes into one class map.
// The ratios come from the same rounds.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kClasses = 20;

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

// PELORIN_BENCH_DIR keeps the pictures in a folder of one's own, to time single commands there too.
QString at(const QString& name) {
  const QString kept = qEnvironmentVariable("PELORIN_BENCH_DIR");
  return QDir(kept.isEmpty() ? workDir().path() : kept).filePath(name);
}

QRgb classColour(int k) { return qRgb((k * 97) & 0xFF, (k * 57 + 40) & 0xFF, (k * 31 + 200) & 0xFF); }

QString colourText(int k) {
  const QRgb c = classColour(k);
  return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Regions of 120 x 80 pixels, each a class, split along a diagonal into two classes now and then,
// the way objects meet in a segmentation picture.
void makeInputs() {
  if (QFile::exists(at(QStringLiteral("labels.png")))) return;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(11);
  const int across = kWidth / 120, down = kHeight / 80;
  std::vector<int> first(std::size_t(across * down)), second(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = int(random() % kClasses) + 1;
    second[i] = random() % 3 == 0 ? int(random() % kClasses) + 1 : first[i];
  }
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t region = std::size_t((y / 80) * across + x / 120);
      row[x] = classColour((x % 120) * 80 > (y % 80) * 120 ? first[region] : second[region]);
    }
  }
  QImageWriter(at(QStringLiteral("labels.png")), "png").write(image);
  QFile palette(at(QStringLiteral("classes.txt")));
  palette.open(QIODevice::WriteOnly);
  for (int k = 1; k <= kClasses; ++k)
    palette.write(QStringLiteral("c%1,%2\n").arg(k).arg(colourText(k)).toUtf8());
}

double run(const QStringList& arguments) {
  QElapsedTimer clock;
  clock.start();
  QProcess process;
  process.start(QStringLiteral(PELORIN_CLI_PATH), arguments);
  if (!process.waitForFinished(300000) || process.exitCode() != 0) return -1;
  return double(clock.nsecsElapsed()) / 1e9;
}

void BM_LabelJobs(benchmark::State& state) {
  makeInputs();
  const QString input = at(QStringLiteral("labels.png"));
  const QString palette = at(QStringLiteral("classes.txt"));
  const QStringList common = {QStringLiteral("--force")};
  double mask = 0, split = 0, masks = 0, classes = 0;
  for (auto _ : state) {
    const double m = run(QStringList{QStringLiteral("mask"), QStringLiteral("--find"), colourText(1),
                                     QStringLiteral("-o"), at(QStringLiteral("one.png")), input} +
                         common);
    const double s = run(QStringList{QStringLiteral("split"), QStringLiteral("--palette"), palette,
                                     QStringLiteral("--out-dir"), at(QStringLiteral("split")), input} +
                         common);
    double twenty = 0;
    for (int k = 1; k <= kClasses && twenty >= 0; ++k) {
      const double one =
          run(QStringList{QStringLiteral("mask"), QStringLiteral("--find"), colourText(k),
                          QStringLiteral("-o"), at(QStringLiteral("mask%1.png").arg(k)), input} +
              common);
      twenty = one < 0 ? -1 : twenty + one;
    }
    const double c = run(QStringList{QStringLiteral("classes"), QStringLiteral("--palette"), palette,
                                     QStringLiteral("-o"), at(QStringLiteral("map.png")), input} +
                         common);
    if (m < 0 || s < 0 || twenty < 0 || c < 0) {
      state.SkipWithError("pelorin-cli failed");
      return;
    }
    mask += m;
    split += s;
    masks += twenty;
    classes += c;
  }
  const double n = double(state.iterations());
  state.counters["mask_s"] = mask / n;
  state.counters["split_s"] = split / n;
  state.counters["20masks_s"] = masks / n;
  state.counters["classes_s"] = classes / n;
  state.counters["split_vs_mask"] = split / mask;
  state.counters["20masks_vs_split"] = masks / split;
  state.counters["classes_vs_mask"] = classes / mask;
}
BENCHMARK(BM_LabelJobs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
