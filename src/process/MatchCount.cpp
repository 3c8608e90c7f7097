// SPDX-License-Identifier: MIT
#include "process/MatchCount.h"

#include <algorithm>
#include <atomic>

#include "core/Parallel.h"

namespace pelorin {

namespace {

// Rows per task: enough work per call that the pool's overhead does not show.
constexpr int kBandRows = 64;

std::int64_t countRow(const QRgb* row, int width, QRgb key) {
  std::int64_t n = 0;
  for (int x = 0; x < width; ++x) n += (row[x] & 0xFFFFFFu) == key;
  return n;
}

}  // namespace

std::int64_t countMatches(const QImage& image, PackedColor color, int threads) {
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) return 0;
  // The mask below leaves 24 bits of any key, so a value above 0xFFFFFF has to end here or it
  // could match a real colour.
  if (image.isNull() || color > 0xFFFFFFu) return 0;
  const QRgb key = rgb32FromPacked(color) & 0xFFFFFFu;
  const int height = image.height();
  const int width = image.width();
  // Rounded up so that a short last band is counted too: 130 rows give (130 + 63) / 64 = 3 bands,
  // the last holding rows 128 and 129.
  const std::size_t bands = std::size_t((height + kBandRows - 1) / kBandRows);
  std::atomic<std::int64_t> total{0};
  parallelFor(bands, threads, [&](std::size_t band) {
    const int first = int(band) * kBandRows;
    const int last = std::min(height, first + kBandRows);
    std::int64_t n = 0;
    for (int y = first; y < last; ++y)
      n += countRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, key);
    // One addition per band keeps the rows off the shared counter; relaxed order is enough because
    // only the sum matters.
    total.fetch_add(n, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace pelorin
