#include "process/Passes.h"

#include <algorithm>

#include "core/Parallel.h"
#include "process/PassKernels.h"

namespace pelorin {

namespace detail {

namespace {

// Below this many pixels per thread a job costs more to start on threads than to run here.
constexpr qsizetype kMinBandPixels = qsizetype(1) << 16;
// The share that a thread takes at a time.
constexpr qsizetype kMinBlockPixels = qsizetype(1) << 16;

}  // namespace

QRgb keyFor(PackedColor find) {
  if (find >> 24 != 0) return 0xFFFFFFFFu;
  return rgb32FromPacked(find) & 0x00FFFFFFu;
}

bool takeRows(PassRows& rows, const QImage& src, QImage& dst) {
  if (src.format() != QImage::Format_RGB32 || dst.format() != QImage::Format_RGB32 ||
      dst.size() != src.size())
    return false;
  // dst first: if it is src itself, detaching it moves src along.
  uchar* out = dst.bits();
  const uchar* in = src.constBits();
  if (!out || !in) return false;
  rows.in = in;
  rows.inStride = src.bytesPerLine();
  rows.out = out;
  rows.outStride = dst.bytesPerLine();
  rows.width = src.width();
  rows.height = src.height();
  return true;
}

bool fitTarget(const QImage& src, QImage& dst) {
  if (src.isNull()) {
    dst = QImage();
    return false;
  }
  if (src.format() != QImage::Format_RGB32) return false;
  if (dst.size() != src.size() || dst.format() != QImage::Format_RGB32)
    dst = QImage(src.size(), QImage::Format_RGB32);
  return !dst.isNull();
}

void passRows(const PassRows& rows, int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows.height);
  for (int y = y0; y < y1; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rows.in + rows.inStride * y);
    auto* out = reinterpret_cast<QRgb*>(rows.out + rows.outStride * y);
    if (rows.kind == PassKind::Mask) {
      maskRow(in, out, rows.width, rows.key);
    } else {
      changeRow(in, out, rows.width, rows.key, rows.write);
    }
  }
}

void passRowsSplit(const PassRows& rows, int y0, int y1, int threads) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows.height);
  if (y1 <= y0) return;
  const qsizetype count = y1 - y0;
  const qsizetype width = std::max(rows.width, 1);
  const qsizetype bySize = std::max<qsizetype>(1, count * width / kMinBandPixels);
  const int workers = int(std::min({qsizetype(std::max(threads, 1)), count, bySize}));
  if (workers == 1) {
    passRows(rows, y0, y1);
    return;
  }
  // Small blocks handed out in turn: a thread that starts late or is held up on a busy machine
  // takes fewer of them instead of holding up the rest.
  const int blockRows = int(std::clamp<qsizetype>(kMinBlockPixels / width, 1, count));
  const std::size_t blocks = std::size_t((count + blockRows - 1) / blockRows);
  parallelFor(blocks, workers, [&rows, blockRows, y0, y1](std::size_t block) {
    const int start = y0 + int(block) * blockRows;
    passRows(rows, start, std::min(y1, start + blockRows));
  });
}

}  // namespace detail

void MakeMaskRows(const QImage& src, QImage& dst, PackedColor find, int y0, int y1) {
  detail::PassRows rows;
  rows.kind = PassKind::Mask;
  rows.key = detail::keyFor(find);
  if (detail::takeRows(rows, src, dst)) detail::passRows(rows, y0, y1);
}

void ChangeColorRows(const QImage& src, QImage& dst, PackedColor find, PackedColor write, int y0, int y1) {
  detail::PassRows rows;
  rows.kind = PassKind::Change;
  rows.key = detail::keyFor(find);
  rows.write = rgb32FromPacked(write);
  if (detail::takeRows(rows, src, dst)) detail::passRows(rows, y0, y1);
}

void runPass(PassKind kind, const QImage& src, QImage& dst, PackedColor find, PackedColor write,
             int threads) {
  if (!detail::fitTarget(src, dst)) return;
  detail::PassRows rows;
  rows.kind = kind;
  rows.key = detail::keyFor(find);
  rows.write = rgb32FromPacked(write);
  if (detail::takeRows(rows, src, dst)) detail::passRowsSplit(rows, 0, rows.height, passThreads(threads));
}

int passThreads(int threads) { return threadBudget(threads); }

}  // namespace pelorin
