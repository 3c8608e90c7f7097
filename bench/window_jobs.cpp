// SPDX-License-Identifier: MIT
// A big load and a big save as the window runs them, in the background, with the window's event
// loop latency measured: the longest gap between two ticks of a 1 ms timer while the job runs
// (goal: under 100 ms). Beside each, the same job without the window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <random>

#include "app/FormMain.h"
#include "canvas/CanvasView.h"
#include "load/ReadPicture.h"
#include "save/Module1.h"
#include "save/PictureWriter.h"

namespace {

using namespace pelorin;

// Agrees to every question and drops every error, so that no message box waits for a user in the
// middle of a measurement.
struct QuietMessages : MessageService {
  bool confirm(QWidget*, const QString&, const QString&) override { return true; }
  void error(QWidget*, const QString&, const QString&) override {}
};

// Stands in for the file dialog and returns at once; answer has to be set before the click that
// asks for it.
struct OneAnswer : FileDialogBackend {
  QString answer;
  std::optional<QString> ask(QWidget*, const FileDialogRequest&) override { return answer; }
};

// Reports success before open() returns, without opening anything.
struct NoHelp : HelpOpener {
  void open(const QString&, std::function<void(Result)> done) override { done(Result::Opened); }
};

// A 6000 x 4000 picture like a photo: smooth light with fine noise.
const QImage& photo() {
  static const QImage image = [] {
    QImage made(6000, 4000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < made.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
      for (int x = 0; x < made.width(); ++x) {
        // From -4 to 4, the same for all three channels of a pixel. The fixed seed gives the same
        // noise in every run.
        const int n = int(random() % 9) - 4;
        // Each ramp runs from 0 to 249, as 5999 / 24, 3999 / 16 and 9998 / 40 all give 249. With
        // the noise the range is -4 to 253, so the clamp acts at the dark end.
        row[x] = qRgb(std::clamp(x / 24 + n, 0, 255), std::clamp(y / 16 + n, 0, 255),
                      std::clamp((x + y) / 40 + n, 0, 255));
      }
    }
    return made;
  }();
  return image;
}

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// Runs the event loop until the window's job has finished; the longest gap between ticks, in ms.
double turnUntilDone(FormMain& form) {
  // Work that holds up the window's thread also holds up the tick, so it shows as a gap. Ticks at
  // 1, 3, 60 and 62 ms give gaps of 1, 2, 57 and 2, and the result is 57.
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(1);
  // Both have to be clear: the wait goes on while a job runs or the gate is still busy.
  while (form.jobRunning() || form.gate().busy())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return double(longest);
}

void WindowSave(benchmark::State& state) {
  QuietMessages messages;
  OneAnswer files;
  NoHelp help;
  files.answer = folder().filePath(QStringLiteral("window.png"));
  // The form gets pointers to the three services, so they are declared before it and destroyed
  // after it.
  FormMain form({&messages, &files, &help});
  form.show();
  // Widgets are found by object name and used without a null check, so renaming PicDisp or ComSave
  // in the form means changing it here too.
  form.findChild<CanvasView*>(QStringLiteral("PicDisp"))->canvas().setPicture(photo());
  auto* save = form.findChild<QPushButton*>(QStringLiteral("ComSave"));
  // Shared settings, so they must be in place before the click; range(0) is the PNG level, 0 or 1.
  Module1::saveSettings() = SaveSettings{
      .SaveFormat = SaveFormats::Png, .SaveLevel = std::uint8_t(state.range(0)), .SaveProgressive = 0};
  double gap = 0;
  for (auto _ : state) {
    save->click();
    // Keeps the worst gap of all rounds, not an average.
    gap = std::max(gap, turnUntilDone(form));
  }
  state.counters["longest_gap_ms"] = gap;
}
BENCHMARK(WindowSave)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saves the same picture with the same settings as WindowSave, so for equal arguments the
// difference in time is what the window adds.
void SaveAlone(benchmark::State& state) {
  const SaveSettings settings{SaveFormats::Png, std::uint8_t(state.range(0)), 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        savePictureFile(photo(), settings, folder().filePath(QStringLiteral("alone.png"))));
}
BENCHMARK(SaveAlone)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WindowLoad(benchmark::State& state) {
  const QString path = folder().filePath(QStringLiteral("photo.png"));
  // Written before the timed loop by whichever load benchmark runs first; the other then reads the
  // very same file.
  if (!QFileInfo::exists(path))
    savePictureFile(photo(),
                    SaveSettings{.SaveFormat = SaveFormats::Png, .SaveLevel = 1, .SaveProgressive = 0}, path);
  QuietMessages messages;
  OneAnswer files;
  NoHelp help;
  FormMain form({&messages, &files, &help});
  form.show();
  double gap = 0;
  for (auto _ : state) {
    form.openFromOutside(path);
    // Delivers what is already posted before turnUntilDone() first looks at the job; a start still
    // waiting in the queue could let that wait end at once.
    QCoreApplication::sendPostedEvents();
    gap = std::max(gap, turnUntilDone(form));
  }
  state.counters["longest_gap_ms"] = gap;
}
BENCHMARK(WindowLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadAlone(benchmark::State& state) {
  const QString path = folder().filePath(QStringLiteral("photo.png"));
  if (!QFileInfo::exists(path))
    savePictureFile(photo(),
                    SaveSettings{.SaveFormat = SaveFormats::Png, .SaveLevel = 1, .SaveProgressive = 0}, path);
  for (auto _ : state) benchmark::DoNotOptimize(readPicture(path));
}
BENCHMARK(LoadAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which loads the platform plugin. The benchmarks need no call here,
  // as the BENCHMARK macros register them before main() starts.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
