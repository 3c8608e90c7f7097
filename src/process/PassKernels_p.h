// SPDX-License-Identifier: MIT
#pragma once
// What the kernel files share: each instruction set's matching kernels live in a file of their own
// (PassKernels_sse2.cpp, PassKernels_avx2.cpp, PassKernels_avx512.cpp), chosen per row by
// PassKernels.cpp.

#include <QRgb>

#include "process/PassKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PELORIN_AVX2_KERNELS 1
#define PELORIN_AVX512_KERNELS 1
#endif

namespace pelorin::detail {

inline constexpr QRgb kColourBits = 0x00FFFFFFu;
inline constexpr QRgb kBlack = 0xFF000000u;
inline constexpr QRgb kWhite = 0xFFFFFFFFu;

template <bool Change>
inline QRgb matchOne(QRgb p, bool matched, QRgb write) {
  if constexpr (Change)
    return matched ? write : p;
  else
    return matched ? kBlack : kWhite;
}

#if defined(__SSE2__)
// Any colour count (keys.count 0 too), four pixels at a time.
template <bool Change>
qsizetype matchRowSse2(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write);
#endif

#if defined(PELORIN_AVX2_KERNELS)
// At least one colour, on a processor with AVX2 only.
template <bool Change>
qsizetype matchRowWide(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write);
// Whether matchRowWide is used: the processor has AVX2 and no test turned it off.
bool& wideKernels();
#endif

#if defined(PELORIN_AVX512_KERNELS)
// Five to sixteen colours with a tolerance (keys.nibbled), on a processor with AVX-512 BW.
template <bool Change>
qsizetype nibbleRowWidest(const QRgb* in, QRgb* out, qsizetype n, const MatchKeys& keys, QRgb write);
// Whether nibbleRowWidest is used: the processor has AVX-512 BW and no test turned it off.
bool& widestKernels();
#endif

}  // namespace pelorin::detail
