// SPDX-License-Identifier: MIT
#include "PassKernels_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace pelorin::detail {

// The matching kernels compare four pixels at a time in SSE2 (baseline x86-64), the colour count
// fixed at compile time so that every key stays in a register. Exactly: the colour bits compared
// for equality with each key. With a tolerance: a pixel is inside a key's range when clamping each
// of its bytes to [lo, hi] leaves it unchanged (pmaxub, pminub, pcmpeqd). The top byte's range is
// 0..255, so it never stops a match.
namespace {

template <int N, bool Exact, bool Change>
qsizetype matchRow(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  constexpr int kKeys = N > 0 ? N : 1;
  __m128i lo[kKeys], hi[kKeys];
  for (int k = 0; k < N; ++k) {
    lo[k] = _mm_set1_epi32(int(Exact ? keys.lo[k] & kColourBits : keys.lo[k]));
    hi[k] = _mm_set1_epi32(int(keys.hi[k]));
  }
  const __m128i colourBits = _mm_set1_epi32(int(kColourBits));
  const __m128i black = _mm_set1_epi32(int(kBlack));
  const __m128i writeV = _mm_set1_epi32(int(write));
  __m128i counted = _mm_setzero_si128();
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i m = _mm_setzero_si128();
    if constexpr (Exact) {
      const __m128i c = _mm_and_si128(p, colourBits);
      // Unrolled, so that every key stays in a register and no loop is left per pixel group.
#pragma GCC unroll 16
      for (int k = 0; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi32(c, lo[k]));
    } else {
#pragma GCC unroll 16
      for (int k = 0; k < N; ++k)
        m = _mm_or_si128(m, _mm_cmpeq_epi32(_mm_min_epu8(_mm_max_epu8(p, lo[k]), hi[k]), p));
    }
    counted = _mm_sub_epi32(counted, m);  // a match is -1 in its lane
    __m128i result;
    if constexpr (Change)
      result = _mm_or_si128(_mm_and_si128(m, writeV), _mm_andnot_si128(m, p));
    else
      result = _mm_or_si128(black, _mm_andnot_si128(m, colourBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counted);
  qsizetype matched = qsizetype(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; ++i) {
    const bool hit = keysMatch(keys, in[i]);
    matched += hit;
    out[i] = matchOne<Change>(in[i], hit, write);
  }
  return matched;
}

template <int N, bool Change>
qsizetype matchRowOf(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  return keys.exact ? matchRow<N, true, Change>(in, out, n, keys, write)
                    : matchRow<N, false, Change>(in, out, n, keys, write);
}

}  // namespace

template <bool Change>
qsizetype matchRowSse2(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  switch (keys.count) {
    case 0:
      return matchRow<0, true, Change>(in, out, n, keys, write);
    case 1:
      return matchRowOf<1, Change>(in, out, n, keys, write);
    case 2:
      return matchRowOf<2, Change>(in, out, n, keys, write);
    case 4:
      return matchRowOf<4, Change>(in, out, n, keys, write);
    case 8:
      return matchRowOf<8, Change>(in, out, n, keys, write);
    default:
      return matchRowOf<16, Change>(in, out, n, keys, write);
  }
}

template qsizetype matchRowSse2<false>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);
template qsizetype matchRowSse2<true>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);

}  // namespace pelorin::detail

#endif
