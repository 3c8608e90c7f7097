// SPDX-License-Identifier: MIT
// The mask and recolour passes on a 6000 x 4000 RGB32 picture with about 30 % matches, against
// memcpy of the same bytes on one core and the floor of every core reading the picture or copying
// it, measured in the same rounds. threads:0 means every core; avx512:0 keeps the matching kernels
// at AVX2 where the processor has AVX-512.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "core/Parallel.h"
#include "process/PassKernels.h"
#include "process/PassRun.h"
#include "process/Passes.h"

namespace {

using namespace pelorin;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t(kWidth) * kHeight;
constexpr PackedColor kFind = 0x3C8214u;  // red 0x14, green 0x82, blue 0x3C
constexpr PackedColor kWrite = 0x0000FFu;

const QImage& picture() {
  static const QImage image = [] {
    QImage made(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 random(42);
    const QRgb match = rgb32FromPacked(kFind);
    const QRgb others[] = {0xFFFFFFFFu,  0xFF000000u,    0xFF808080u,
                           match ^ 0x1u, match ^ 0x100u, match ^ 0x10000u};
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t r = random();
        row[x] = r % 100 < 30 ? match : others[(r >> 8) % 6];
      }
    }
    return made;
  }();
  return image;
}

// One target of the picture's size for every benchmark, its pages already in memory, so that memcpy
// and the passes write the very same bytes.
QImage& target() {
  static QImage image = [] {
    QImage made(kWidth, kHeight, QImage::Format_RGB32);
    made.fill(0u);
    return made;
  }();
  return image;
}

void copyAll(const QImage& from, QImage& to) {
  std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
}

// Every core at once on its own part of the rows, as the passes cut them.
constexpr std::size_t kFloorParts = 240;

void copyAllCores(const QImage& from, QImage& to) {
  const uchar* in = from.constBits();
  uchar* out = to.bits();
  const auto bytes = std::size_t(from.sizeInBytes());
  parallelFor(kFloorParts, 0, [&](std::size_t part) {
    const std::size_t first = bytes * part / kFloorParts / 64 * 64;
    const std::size_t last = part + 1 == kFloorParts ? bytes : bytes * (part + 1) / kFloorParts / 64 * 64;
    std::memcpy(out + first, in + first, last - first);
  });
}

// Reads every word of the picture; the sums keep the reads from being left out.
std::uint64_t readAllCores(const QImage& from) {
  const auto* in = reinterpret_cast<const std::uint64_t*>(from.constBits());
  const auto words = std::size_t(from.sizeInBytes()) / 8;
  std::uint64_t sums[kFloorParts] = {};
  parallelFor(kFloorParts, 0, [&](std::size_t part) {
    std::uint64_t sum = 0;
    for (std::size_t i = words * part / kFloorParts; i < words * (part + 1) / kFloorParts; ++i) sum += in[i];
    sums[part] = sum;
  });
  std::uint64_t total = 0;
  for (const std::uint64_t sum : sums) total ^= sum;
  return total;
}

using Clock = std::chrono::steady_clock;

// Every round copies the picture into the target with memcpy, untimed but clocked, then times the
// job; it also clocks every core copying the picture and reading it. "vs_memcpy" is the memcpy time
// over the job's, "vs_copy_all" and "vs_read_all" the floors' times over the job's, all clocked in
// the same rounds; "MPix/s" is the job's speed. The copy also gives an in-place job a fresh picture
// every round.
template <typename Job>
void measure(benchmark::State& state, Job job) {
  double memcpySeconds = 0;
  double copyAllSeconds = 0;
  double readAllSeconds = 0;
  double jobSeconds = 0;
  std::uint64_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto floorStart = Clock::now();
    copyAllCores(picture(), target());
    benchmark::ClobberMemory();
    const auto readStart = Clock::now();
    read ^= readAllCores(picture());
    const auto copyStart = Clock::now();
    copyAll(picture(), target());
    benchmark::ClobberMemory();
    const auto copyEnd = Clock::now();
    copyAllSeconds += std::chrono::duration<double>(readStart - floorStart).count();
    readAllSeconds += std::chrono::duration<double>(copyStart - readStart).count();
    memcpySeconds += std::chrono::duration<double>(copyEnd - copyStart).count();
    state.ResumeTiming();
    const auto jobStart = Clock::now();
    job();
    benchmark::ClobberMemory();
    jobSeconds += std::chrono::duration<double>(Clock::now() - jobStart).count();
  }
  benchmark::DoNotOptimize(read);
  state.counters["MPix/s"] = double(state.iterations() * kPixels) / 1e6 / jobSeconds;
  state.counters["vs_memcpy"] = memcpySeconds / jobSeconds;
  state.counters["vs_copy_all"] = copyAllSeconds / jobSeconds;
  state.counters["vs_read_all"] = readAllSeconds / jobSeconds;
}

void BM_Memcpy(benchmark::State& state) {
  measure(state, [] { copyAll(picture(), target()); });
}

// From the picture into another of its size, as a run does from the reference into the display.
void BM_Pass(benchmark::State& state, PassKind kind) {
  const int threads = int(state.range(0));
  measure(state, [&] { runPass(kind, picture(), target(), kFind, kWrite, threads); });
}

// In place, as a command line does.
void BM_PassInPlace(benchmark::State& state, PassKind kind) {
  const int threads = int(state.range(0));
  measure(state, [&] { runPass(kind, target(), target(), kFind, kWrite, threads); });
}

// The window's way: steps of about 16 ms of work with a pause (here empty) between them.
void BM_PassInSteps(benchmark::State& state, PassKind kind) {
  const int threads = int(state.range(0));
  measure(state, [&] {
    PassRun run(kind, picture(), target(), kFind, kWrite, threads);
    runPassWithPauses(
        run, std::chrono::milliseconds(16), [] { return true; }, [](int) {});
  });
}

// The command line's matching passes: `colours` colours to find (the picture's match colour among
// them), each with `tolerance`; in place, as the command runs them, counting the matches.
ColorMatch matchOf(int colours, int tolerance) {
  ColorMatch match;
  match.count = colours;
  match.tolerance = tolerance;
  for (int k = 0; k < colours; ++k) match.colours[k] = k == 0 ? kFind : packRgb(k * 29, 255 - k * 13, k * 7);
  return match;
}

// Every core copying and reading the picture, as jobs of their own.
void BM_CopyAllCores(benchmark::State& state) {
  measure(state, [] { copyAllCores(picture(), target()); });
}

void BM_ReadAllCores(benchmark::State& state) {
  measure(state, [] { benchmark::DoNotOptimize(readAllCores(picture())); });
}

// Turns AVX-512 off for a benchmark that asks so (range(1) 0), and on again after it.
class WidestKernels {
 public:
  explicit WidestKernels(benchmark::State& state) {
    const bool wanted = state.range(1) != 0;
    if (detail::setWidestKernels(wanted) != wanted) state.SkipWithError("no AVX-512 here");
  }
  ~WidestKernels() { detail::setWidestKernels(true); }
  WidestKernels(const WidestKernels&) = delete;
  WidestKernels& operator=(const WidestKernels&) = delete;
};

void BM_MatchInPlace(benchmark::State& state, PassKind kind, int colours, int tolerance) {
  const int threads = int(state.range(0));
  const WidestKernels widest(state);
  const ColorMatch match = matchOf(colours, tolerance);
  std::int64_t matched = 0;
  measure(state, [&] { matched = runMatchPass(kind, target(), target(), match, kWrite, threads); });
  state.counters["matched_%"] = 100.0 * double(matched) / double(kPixels);
}

// The row kernel alone on one row of the picture that stays in cache, so that the compute cost shows
// without the memory's: the time a pixel, `colours` colours with a tolerance. A tolerance of 16 lets
// ranges hold whole nibbles, which costs the tables one more lookup a channel.
void BM_MatchRowInCache(benchmark::State& state) {
  const bool wanted = state.range(2) != 0;
  if (detail::setWidestKernels(wanted) != wanted) state.SkipWithError("no AVX-512 here");
  const detail::MatchKeys keys = detail::matchKeysFor(matchOf(int(state.range(0)), int(state.range(1))));
  constexpr qsizetype kRow = 4096;
  const auto* row = reinterpret_cast<const QRgb*>(picture().constScanLine(0));
  std::vector<QRgb> out(std::size_t(kRow), 0u);
  qsizetype matched = 0;
  for (auto _ : state) {
    matched += detail::maskRowMatch(row, out.data(), kRow, keys);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(matched);
  detail::setWidestKernels(true);
  state.counters["per_pixel"] = benchmark::Counter(double(state.iterations() * kRow),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void threadCounts(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The matching passes on one core and on every core, with AVX-512 where the processor has it and
// without; only five colours or more with a tolerance differ.
void matchCounts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "avx512"})
      ->Args({1, 1})
      ->Args({0, 1})
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void matchCountsBoth(benchmark::internal::Benchmark* b) {
  matchCounts(b);
  b->Args({1, 0})->Args({0, 0});
}

BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAllCores)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllCores)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, Mask, PassKind::Mask)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_Pass, Change, PassKind::Change)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PassInPlace, Mask, PassKind::Mask)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PassInPlace, Change, PassKind::Change)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PassInSteps, Mask, PassKind::Mask)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PassInSteps, Change, PassKind::Change)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_1colour_exact, PassKind::Mask, 1, 0)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_1colour_tol8, PassKind::Mask, 1, 8)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Change_1colour_tol8, PassKind::Change, 1, 8)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_8colours_exact, PassKind::Mask, 8, 0)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Change_8colours_exact, PassKind::Change, 8, 0)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_4colours_tol8, PassKind::Mask, 4, 8)->Apply(matchCounts);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_8colours_tol8, PassKind::Mask, 8, 8)->Apply(matchCountsBoth);
BENCHMARK_CAPTURE(BM_MatchInPlace, Change_8colours_tol8, PassKind::Change, 8, 8)->Apply(matchCountsBoth);
BENCHMARK_CAPTURE(BM_MatchInPlace, Change_16colours_tol8, PassKind::Change, 16, 8)->Apply(matchCountsBoth);
BENCHMARK_CAPTURE(BM_MatchInPlace, Mask_16colours_tol8, PassKind::Mask, 16, 8)->Apply(matchCountsBoth);
BENCHMARK(BM_MatchRowInCache)
    ->ArgNames({"colours", "tolerance", "avx512"})
    ->Args({1, 8, 1})
    ->Args({4, 8, 1})
    ->Args({8, 8, 1})
    ->Args({8, 8, 0})
    ->Args({8, 16, 1})
    ->Args({8, 16, 0})
    ->Args({16, 8, 1})
    ->Args({16, 8, 0})
    ->Args({16, 16, 1})
    ->Args({16, 16, 0});

}  // namespace

BENCHMARK_MAIN();
