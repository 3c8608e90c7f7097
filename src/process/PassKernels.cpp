#include "process/PassKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Built with the loop vectoriser on (see CMakeLists.txt): each loop below becomes compare-and-blend
// over several pixels at once. The two pointers of the copying loops never overlap, and the in-place
// loops use one pointer, so no overlap check stands between the loop and its vector form.

namespace pelorin::detail {

namespace {

constexpr QRgb kColourBits = 0x00FFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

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

// The matching kernels compare four pixels at a time in SSE2 (baseline x86-64), the colour count
// fixed at compile time so that every key stays in a register. Exactly: the colour bits compared
// for equality with each key. With a tolerance: a pixel is inside a key's range when clamping each
// of its bytes to [lo, hi] leaves it unchanged (pmaxub, pminub, pcmpeqd). The top byte's range is
// 0..255, so it never stops a match.
namespace {

template <bool Change>
inline QRgb matchOne(QRgb p, bool matched, QRgb write) {
  if constexpr (Change)
    return matched ? write : p;
  else
    return matched ? kBlack : kWhite;
}

#if defined(__SSE2__)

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
      for (int k = 0; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi32(c, lo[k]));
    } else {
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

template <bool Change>
qsizetype matchRowAny(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  const bool e = keys.exact;
  switch (keys.count) {
    case 0:
      return matchRow<0, true, Change>(in, out, n, keys, write);
    case 1:
      return e ? matchRow<1, true, Change>(in, out, n, keys, write)
               : matchRow<1, false, Change>(in, out, n, keys, write);
    case 2:
      return e ? matchRow<2, true, Change>(in, out, n, keys, write)
               : matchRow<2, false, Change>(in, out, n, keys, write);
    case 4:
      return e ? matchRow<4, true, Change>(in, out, n, keys, write)
               : matchRow<4, false, Change>(in, out, n, keys, write);
    case 8:
      return e ? matchRow<8, true, Change>(in, out, n, keys, write)
               : matchRow<8, false, Change>(in, out, n, keys, write);
    default:
      return e ? matchRow<16, true, Change>(in, out, n, keys, write)
               : matchRow<16, false, Change>(in, out, n, keys, write);
  }
}

#else

template <bool Change>
qsizetype matchRowAny(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  qsizetype matched = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const bool hit = keysMatch(keys, in[i]);
    matched += hit;
    out[i] = matchOne<Change>(in[i], hit, write);
  }
  return matched;
}

#endif

}  // namespace

qsizetype maskRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys) {
  return matchRowAny<false>(in, out, n, keys, 0);
}

qsizetype changeRowMatch(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  return matchRowAny<true>(in, out, n, keys, write);
}

}  // namespace pelorin::detail
