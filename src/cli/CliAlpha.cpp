// SPDX-License-Identifier: MIT
#include "cli/CliAlpha.h"

#include <algorithm>

#include "core/OverWhite.h"
#include "core/Parallel.h"
#include "process/Passes.h"

namespace pelorin::cli {

namespace {

// The pass writes 0xFF into the top byte of the pixels it changes and keeps every other pixel as it
// is: with this mark in the others, the found pixels are told apart afterwards.
constexpr QRgb kUnfoundMark = 0xFE000000u;
constexpr QRgb kColour = 0x00FFFFFFu;
constexpr int kBandRows = 64;

template <typename Work>
void forRows(int height, int threads, Work work) {
  const int bands = (height + kBandRows - 1) / kBandRows;
  parallelFor(std::size_t(bands), threads, [&](std::size_t b) {
    const int y0 = int(b) * kBandRows;
    work(y0, std::min(height, y0 + kBandRows));
  });
}

}  // namespace

bool needsAlphaPass(const CliOptions& options, const QImage& picture) {
  return options.writeTransparent || (options.keepAlpha && picture.format() == QImage::Format_ARGB32);
}

std::int64_t runAlphaPass(const CliOptions& options, QImage& picture, int threads) {
  const bool own = picture.format() == QImage::Format_ARGB32;
  // Matched as shown over white: a picture of its own alpha is flattened into a copy.
  QImage shown = own ? flattenOverWhite(picture.copy()) : picture;
  if (shown.isNull()) return -1;
  if (!own) picture = QImage();  // one buffer: the pass works in the picture's own memory
  const bool marked = options.pass == PassKind::Change;
  const int width = shown.width(), height = shown.height();
  if (marked) {
    forRows(height, threads, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = (row[x] & kColour) | kUnfoundMark;
      }
    });
  }
  const std::int64_t found = runMatchPass(options.pass, shown, shown, options.match, options.write, threads);
  QImage& out = own ? picture : shown;
  forRows(height, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const auto* result = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < width; ++x) {
        const QRgb alpha = own ? row[x] & 0xFF000000u : 0xFF000000u;
        const bool isFound = !marked || (result[x] & 0xFF000000u) != kUnfoundMark;
        if (!isFound)
          row[x] = own ? row[x] : (result[x] & kColour) | 0xFF000000u;
        else if (options.writeTransparent)
          row[x] = 0;
        else
          row[x] = (result[x] & kColour) | alpha;
      }
    }
  });
  if (!own) {
    out.reinterpretAsFormat(QImage::Format_ARGB32);
    picture = std::move(out);
  }
  return found;
}

}  // namespace pelorin::cli
