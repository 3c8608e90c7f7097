// SPDX-License-Identifier: MIT
#include "process/MatchCount.h"

#include <algorithm>
#include <atomic>

#include "core/Parallel.h"

namespace pelorin {

namespace {

// Rows per task: enough work per call that the pool's overhead does not show.
constexpr int kBandRows = 64;

// The key needs a zero top byte: the pixel's own is masked off before the compare, so a key that
// kept its alpha would match nothing.
std::int64_t countRow(const QRgb* row, int width, QRgb key) {
  std::int64_t n = 0;
  for (int x = 0; x < width; ++x) n += (row[x] & 0xFFFFFFu) == key;
  return n;
}

// Each channel of the pixel within [lo, hi] of its byte; lo and hi hold one range per byte.
std::int64_t countRowWithin(const QRgb* row, int width, QRgb lo, QRgb hi) {
  const int lr = int(lo >> 16 & 0xFF), lg = int(lo >> 8 & 0xFF), lb = int(lo & 0xFF);
  // One unsigned compare a channel tests both ends, provided hi is not below lo. With lo 10 and hi
  // 30 the width is 20: a byte of 25 gives 15 and passes, while 5 gives -5, which wraps to a huge
  // value and fails.
  const unsigned wr = unsigned(int(hi >> 16 & 0xFF) - lr), wg = unsigned(int(hi >> 8 & 0xFF) - lg),
                 wb = unsigned(int(hi & 0xFF) - lb);
  std::int64_t n = 0;
  for (int x = 0; x < width; ++x) {
    const QRgb p = row[x];
    n += (unsigned(int(p >> 16 & 0xFF) - lr) <= wr) & (unsigned(int(p >> 8 & 0xFF) - lg) <= wg) &
         (unsigned(int(p & 0xFF) - lb) <= wb);
  }
  return n;
}

template <typename CountRow>
std::int64_t countBands(const QImage& image, int threads, CountRow countRow) {
  const int height = image.height();
  const int width = image.width();
  // Rounds up so that a short last band is kept: 130 rows make 193 / 64 = 3 bands, the last with
  // rows 128 and 129.
  const std::size_t bands = std::size_t((height + kBandRows - 1) / kBandRows);
  std::atomic<std::int64_t> total{0};
  parallelFor(bands, threads, [&](std::size_t band) {
    const int first = int(band) * kBandRows;
    const int last = std::min(height, first + kBandRows);
    std::int64_t n = 0;
    for (int y = first; y < last; ++y)
      n += countRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width);
    // The sum does not depend on the order in which bands add to it, so relaxed is enough.
    total.fetch_add(n, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace

std::int64_t countMatches(const QImage& image, PackedColor color, int tolerance, int threads) {
  // In a three-argument call the last int is the thread count, not the tolerance.
  if (tolerance <= 0) return countMatches(image, color, threads);
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) return 0;
  if (image.isNull() || color > 0xFFFFFFu) return 0;
  const QRgb c = rgb32FromPacked(color);
  const int n = std::min(tolerance, 255);
  QRgb lo = 0, hi = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = int(c >> shift & 0xFFu);
    // Clamped so that no channel spills into its neighbour: 250 with a tolerance of 10 gives 240
    // to 255.
    lo |= QRgb(std::max(v - n, 0)) << shift;
    hi |= QRgb(std::min(v + n, 255)) << shift;
  }
  return countBands(image, threads,
                    [lo, hi](const QRgb* row, int width) { return countRowWithin(row, width, lo, hi); });
}

std::int64_t countMatches(const QImage& image, PackedColor color, int threads) {
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) return 0;
  if (image.isNull() || color > 0xFFFFFFu) return 0;
  const QRgb key = rgb32FromPacked(color) & 0xFFFFFFu;
  return countBands(image, threads, [key](const QRgb* row, int width) { return countRow(row, width, key); });
}

}  // namespace pelorin
