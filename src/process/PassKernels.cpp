// SPDX-License-Identifier: MIT
#include "process/PassKernels.h"

#include <cstring>

#include "PassKernels_p.h"

// Built with the loop vectoriser on (see CMakeLists.txt): each loop below becomes compare-and-blend
// over several pixels at once. The two pointers of the copying loops never overlap, and the in-place
// loops use one pointer, so no overlap check stands between the loop and its vector form.

namespace pelorin::detail {

namespace {

void maskCopy(const QRgb* __restrict in, QRgb* __restrict out, qsizetype n, QRgb key) {
  for (qsizetype i = 0; i < n; ++i) out[i] = (in[i] & kColourBits) == key ? kBlack : kWhite;
}

void maskInPlace(QRgb* p, qsizetype n, QRgb key) {
  for (qsizetype i = 0; i < n; ++i) p[i] = (p[i] & kColourBits) == key ? kBlack : kWhite;
}

void changeCopy(const QRgb* __restrict in, QRgb* __restrict out, qsizetype n, QRgb key, QRgb write) {
  for (qsizetype i = 0; i < n; ++i) {
    const QRgb p = in[i];
    out[i] = (p & kColourBits) == key ? write : p;
  }
}

void changeInPlace(QRgb* p, qsizetype n, QRgb key, QRgb write) {
  // Storing every pixel back, changed or not, is what lets this loop run in vectors.
  for (qsizetype i = 0; i < n; ++i) {
    const QRgb v = p[i];
    p[i] = (v & kColourBits) == key ? write : v;
  }
}

}  // namespace

void maskRow(const QRgb* in, QRgb* out, qsizetype n, QRgb key) {
  if (in == out) {
    maskInPlace(out, n, key);
  } else {
    maskCopy(in, out, n, key);
  }
}

void changeRow(const QRgb* in, QRgb* out, qsizetype n, QRgb key, QRgb write) {
  if (in == out) {
    changeInPlace(out, n, key, write);
  } else {
    changeCopy(in, out, n, key, write);
  }
}

namespace {

template <bool Change>
qsizetype matchRowAny(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
#if defined(PELORIN_AVX512_KERNELS)
  if (keys.nibbled && wideKernels() && widestKernels())
    return nibbleRowWidest<Change>(in, out, n, keys, write);
#endif
#if defined(PELORIN_AVX2_KERNELS)
  if (keys.count > 0 && wideKernels()) return matchRowWide<Change>(in, out, n, keys, write);
#endif
#if defined(__SSE2__)
  return matchRowSse2<Change>(in, out, n, keys, write);
#else
  qsizetype matched = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const bool hit = keysMatch(keys, in[i]);
    matched += hit;
    out[i] = matchOne<Change>(in[i], hit, write);
  }
  return matched;
#endif
}

}  // namespace

// For a channel's byte v = 16h + l the set is A(h) | (B(h) & C(l)) | (D(h) & E(l)): A holds the
// colours whose range takes every l under h, B those whose range starts in h (C: from its l on), D
// those whose range ends in h (E: up to its l). A range that starts and ends in one h keeps its
// whole test of l in C and no bit in D.
void fillNibbleTables(MatchKeys& keys) {
  std::memset(keys.nibbles, 0, sizeof keys.nibbles);
  for (int k = 0; k < keys.count; ++k)
    for (int channel = 0; channel < 3; ++channel) {
      auto& t = keys.nibbles[k / 8][channel];
      const int lo = int(keys.lo[k] >> 8 * channel & 0xFFu), hi = int(keys.hi[k] >> 8 * channel & 0xFFu);
      const int loH = lo >> 4, loL = lo & 15, hiH = hi >> 4, hiL = hi & 15;
      const auto bit = std::uint8_t(1u << k % 8);
      for (int x = 0; x < 16; ++x) {
        if (x > loH && x < hiH) t[0][x] |= bit;
        if (x == loH) t[1][x] |= bit;
        if (loH == hiH) {
          if (x >= loL && x <= hiL) t[2][x] |= bit;
        } else {
          if (x >= loL) t[2][x] |= bit;
          if (x == hiH) t[3][x] |= bit;
          if (x <= hiL) t[4][x] |= bit;
        }
      }
    }
  keys.nibbleWhole = false;
  for (const auto& half : keys.nibbles)
    for (const auto& channel : half)
      for (const std::uint8_t set : channel[0]) keys.nibbleWhole = keys.nibbleWhole || set != 0;
  keys.nibbled = true;
}

bool setWideKernels(bool wanted) {
#if defined(PELORIN_AVX2_KERNELS)
  wideKernels() = wanted && __builtin_cpu_supports("avx2");
  return wideKernels();
#else
  return wanted && false;
#endif
}

bool setWidestKernels(bool wanted) {
#if defined(PELORIN_AVX512_KERNELS)
  widestKernels() = wanted && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return widestKernels();
#else
  return wanted && false;
#endif
}

qsizetype maskRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys) {
  return matchRowAny<false>(in, out, n, keys, 0);
}

qsizetype changeRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  return matchRowAny<true>(in, out, n, keys, write);
}

}  // namespace pelorin::detail
