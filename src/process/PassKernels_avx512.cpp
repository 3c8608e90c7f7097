// SPDX-License-Identifier: MIT
#include "PassKernels_p.h"

#if defined(PELORIN_AVX512_KERNELS)
#include <immintrin.h>

#include <cstdint>

// GCC 12 takes the undefined vector that its own AVX-512 intrinsics start from for an uninitialised
// variable of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelorin::detail {

namespace {

// The nibble-table kernel of PassKernels_avx2.cpp on 64 pixels a round: vpshufb and the unpacks
// work inside each 128-bit lane, so the same sorting into planes and the same tables serve four
// lanes instead of two, and the found bytes become a mask register that blends the pixels.
constexpr std::uintptr_t kPrefetchBytes = 4096;

// Tables 0 to 4 of fillNibbleTables for one channel and eight colours. Each 16-byte table is
// repeated in all four lanes, because vpshufb can only look up within its own lane.
struct NibbleTables {
  __m512i a, b, c, d, e;
};

__attribute__((target("avx512f,avx512bw"))) NibbleTables nibbleTables(const MatchKeys& keys, int half,
                                                                      int channel) {
  const auto table = keys.nibbles[half][channel];
  NibbleTables made;
  __m512i* into[5] = {&made.a, &made.b, &made.c, &made.d, &made.e};
  for (int i = 0; i < 5; ++i)
    *into[i] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table[i])));
  return made;
}

struct Nibbles {
  __m512i h, l;
};

__attribute__((target("avx512f,avx512bw"), always_inline)) inline Nibbles nibblesOf(__m512i v,
                                                                                    __m512i lowNibble) {
  // There is no byte-wise shift, so 16-bit words are shifted and the mask removes what crosses
  // over: 0xAB3C becomes 0x0AB3, then 0x0A03, the high nibbles A and 3. Masking also keeps bit 7
  // clear, which would make vpshufb return zero.
  return {_mm512_and_si512(_mm512_srli_epi16(v, 4), lowNibble), _mm512_and_si512(v, lowNibble)};
}

// (B(h) & C(l)) | (D(h) & E(l)), and A(h) too where Whole.
template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i nibbleSet(const NibbleTables& t,
                                                                                    Nibbles v) {
  // For a range 0x1C to 0x35, D has its bit at h = 3 and E at l = 0 to 5, so 0x34 is in and 0x36
  // is not. B and C take 0x1C to 0x1F the same way, and A takes all of 0x20 to 0x2F.
  const __m512i ends = _mm512_and_si512(_mm512_shuffle_epi8(t.d, v.h), _mm512_shuffle_epi8(t.e, v.l));
  // 0xEA: (first & second) | third.
  const __m512i set =
      _mm512_ternarylogic_epi32(_mm512_shuffle_epi8(t.b, v.h), _mm512_shuffle_epi8(t.c, v.l), ends, 0xEA);
  if constexpr (Whole) return _mm512_or_si512(_mm512_shuffle_epi8(t.a, v.h), set);
  return set;
}

// The lane pattern of nibbleBack in PassKernels_avx2.cpp: group j's pixel i takes byte 4j + i.
__attribute__((target("avx512f,avx512bw"))) __m512i backControl(int group, bool change) {
  alignas(16) std::uint8_t bytes[16];
  // For group 1 the mask's control starts 4, 4, 4, 0x80, 5, 5, 5, 0x80. The 0x80 makes vpshufb
  // write zero, leaving the top byte to black; a change keeps the index there too, so that write
  // replaces the whole pixel.
  for (int b = 0; b < 16; ++b)
    bytes[b] = !change && b % 4 == 3 ? std::uint8_t(0x80) : std::uint8_t(4 * group + b / 4);
  return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

template <bool Change>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void nibbleStore(QRgb* out, __m512i p,
                                                                                   __m512i none, __m512i back,
                                                                                   __m512i writeV,
                                                                                   __m512i black) {
  // Each colour byte of miss is 0xFF where the pixel matched no colour and 0 where it did. The
  // mask just ORs that with black; the change keeps p where the byte's top bit is set and takes
  // writeV elsewhere.
  const __m512i miss = _mm512_shuffle_epi8(none, back);
  const __m512i result =
      Change ? _mm512_mask_blend_epi8(_mm512_movepi8_mask(miss), writeV, p) : _mm512_or_si512(miss, black);
  _mm512_storeu_si512(out, result);
}

template <int Halves, bool Change, bool Whole>
__attribute__((target("avx512f,avx512bw,popcnt"))) qsizetype nibbleRowAvx512(const QRgb* in, QRgb* out,
                                                                             qsizetype n,
                                                                             const MatchKeys& keys,
                                                                             QRgb write) {
  NibbleTables blue[Halves], green[Halves], red[Halves];
  for (int half = 0; half < Halves; ++half) {
    blue[half] = nibbleTables(keys, half, 0);
    green[half] = nibbleTables(keys, half, 1);
    red[half] = nibbleTables(keys, half, 2);
  }
  const __m512i lowNibble = _mm512_set1_epi8(0x0F);
  // Sorts each lane's four pixels into four bytes of blue, then green, red and top, as RGB32 has
  // blue in its lowest byte.
  const __m512i byChannel =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  const __m512i back0 = backControl(0, Change), back1 = backControl(1, Change);
  const __m512i back2 = backControl(2, Change), back3 = backControl(3, Change);
  const __m512i black = _mm512_set1_epi32(int(kBlack));
  const __m512i writeV = _mm512_set1_epi32(int(write));
  qsizetype missed = 0;
  qsizetype i = 0;
  for (; i + 64 <= n; i += 64) {
    const auto* from = reinterpret_cast<const char*>(in + i);
    // A round reads 64 pixels of 4 bytes, which is four cache lines of 64.
    for (int line = 0; line < 4; ++line) _mm_prefetch(from + kPrefetchBytes + 64 * line, _MM_HINT_T0);
    // All four groups are loaded before any is stored, so a row may be passed in place.
    const __m512i p0 = _mm512_loadu_si512(in + i);
    const __m512i p1 = _mm512_loadu_si512(in + i + 16);
    const __m512i p2 = _mm512_loadu_si512(in + i + 32);
    const __m512i p3 = _mm512_loadu_si512(in + i + 48);
    const __m512i q0 = _mm512_shuffle_epi8(p0, byChannel), q1 = _mm512_shuffle_epi8(p1, byChannel);
    const __m512i q2 = _mm512_shuffle_epi8(p2, byChannel), q3 = _mm512_shuffle_epi8(p3, byChannel);
    // In each lane this gives B0 B1 G0 G1 from groups 0 and 1, and below B2 B3 G2 G3 from groups 2
    // and 3. The 64-bit unpacks then join B0 to B3, G0 to G3 and R0 to R3; the top bytes are
    // dropped.
    const __m512i bg01 = _mm512_unpacklo_epi32(q0, q1), ra01 = _mm512_unpackhi_epi32(q0, q1);
    const __m512i bg23 = _mm512_unpacklo_epi32(q2, q3), ra23 = _mm512_unpackhi_epi32(q2, q3);
    const Nibbles b = nibblesOf(_mm512_unpacklo_epi64(bg01, bg23), lowNibble);
    const Nibbles g = nibblesOf(_mm512_unpackhi_epi64(bg01, bg23), lowNibble);
    const Nibbles r = nibblesOf(_mm512_unpacklo_epi64(ra01, ra23), lowNibble);
    // 0x80: all three.
    __m512i found = _mm512_ternarylogic_epi32(nibbleSet<Whole>(blue[0], b), nibbleSet<Whole>(green[0], g),
                                              nibbleSet<Whole>(red[0], r), 0x80);
    // The halves are joined only after each has ANDed its three channels. Colours 1 and 9 share
    // bit 1, so joining earlier could accept blue from one and green from the other.
    if constexpr (Halves == 2)
      found = _mm512_or_si512(
          found, _mm512_ternarylogic_epi32(nibbleSet<Whole>(blue[1], b), nibbleSet<Whole>(green[1], g),
                                           nibbleSet<Whole>(red[1], r), 0x80));
    // One byte stands for one pixel here, so a zero byte, no colour common to all three channels,
    // gives one mask bit per missed pixel.
    const __mmask64 noneBits = _mm512_cmpeq_epi8_mask(found, _mm512_setzero_si512());
    missed += qsizetype(__builtin_popcountll(noneBits));
    const __m512i none = _mm512_movm_epi8(noneBits);
    nibbleStore<Change>(out + i, p0, none, back0, writeV, black);
    nibbleStore<Change>(out + i + 16, p1, none, back1, writeV, black);
    nibbleStore<Change>(out + i + 32, p2, none, back2, writeV, black);
    nibbleStore<Change>(out + i + 48, p3, none, back3, writeV, black);
  }
  // Here i is the number of pixels done: for a row of 150 with 30 misses in the two full rounds,
  // 128 - 30 = 98 matched, and 22 pixels are left.
  const qsizetype matched = i - missed;
  if (i == n) return matched;
  // The last pixels, fewer than 64, go to the AVX2 kernel with the same keys, as does a whole row
  // shorter than that. This path therefore needs AVX2 as well.
  return matched + matchRowWide<Change>(in + i, out + i, n - i, keys, write);
}

}  // namespace

template <bool Change>
qsizetype nibbleRowWidest(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write) {
  // Colours 8 to 15 have their bits in the second half of the tables. Choosing the variant once
  // per row keeps these tests out of the pixel loop.
  if (keys.count > 8)
    return keys.nibbleWhole ? nibbleRowAvx512<2, Change, true>(in, out, n, keys, write)
                            : nibbleRowAvx512<2, Change, false>(in, out, n, keys, write);
  return keys.nibbleWhole ? nibbleRowAvx512<1, Change, true>(in, out, n, keys, write)
                          : nibbleRowAvx512<1, Change, false>(in, out, n, keys, write);
}

// The template's body is visible in this file alone, so both variants that matchRowAny calls must
// be instantiated here for the program to link.
template qsizetype nibbleRowWidest<false>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);
template qsizetype nibbleRowWidest<true>(const QRgb*, QRgb*, qsizetype, const MatchKeys&, QRgb);

// Returned by reference so that setWidestKernels can overwrite the detected value. matchRowAny
// also asks wideKernels(), so switching AVX2 off stops this kernel too.
bool& widestKernels() {
  static bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx2");
  return widest;
}

}  // namespace pelorin::detail

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
