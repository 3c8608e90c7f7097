// SPDX-License-Identifier: MIT
// The classifying pass of label pictures on one core, on a 6000 x 4000 picture of class-coloured
// areas, against memcpy of the same picture measured in the same rounds: 20 and 256 classes
// exactly, 20 and 256 with a tolerance on a picture whose every pixel strays a little, and a photo
// of colours that are mostly of no class.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "process/Classify.h"

namespace {

using namespace pelorin;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t(kWidth) * kHeight;

std::vector<PackedColor> classColours(int count) {
  std::vector<PackedColor> colours;
  std::mt19937 random(5);
  while (int(colours.size()) < count) {
    const PackedColor c = random() & 0xFFFFFFu;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  return colours;
}

// Areas of 40 x 25 pixels (a segmentation picture's regions, in little), each one class's colour;
// with `stray` every pixel moved by up to that much a channel, as a JPEG would move it.
QImage labelPicture(int classes, int stray) {
  const std::vector<PackedColor> colours = classColours(classes);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(9);
  std::vector<int> area(std::size_t((kWidth / 40 + 1) * (kHeight / 25 + 1)));
  for (int& a : area) a = int(random() % unsigned(classes));
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      QRgb p =
          rgb32FromPacked(colours[std::size_t(area[std::size_t((y / 25) * (kWidth / 40 + 1) + x / 40)])]);
      if (stray > 0) {
        const std::uint32_t r = random();
        auto moved = [&](int v, int shift) {
          return std::clamp(v + int((r >> shift) % unsigned(2 * stray + 1)) - stray, 0, 255);
        };
        p = qRgb(moved(qRed(p), 0), moved(qGreen(p), 8), moved(qBlue(p), 16));
      }
      row[x] = p;
    }
  }
  return image;
}

QImage photo() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(3);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(random() % 16);
      row[x] = qRgb((x * 255 / kWidth + n) & 255, (y * 255 / kHeight + n) & 255, ((x + y) / 8 + n) & 255);
    }
  }
  return image;
}

// Targets made once, their pages in memory, so that every round writes the same bytes.
QImage& copyTarget() {
  static QImage image = [] {
    QImage made(kWidth, kHeight, QImage::Format_RGB32);
    made.fill(0u);
    return made;
  }();
  return image;
}

std::vector<std::uint16_t>& mapTarget() {
  static std::vector<std::uint16_t> map(std::size_t(kPixels), 0);
  return map;
}

using Clock = std::chrono::steady_clock;

// Every round copies the picture with memcpy (clocked, not timed), then runs the pass over every
// row into a class map of one byte a pixel (two past 255 classes). "vs_memcpy" is the copy's time
// over the pass's: 0.5 is twice memcpy's time.
void measure(benchmark::State& state, const QImage& picture, const ClassLookup& lookup) {
  double memcpySeconds = 0, passSeconds = 0;
  const bool wide = lookup.count() > 255;
  // A first pass settles every colour a tolerance meets, as the first rows of a file would.
  auto pass = [&] {
    auto* out8 = reinterpret_cast<std::uint8_t*>(mapTarget().data());
    std::uint16_t* out16 = mapTarget().data();
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      if (wide)
        lookup.classifyRow(row, out16 + std::size_t(y) * kWidth, kWidth, 0);
      else
        lookup.classifyRow(row, out8 + std::size_t(y) * kWidth, kWidth, 0);
    }
  };
  pass();
  for (auto _ : state) {
    state.PauseTiming();
    const auto copyStart = Clock::now();
    std::memcpy(copyTarget().bits(), picture.constBits(), std::size_t(picture.sizeInBytes()));
    benchmark::ClobberMemory();
    memcpySeconds += std::chrono::duration<double>(Clock::now() - copyStart).count();
    state.ResumeTiming();
    const auto start = Clock::now();
    pass();
    benchmark::ClobberMemory();
    passSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["MPix/s"] = double(state.iterations() * kPixels) / 1e6 / passSeconds;
  state.counters["vs_memcpy"] = memcpySeconds / passSeconds;
}

void BM_Classify(benchmark::State& state) {
  const int classes = int(state.range(0));
  const int tolerance = int(state.range(1));
  const QImage picture = labelPicture(classes, int(state.range(2)));
  const ClassLookup lookup(classColours(classes), tolerance);
  measure(state, picture, lookup);
}
BENCHMARK(BM_Classify)
    ->ArgNames({"classes", "tolerance", "stray"})
    ->Args({20, 0, 0})
    ->Args({256, 0, 0})
    ->Args({20, 8, 0})
    ->Args({256, 8, 0})
    ->Args({20, 8, 4})
    ->Args({256, 8, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Mostly colours of no class, each new one worked out once: what a tolerance costs at worst.
void BM_ClassifyPhoto(benchmark::State& state) {
  const ClassLookup lookup(classColours(20), int(state.range(0)));
  measure(state, photo(), lookup);
}
BENCHMARK(BM_ClassifyPhoto)
    ->ArgName("tolerance")
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
