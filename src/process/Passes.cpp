// SPDX-License-Identifier: MIT
#include "process/Passes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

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

// A valid key has top byte 0, so the all-ones value for "no colour" stays apart even from white,
// whose key is 0x00FFFFFF.
QRgb keyFor(PackedColor find) {
  if (find >> 24 != 0) return 0xFFFFFFFFu;
  return rgb32FromPacked(find) & 0x00FFFFFFu;
}

// Fills the pointers, strides and size once every check has passed; on false, rows is unchanged.
// The pointers are raw, so both images must outlive the use of rows.
bool takeRows(PassRows& rows, const QImage& src, QImage& dst) {
  if (src.format() != QImage::Format_RGB32 || dst.format() != QImage::Format_RGB32 ||
      dst.size() != src.size())
    return false;
  // dst first: if it is src itself, detaching it moves src along.
  uchar* out = dst.bits();
  const uchar* in = src.constBits();
  // bits() detaches a shared dst and gives null when there is no memory for the copy.
  if (!out || !in) return false;
  rows.in = in;
  rows.inStride = src.bytesPerLine();
  rows.out = out;
  rows.outStride = dst.bytesPerLine();
  rows.width = src.width();
  rows.height = src.height();
  return true;
}

// Must run before takeRows, which rejects a dst that does not fit. In place, dst already has the
// right size and format, so it is never replaced here.
bool fitTarget(const QImage& src, QImage& dst) {
  if (src.isNull()) {
    dst = QImage();
    return false;
  }
  if (src.format() != QImage::Format_RGB32) return false;
  // Plain pages: the pass writes a new target on every core at once, and threads that meet in one
  // huge page wait while a single one of them has the kernel clear all 2 MB of it.
  if (dst.size() != src.size() || dst.format() != QImage::Format_RGB32)
    dst = QImage(src.size(), QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image.
  return !dst.isNull();
}

std::int64_t passRows(const PassRows& rows, int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows.height);
  std::int64_t matched = 0;
  for (int y = y0; y < y1; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rows.in + rows.inStride * y);
    auto* out = reinterpret_cast<QRgb*>(rows.out + rows.outStride * y);
    // Only the routes with keys add to matched; a single-colour pass returns 0 whatever it finds.
    if (rows.keys) {
      matched += rows.kind == PassKind::Mask ? maskRowMatch(in, out, rows.width, *rows.keys)
                                             : changeRowMatch(in, out, rows.width, *rows.keys, rows.write);
    } else if (rows.kind == PassKind::Mask) {
      maskRow(in, out, rows.width, rows.key);
    } else {
      changeRow(in, out, rows.width, rows.key, rows.write);
    }
  }
  return matched;
}

// Splits the rows into blocks for several workers and sums their matches. The blocks do not
// overlap, so no two workers write the same row.
std::int64_t passRowsSplit(const PassRows& rows, int y0, int y1, int threads) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows.height);
  if (y1 <= y0) return 0;
  const qsizetype count = y1 - y0;
  // At least 1, because the block size below divides by it.
  const qsizetype width = std::max(rows.width, 1);
  // 1920 x 1080 is 2073600 pixels, which allows 31 workers at 65536 pixels each, however many
  // threads were asked for.
  const qsizetype bySize = std::max<qsizetype>(1, count * width / kMinBandPixels);
  const int workers = int(std::min({qsizetype(std::max(threads, 1)), count, bySize}));
  if (workers == 1) return passRows(rows, y0, y1);
  // Small blocks handed out in turn: a thread that starts late or is held up on a busy machine
  // takes fewer of them instead of holding up the rest.
  const int blockRows = int(std::clamp<qsizetype>(kMinBlockPixels / width, 1, count));
  // Rounded up: 1080 rows in blocks of 34 make 32 blocks, the last one cut at y1 to 26 rows.
  const std::size_t blocks = std::size_t((count + blockRows - 1) / blockRows);
  std::atomic<std::int64_t> matched{0};
  parallelFor(blocks, workers, [&rows, &matched, blockRows, y0, y1](std::size_t block) {
    const int start = y0 + int(block) * blockRows;
    const std::int64_t found = passRows(rows, start, std::min(y1, start + blockRows));
    // Relaxed order is enough: the counter guards no other data, and the sum is read after
    // parallelFor returns.
    if (found) matched.fetch_add(found, std::memory_order_relaxed);
  });
  return matched.load();
}

namespace {

// The mask needs slotCount to be a power of two. A mix of 32 means no second shift, as shifting 32
// bits by 32 is undefined.
QRgb sliceOf(QRgb c, int shift, int mix, int slotCount) {
  return ((c >> shift) ^ (mix < 32 ? c >> mix : 0)) & QRgb(slotCount - 1);
}

// The first slice, fewest slots and one shift first, that gives every colour a slot of its own.
void findSlice(MatchKeys& keys) {
  // For 0x10 and 0x20, shifts 0 and 1 put both in slot 0 of 8; shift 2 gives slots 4 and 0 and is
  // taken. If no slice separates the colours, keys stays as it was.
  for (const int slotCount : {8, 16}) {
    for (int mix = 32; mix >= 1; --mix) {
      // Keeping shift below mix skips equal shifts, which would cancel to 0, and pairs that only
      // swap the two.
      for (int shift = 0; shift < std::min(mix, 24); ++shift) {
        QRgb taken[16];
        // All ones marks a free slot; the colours stored here have top byte 0 and cannot equal it.
        std::fill(std::begin(taken), std::end(taken), 0xFFFFFFFFu);
        bool apart = true;
        for (int k = 0; k < keys.count && apart; ++k) {
          const QRgb c = keys.lo[k] & 0x00FFFFFFu;
          QRgb& slot = taken[sliceOf(c, shift, mix, slotCount)];
          // The same colour may land in its slot twice, which the repeats added as padding rely
          // on.
          apart = slot == 0xFFFFFFFFu || slot == c;
          slot = c;
        }
        if (!apart) continue;
        keys.sliceSlots = slotCount;
        keys.sliceShift = shift;
        keys.sliceMix = mix;
        std::copy(std::begin(taken), std::end(taken), std::begin(keys.slotColours));
        return;
      }
      // The loop's decrement makes the next mix 23. From 24 up, c >> mix is 0 for a 24-bit colour
      // and would only repeat the plain slices.
      if (mix == 32) mix = 24;  // then mixes within the colour bits
    }
  }
}

}  // namespace

// Turns each colour into a lowest and highest value per channel, then adds the lookup data for
// exact or tolerant matching.
MatchKeys matchKeysFor(const ColorMatch& match) {
  MatchKeys keys;
  const int count = std::clamp(match.count, 0, kMaxMatchColours);
  const int n = std::clamp(match.tolerance, 0, 255);
  keys.exact = n == 0;
  // The count is padded to a power of two by repeating the last colour: 3 becomes 4. With no
  // colours it stays 0, so keysMatch finds nothing.
  int padded = 0;
  if (count > 0) {
    padded = 1;
    while (padded < count) padded *= 2;
  }
  for (int k = 0; k < padded; ++k) {
    const QRgb c = rgb32FromPacked(match.colours[std::min(k, count - 1)]);
    // The top bytes 0 and 0xFF span the full range, so a bytewise range test on whole pixels
    // passes any top byte.
    QRgb lo = 0, hi = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int v = int(c >> shift & 0xFFu);
      // Clamped so that no channel borrows from or carries into its neighbour: 250 with tolerance
      // 10 gives 240 to 255.
      lo |= QRgb(std::max(v - n, 0)) << shift;
      hi |= QRgb(std::min(v + n, 255)) << shift;
    }
    keys.lo[k] = lo;
    keys.hi[k] = hi;
  }
  // Set before findSlice, which reads it together with lo.
  keys.count = padded;
  if (keys.exact && count > 1) findSlice(keys);
  if (!keys.exact) fillNibbleTables(keys);
  return keys;
}

bool keysMatch(const MatchKeys& keys, QRgb pixel) {
  for (int k = 0; k < keys.count; ++k) {
    bool inside = true;
    for (int shift = 0; shift < 24; shift += 8) {
      const QRgb v = pixel >> shift & 0xFFu;
      inside = inside && v >= (keys.lo[k] >> shift & 0xFFu) && v <= (keys.hi[k] >> shift & 0xFFu);
    }
    if (inside) return true;
  }
  return false;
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

bool colorMatches(const ColorMatch& match, QRgb pixel) {
  // The clamp keeps k inside the colours array when count is out of range.
  for (int k = 0; k < std::clamp(match.count, 0, kMaxMatchColours); ++k) {
    const QRgb c = rgb32FromPacked(match.colours[k]);
    bool inside = true;
    for (int shift = 0; shift < 24; shift += 8) {
      // Taken as int, since an unsigned difference would wrap when the pixel's channel is the
      // smaller one.
      const int d = int(pixel >> shift & 0xFFu) - int(c >> shift & 0xFFu);
      inside = inside && std::abs(d) <= match.tolerance;
    }
    if (inside) return true;
  }
  return false;
}

std::int64_t runMatchPass(PassKind kind, const QImage& src, QImage& dst, const ColorMatch& match,
                          PackedColor write, int threads) {
  if (!detail::fitTarget(src, dst)) return 0;
  const detail::MatchKeys keys = detail::matchKeysFor(match);
  detail::PassRows rows;
  rows.kind = kind;
  // rows only points at keys, which must live until passRowsSplit has returned.
  rows.keys = &keys;
  rows.write = rgb32FromPacked(write);
  if (!detail::takeRows(rows, src, dst)) return 0;
  return detail::passRowsSplit(rows, 0, rows.height, passThreads(threads));
}

int passThreads(int threads) { return threadBudget(threads); }

}  // namespace pelorin
