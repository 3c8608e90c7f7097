// SPDX-License-Identifier: MIT
// The window's run command on a 6000 x 4000 picture just loaded, as FormMain drives it: the load
// (both canvases take the picture, then the command makes its buffers ready), and the first, second
// and third run of a mask pass, each timed on its own with the minor page faults it costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QImage>
#include <memory>
#include <random>

#include "canvas/Canvas.h"
#include "process/RunCommand.h"

namespace {

using namespace pelorin;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr PackedColor kFind = 0x3C8214u;

// The decoded picture, about 30 % of it the colour to find.
const QImage& decoded() {
  static const QImage image = [] {
    QImage made(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 random(42);
    const QRgb match = rgb32FromPacked(kFind);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
      for (int x = 0; x < kWidth; ++x) row[x] = random() % 100 < 30 ? match : 0xFFFFFFFFu;
    }
    return made;
  }();
  return image;
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Window {
  Canvas display{QSize(495, 495), qRgb(0xC0, 0xFF, 0xC0), true};
  Canvas reference{QSize(495, 495), qRgb(0xC0, 0xFF, 0xC0), true};
  RunCommand command{display, reference};

  // As openPicture and the window's load do, with a picture fresh from a reader.
  void load(bool prepare) {
    const QImage picture = decoded().copy();
    reference.setPicture(picture);
    display.setPicture(picture);
    if (prepare) command.prepare();
  }
  void run() {
    command.run(
        PassKind::Mask, kFind, 0, [] { return true; }, [](int, int) {});
  }
};

void BM_WindowLoad(benchmark::State& state) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    const QImage picture = decoded().copy();
    const long before = minorFaults();
    state.ResumeTiming();
    window->reference.setPicture(picture);
    window->display.setPicture(picture);
    window->command.prepare();
    state.PauseTiming();
    faults += minorFaults() - before;
    window.reset();
    state.ResumeTiming();
  }
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// range(0): which run after the load is timed; range(1): 1 when the load makes the buffers ready
// as the window's does, 0 when the runs make their own.
void BM_WindowRun(benchmark::State& state) {
  const int timed = int(state.range(0));
  const bool prepare = state.range(1) != 0;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    window->load(prepare);
    for (int i = 1; i < timed; ++i) window->run();
    const long before = minorFaults();
    state.ResumeTiming();
    window->run();
    state.PauseTiming();
    faults += minorFaults() - before;
    window.reset();
    state.ResumeTiming();
  }
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_WindowLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun)->ArgsProduct({{1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
