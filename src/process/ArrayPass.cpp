// SPDX-License-Identifier: MIT
#include "process/ArrayPass.h"

#include <algorithm>
#include <atomic>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PELORIN_ARRAY_AVX2 1
#endif

#include "core/BigImage.h"
#include "core/OverWhite.h"
#include "core/Parallel.h"
#include "process/PassKernels.h"

namespace pelorin {

namespace {

// Pixels gathered at a time: 8 KB of 32-bit pixels, which stay in the first-level cache between
// gathering, the kernel and scattering.
constexpr int kPiece = 2048;
// Below this many pixels per thread a job costs more to start on threads than to run here; and the
// share a thread takes at a time.
constexpr qsizetype kMinBandPixels = qsizetype(1) << 16;
constexpr qsizetype kBlockPixels = qsizetype(1) << 16;

// Calls work(y0, y1) over bands of rows [0, height) on up to `threads` threads; returns the sum.
template <typename Work>
std::int64_t overRows(int height, int width, int threads, const Work& work) {
  if (height <= 0 || width <= 0) return 0;
  const qsizetype pixels = qsizetype(height) * width;
  const int workers = int(
      std::min<qsizetype>({threadBudget(threads), height, std::max<qsizetype>(1, pixels / kMinBandPixels)}));
  if (workers <= 1) return work(0, height);
  const int blockRows = int(std::clamp<qsizetype>(kBlockPixels / width, 1, height));
  const std::size_t blocks = std::size_t((height + blockRows - 1) / blockRows);
  std::atomic<std::int64_t> total{0};
  parallelFor(blocks, workers, [&](std::size_t block) {
    const int y0 = int(block) * blockRows;
    const std::int64_t n = work(y0, std::min(height, y0 + blockRows));
    if (n) total.fetch_add(n, std::memory_order_relaxed);
  });
  return total.load();
}

#ifdef PELORIN_ARRAY_AVX2
// Packed red, green, blue into RGB32, eight pixels (24 bytes, read as 32) at a time; returns how
// many pixels it did, leaving the last few, whose 32 bytes would reach past the row, to the caller.
__attribute__((target("avx2"))) int gatherPackedAvx2(const std::uint8_t* p, int n, QRgb* out) {
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  // In each 16-byte lane, pixel k's bytes 3k..3k+2 (R, G, B) become B, G, R and a zero.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128, 2, 1,
                                         0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
  const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 11 <= n; i += 8) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3 * std::ptrdiff_t(i)));
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(raw, spread), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(pixels, opaque));
  }
  return i;
}

// RGB32 into packed red, green, blue, eight pixels at a time; returns how many it did.
__attribute__((target("avx2"))) int scatterPackedAvx2(const QRgb* in, int n, std::uint8_t* p) {
  // In each lane, four B, G, R, A pixels become twelve bytes R, G, B; then the two lanes' twelve
  // bytes close up into 24.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128, 2, 1,
                                         0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128);
  const __m256i close = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), close);
    std::uint8_t* to = p + 3 * std::ptrdiff_t(i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(packed, 1));
  }
  return i;
}

// The mask kernel's black (found) and white as bytes 1 and 0, 32 pixels at a time; returns how many
// it did.
__attribute__((target("avx2"))) int maskBytesAvx2(const QRgb* in, int n, std::uint8_t* p) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i found[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8 * k));
      found[k] = _mm256_cmpeq_epi32(_mm256_and_si256(v, low), _mm256_setzero_si256());
    }
    // Packing works within each 128-bit lane; the permute puts the pixels back in order.
    const __m256i words = _mm256_packs_epi32(found[0], found[1]),
                  words2 = _mm256_packs_epi32(found[2], found[3]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(words, words2), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_and_si256(bytes, one));
  }
  return i;
}

bool& wideGathering() {
  static bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

// n pixels of row y from x0 as opaque RGB32, alpha flattened over white.
void gather(const ChannelRows& s, int y, int x0, int n, QRgb* out) {
  const std::uint8_t* p = s.data + std::ptrdiff_t(y) * s.rowStride + std::ptrdiff_t(x0) * s.pixelStride;
  const std::ptrdiff_t ps = s.pixelStride, cs = s.channelStride;
  if (s.alpha) {
    for (int i = 0; i < n; ++i, p += ps)
      out[i] = QRgb(p[3 * cs]) << 24 | QRgb(p[0]) << 16 | QRgb(p[cs]) << 8 | QRgb(p[2 * cs]);
    flattenRowOverWhite(out, n);
    return;
  }
  if (cs == 1 && ps == 3) {
    int i = 0;
#ifdef PELORIN_ARRAY_AVX2
    if (wideGathering()) i = gatherPackedAvx2(p, n, out);
    p += 3 * std::ptrdiff_t(i);
#endif
    for (; i < n; ++i, p += 3) out[i] = 0xFF000000u | QRgb(p[0]) << 16 | QRgb(p[1]) << 8 | QRgb(p[2]);
  } else if (cs == 1 && ps == 4) {
    for (int i = 0; i < n; ++i, p += 4)
      out[i] = 0xFF000000u | QRgb(p[0]) << 16 | QRgb(p[1]) << 8 | QRgb(p[2]);
  } else {
    for (int i = 0; i < n; ++i, p += ps)
      out[i] = 0xFF000000u | QRgb(p[0]) << 16 | QRgb(p[cs]) << 8 | QRgb(p[2 * cs]);
  }
}

void scatter(const QRgb* in, int n, const ChannelRows& d, int y, int x0) {
  std::uint8_t* p = d.data + std::ptrdiff_t(y) * d.rowStride + std::ptrdiff_t(x0) * d.pixelStride;
  const std::ptrdiff_t ps = d.pixelStride, cs = d.channelStride;
  if (cs == 1 && ps == 3 && !d.alpha) {
    int i = 0;
#ifdef PELORIN_ARRAY_AVX2
    if (wideGathering()) i = scatterPackedAvx2(in, n, p);
    p += 3 * std::ptrdiff_t(i);
#endif
    for (; i < n; ++i, p += 3) {
      p[0] = std::uint8_t(in[i] >> 16);
      p[1] = std::uint8_t(in[i] >> 8);
      p[2] = std::uint8_t(in[i]);
    }
    return;
  }
  for (int i = 0; i < n; ++i, p += ps) {
    p[0] = std::uint8_t(in[i] >> 16);
    p[cs] = std::uint8_t(in[i] >> 8);
    p[2 * cs] = std::uint8_t(in[i]);
    if (d.alpha) p[3 * cs] = 255;
  }
}

// The mask kernel writes black (all colour bits 0) where found and white elsewhere.
void maskBytes(const QRgb* in, int n, const ByteRows& m, int y, int x0) {
  std::uint8_t* p = m.data + std::ptrdiff_t(y) * m.rowStride + std::ptrdiff_t(x0) * m.pixelStride;
  if (m.pixelStride == 1) {
    int i = 0;
#ifdef PELORIN_ARRAY_AVX2
    if (wideGathering()) i = maskBytesAvx2(in, n, p);
#endif
    for (; i < n; ++i) p[i] = (in[i] & 0xFFu) == 0;
    return;
  }
  for (int i = 0; i < n; ++i, p += m.pixelStride) *p = (in[i] & 0xFFu) == 0;
}

}  // namespace

std::int64_t maskChannels(const ChannelRows& src, const ByteRows& mask, const ColorMatch& match,
                          int threads) {
  const detail::MatchKeys keys = detail::matchKeysFor(match);
  return overRows(src.height, src.width, threads, [&](int y0, int y1) {
    QRgb piece[kPiece];
    std::int64_t found = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < src.width; x += kPiece) {
        const int n = std::min(kPiece, src.width - x);
        gather(src, y, x, n, piece);
        found += detail::maskRowMatch(piece, piece, n, keys);
        maskBytes(piece, n, mask, y, x);
      }
    }
    return found;
  });
}

std::int64_t changeChannels(const ChannelRows& src, const ChannelRows& dst, const ColorMatch& match,
                            PackedColor write, int threads) {
  const detail::MatchKeys keys = detail::matchKeysFor(match);
  const QRgb writeRgb = rgb32FromPacked(write);
  return overRows(src.height, src.width, threads, [&](int y0, int y1) {
    QRgb piece[kPiece];
    std::int64_t found = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < src.width; x += kPiece) {
        const int n = std::min(kPiece, src.width - x);
        gather(src, y, x, n, piece);
        found += detail::changeRowMatch(piece, piece, n, keys, writeRgb);
        scatter(piece, n, dst, y, x);
      }
    }
    return found;
  });
}

std::int64_t countChannels(const ChannelRows& src, const ColorMatch& match, int threads) {
  const detail::MatchKeys keys = detail::matchKeysFor(match);
  return overRows(src.height, src.width, threads, [&](int y0, int y1) {
    QRgb piece[kPiece];
    std::int64_t found = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < src.width; x += kPiece) {
        const int n = std::min(kPiece, src.width - x);
        gather(src, y, x, n, piece);
        found += detail::maskRowMatch(piece, piece, n, keys);
      }
    }
    return found;
  });
}

QImage pictureFromChannels(const ChannelRows& src, int threads) {
  QImage picture = makeBigImage(src.width, src.height, QImage::Format_RGB32);
  if (picture.isNull()) return picture;
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  overRows(src.height, src.width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) gather(src, y, 0, src.width, reinterpret_cast<QRgb*>(bits + stride * y));
    return std::int64_t(0);
  });
  return picture;
}

QImage pictureFromMask(const ByteRows& mask, int width, int height, int threads) {
  QImage picture = makeBigImage(width, height, QImage::Format_RGB32);
  if (picture.isNull()) return picture;
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  overRows(height, width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* p = mask.data + std::ptrdiff_t(y) * mask.rowStride;
      auto* out = reinterpret_cast<QRgb*>(bits + stride * y);
      for (int x = 0; x < width; ++x)
        out[x] = p[std::ptrdiff_t(x) * mask.pixelStride] ? 0xFF000000u : 0xFFFFFFFFu;
    }
    return std::int64_t(0);
  });
  return picture;
}

void channelsFromPicture(const QImage& picture, const ChannelRows& dst, int threads) {
  if (picture.format() != QImage::Format_RGB32 || picture.width() != dst.width ||
      picture.height() != dst.height)
    return;
  const uchar* bits = picture.constBits();
  const qsizetype stride = picture.bytesPerLine();
  overRows(dst.height, dst.width, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      scatter(reinterpret_cast<const QRgb*>(bits + stride * y), dst.width, dst, y, 0);
    return std::int64_t(0);
  });
}

namespace detail {

bool setWideGathering(bool wanted) {
#ifdef PELORIN_ARRAY_AVX2
  wideGathering() = wanted && __builtin_cpu_supports("avx2");
  return wideGathering();
#else
  (void)wanted;
  return false;
#endif
}

}  // namespace detail

}  // namespace pelorin
