// SPDX-License-Identifier: MIT
#include "PassKernels_p.h"

#if defined(PELORIN_AVX2_KERNELS)
#include <immintrin.h>

#include <cstdint>

namespace pelorin::detail {

namespace {

// Several colours cost a compare each: on a processor with AVX2 the same work runs on eight pixels
// at a time, chosen at run time so that the program still runs on baseline x86-64. Two groups of
// eight per round, so that one group's compares run while the other's wait. With a tolerance a
// pixel is inside [lo, hi] byte by byte exactly when (pixel - lo) wraps to at most hi - lo in each
// byte: one subtract, one saturating subtract that leaves zero where the byte is inside, and the
// smallest 32-bit result over the colours is zero where any colour matched. Three instructions a
// colour instead of four for the clamp.
constexpr std::uintptr_t kPrefetchBytes = 4096;

// The colours as a range test: N of them, exact or with a tolerance.
template <int N, bool Exact>
struct RangeFinder {
  __m256i lo[N];
  __m256i width[Exact ? 1 : N];
  __m256i colourBits;

  __attribute__((target("avx2"))) explicit RangeFinder(const MatchKeys& keys) {
    colourBits = _mm256_set1_epi32(int(kColourBits));
    for (int k = 0; k < N; ++k) {
      if constexpr (Exact) {
        lo[k] = _mm256_set1_epi32(int(keys.lo[k] & kColourBits));
      } else {
        // hi >= lo in every byte, so the 32-bit difference is the byte-wise one.
        lo[k] = _mm256_set1_epi32(int(keys.lo[k]));
        width[k] = _mm256_set1_epi32(int(keys.hi[k] - keys.lo[k]));
      }
    }
  }

  __attribute__((target("avx2"), always_inline)) __m256i found(__m256i p) const {
    if constexpr (Exact) {
      const __m256i c = _mm256_and_si256(p, colourBits);
      __m256i m = _mm256_cmpeq_epi32(c, lo[0]);
#pragma GCC unroll 16
      for (int k = 1; k < N; ++k) m = _mm256_or_si256(m, _mm256_cmpeq_epi32(c, lo[k]));
      return m;
    } else {
      __m256i outside = _mm256_subs_epu8(_mm256_sub_epi8(p, lo[0]), width[0]);
#pragma GCC unroll 16
      for (int k = 1; k < N; ++k)
        outside = _mm256_min_epu32(outside, _mm256_subs_epu8(_mm256_sub_epi8(p, lo[k]), width[k]));
      return _mm256_cmpeq_epi32(outside, _mm256_setzero_si256());
    }
  }
};

// Several exact colours told apart by a slice of their bits (see MatchKeys): each pixel is compared
// with the one colour of its slice, fetched by vpermd, whatever the number of colours.
template <int Slots, bool Mixed>
struct SliceFinder {
  __m256i low, high;  // slots 0-7 and 8-15
  __m128i shift, mix;
  __m256i colourBits;

  __attribute__((target("avx2"))) explicit SliceFinder(const MatchKeys& keys) {
    low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys.slotColours));
    high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys.slotColours + 8));
    shift = _mm_cvtsi32_si128(keys.sliceShift);
    mix = _mm_cvtsi32_si128(keys.sliceMix);
    colourBits = _mm256_set1_epi32(int(kColourBits));
  }

  __attribute__((target("avx2"), always_inline)) __m256i found(__m256i p) const {
    const __m256i c = _mm256_and_si256(p, colourBits);
    __m256i slot = _mm256_srl_epi32(c, shift);
    if constexpr (Mixed) slot = _mm256_xor_si256(slot, _mm256_srl_epi32(c, mix));
    // vpermd looks at the low three bits only; the fourth picks the upper eight slots.
    __m256i candidate = _mm256_permutevar8x32_epi32(low, slot);
    if constexpr (Slots == 16) {
      const __m256i upper = _mm256_permutevar8x32_epi32(high, slot);
      candidate =
          _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(candidate), _mm256_castsi256_ps(upper),
                                               _mm256_castsi256_ps(_mm256_slli_epi32(slot, 28))));
    }
    return _mm256_cmpeq_epi32(c, candidate);
  }
};

template <bool Change>
__attribute__((target("avx2"), always_inline)) inline __m256i wideResult(__m256i p, __m256i m, __m256i writeV,
                                                                         __m256i black, __m256i colourBits) {
  if constexpr (Change)
    return _mm256_blendv_epi8(p, writeV, m);
  else
    return _mm256_or_si256(black, _mm256_andnot_si256(m, colourBits));
}

template <class Finder, bool Change>
__attribute__((target("avx2"))) qsizetype matchRowAvx2(const QRgb* in, QRgb* out, qsizetype n,
                                                       const MatchKeys& keys, QRgb write) {
  const Finder finder(keys);
  const __m256i colourBits = _mm256_set1_epi32(int(kColourBits));
  const __m256i black = _mm256_set1_epi32(int(kBlack));
  const __m256i writeV = _mm256_set1_epi32(int(write));
  __m256i counted = _mm256_setzero_si256();
  qsizetype i = 0;
  for (; i + 16 <= n; i += 16) {
    // One line a round, asked for 4 KB ahead: on a busy machine the loads otherwise wait on memory
    // that the compares could have covered. A prefetch past the picture's end does not fault.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(in + i) + kPrefetchBytes),
                 _MM_HINT_T0);
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
    const __m256i m0 = finder.found(p0);
    const __m256i m1 = finder.found(p1);
    counted = _mm256_sub_epi32(counted, _mm256_add_epi32(m0, m1));  // a match is -1 in its lane
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        wideResult<Change>(p0, m0, writeV, black, colourBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                        wideResult<Change>(p1, m1, writeV, black, colourBits));
  }
  if (i + 8 <= n) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i m = finder.found(p);
    counted = _mm256_sub_epi32(counted, m);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        wideResult<Change>(p, m, writeV, black, colourBits));
    i += 8;
  }
  alignas(32) std::uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counted);
  qsizetype matched = 0;
  for (const std::uint32_t lane : lanes) matched += lane;
  for (; i < n; ++i) {
    const bool hit = keysMatch(keys, in[i]);
    matched += hit;
    out[i] = matchOne<Change>(in[i], hit, write);
  }
  return matched;
}

// Five to sixteen colours with a tolerance (padded to eight or sixteen): instead of a test per
// colour, each channel looks up the set of colours whose range holds its byte, one bit a colour of
// eight, with vpshufb on the nibble tables of fillNibbleTables. A pixel is found where the three
// channels' sets share a bit, so up to eight colours cost the same; the lookups want one channel a
// vector, paid for by sorting the pixels into planes and back. Up to four colours the test per
// colour is still cheaper.
struct NibbleTables {
  __m256i a, b, c, d, e;
};

__attribute__((target("avx2"))) NibbleTables nibbleTables(const MatchKeys& keys, int half, int channel) {
  const auto table = keys.nibbles[half][channel];
  NibbleTables made;
  __m256i* into[5] = {&made.a, &made.b, &made.c, &made.d, &made.e};
  for (int i = 0; i < 5; ++i)
    *into[i] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table[i])));
  return made;
}

// One channel's plane as the nibbles that index its tables.
struct Nibbles {
  __m256i h, l;
};

__attribute__((target("avx2"), always_inline)) inline Nibbles nibblesOf(__m256i v, __m256i lowNibble) {
  return {_mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble), _mm256_and_si256(v, lowNibble)};
}

// Without Whole no range holds a whole nibble's sixteen values between its ends (a tolerance up to 8
// never does), so table A is all zero and its lookup is left out.
template <bool Whole>
__attribute__((target("avx2"), always_inline)) inline __m256i nibbleSet(const NibbleTables& t, Nibbles v) {
  const __m256i starts = _mm256_and_si256(_mm256_shuffle_epi8(t.b, v.h), _mm256_shuffle_epi8(t.c, v.l));
  const __m256i ends = _mm256_and_si256(_mm256_shuffle_epi8(t.d, v.h), _mm256_shuffle_epi8(t.e, v.l));
  if constexpr (Whole) return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(t.a, v.h), starts), ends);
  return _mm256_or_si256(starts, ends);
}

// Group j's pixel i takes byte 4j + i of the found bytes into every byte (the mask: into the colour
// bytes only, the top byte set after).
struct NibbleBack {
  alignas(32) std::uint8_t bytes[4][32];
};
template <bool Change>
constexpr NibbleBack nibbleBack = [] {
  NibbleBack made{};
  for (int j = 0; j < 4; ++j)
    for (int b = 0; b < 32; ++b)
      made.bytes[j][b] = !Change && b % 4 == 3 ? std::uint8_t(0x80) : std::uint8_t(4 * j + b % 16 / 4);
  return made;
}();

// The found bytes of group j back in its pixels' order (see nibbleRowAvx2), stored.
template <bool Change>
__attribute__((target("avx2"), always_inline)) inline void nibbleStore(QRgb* out, __m256i p, __m256i none,
                                                                       __m256i back, __m256i writeV,
                                                                       __m256i black) {
  const __m256i miss = _mm256_shuffle_epi8(none, back);
  const __m256i result = Change ? _mm256_blendv_epi8(writeV, p, miss) : _mm256_or_si256(miss, black);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
}

// 32 pixels a round. Each group of eight is sorted within its lanes into four bytes of blue, of
// green, of red and of the top; unpacking the four groups then gives one vector a channel, byte
// 4j + i of a lane being pixel i of that lane in group j. The result goes back by the same order.
template <int Halves, bool Change, bool Whole>
__attribute__((target("avx2,popcnt"))) qsizetype nibbleRowAvx2(const QRgb* in, QRgb* out, qsizetype n,
                                                               const MatchKeys& keys, QRgb write) {
  NibbleTables blue[Halves], green[Halves], red[Halves];
  for (int half = 0; half < Halves; ++half) {
    blue[half] = nibbleTables(keys, half, 0);
    green[half] = nibbleTables(keys, half, 1);
    red[half] = nibbleTables(keys, half, 2);
  }
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                             12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const auto& control = nibbleBack<Change>.bytes;
  const __m256i back0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[0]));
  const __m256i back1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[1]));
  const __m256i back2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[2]));
  const __m256i back3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(control[3]));
  const __m256i black = _mm256_set1_epi32(int(kBlack));
  const __m256i writeV = _mm256_set1_epi32(int(write));
  qsizetype missed = 0;
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    const auto* from = reinterpret_cast<const char*>(in + i);
    _mm_prefetch(from + kPrefetchBytes, _MM_HINT_T0);
    _mm_prefetch(from + kPrefetchBytes + 64, _MM_HINT_T0);
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
    const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
    const __m256i p3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 24));
    const __m256i q0 = _mm256_shuffle_epi8(p0, byChannel), q1 = _mm256_shuffle_epi8(p1, byChannel);
    const __m256i q2 = _mm256_shuffle_epi8(p2, byChannel), q3 = _mm256_shuffle_epi8(p3, byChannel);
    const __m256i bg01 = _mm256_unpacklo_epi32(q0, q1), ra01 = _mm256_unpackhi_epi32(q0, q1);
    const __m256i bg23 = _mm256_unpacklo_epi32(q2, q3), ra23 = _mm256_unpackhi_epi32(q2, q3);
    const Nibbles b = nibblesOf(_mm256_unpacklo_epi64(bg01, bg23), lowNibble);
    const Nibbles g = nibblesOf(_mm256_unpackhi_epi64(bg01, bg23), lowNibble);
    const Nibbles r = nibblesOf(_mm256_unpacklo_epi64(ra01, ra23), lowNibble);
    __m256i found =
        _mm256_and_si256(_mm256_and_si256(nibbleSet<Whole>(blue[0], b), nibbleSet<Whole>(green[0], g)),
                         nibbleSet<Whole>(red[0], r));
    if constexpr (Halves == 2)
      found = _mm256_or_si256(found, _mm256_and_si256(_mm256_and_si256(nibbleSet<Whole>(blue[1], b),
                                                                       nibbleSet<Whole>(green[1], g)),
                                                      nibbleSet<Whole>(red[1], r)));
    const __m256i none = _mm256_cmpeq_epi8(found, _mm256_setzero_si256());
    missed += __builtin_popcount(unsigned(_mm256_movemask_epi8(none)));
    nibbleStore<Change>(out + i, p0, none, back0, writeV, black);
    nibbleStore<Change>(out + i + 8, p1, none, back1, writeV, black);
    nibbleStore<Change>(out + i + 16, p2, none, back2, writeV, black);
    nibbleStore<Change>(out + i + 24, p3, none, back3, writeV, black);
  }
  const qsizetype matched = i - missed;
  if (i == n) return matched;
  return matched + matchRowAvx2<RangeFinder<8 * Halves, false>, Change>(in + i, out + i, n - i, keys, write);
}

template <bool Change>
qsizetype sliceRowAvx2(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  if (keys.sliceSlots == 8)
    return keys.sliceMix < 32 ? matchRowAvx2<SliceFinder<8, true>, Change>(in, out, n, keys, write)
                              : matchRowAvx2<SliceFinder<8, false>, Change>(in, out, n, keys, write);
  return keys.sliceMix < 32 ? matchRowAvx2<SliceFinder<16, true>, Change>(in, out, n, keys, write)
                            : matchRowAvx2<SliceFinder<16, false>, Change>(in, out, n, keys, write);
}

template <int N, bool Change>
qsizetype wideRowOf(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  if (keys.exact) {
    if (keys.sliceSlots > 0) return sliceRowAvx2<Change>(in, out, n, keys, write);
    return matchRowAvx2<RangeFinder<N, true>, Change>(in, out, n, keys, write);
  }
  if constexpr (N >= 8)
    if (keys.nibbled)
      return keys.nibbleWhole ? nibbleRowAvx2<N / 8, Change, true>(in, out, n, keys, write)
                              : nibbleRowAvx2<N / 8, Change, false>(in, out, n, keys, write);
  return matchRowAvx2<RangeFinder<N, false>, Change>(in, out, n, keys, write);
}

}  // namespace

// One exact colour too: with the lines asked for ahead this outruns the SSE2 loop.
template <bool Change>
qsizetype matchRowWide(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  switch (keys.count) {
    case 1:
      return wideRowOf<1, Change>(in, out, n, keys, write);
    case 2:
      return wideRowOf<2, Change>(in, out, n, keys, write);
    case 4:
      return wideRowOf<4, Change>(in, out, n, keys, write);
    case 8:
      return wideRowOf<8, Change>(in, out, n, keys, write);
    default:
      return wideRowOf<16, Change>(in, out, n, keys, write);
  }
}

template qsizetype matchRowWide<false>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);
template qsizetype matchRowWide<true>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);

bool& wideKernels() {
  static bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

}  // namespace pelorin::detail

#endif
