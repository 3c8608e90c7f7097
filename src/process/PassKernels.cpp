#include "process/PassKernels.h"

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

}  // namespace pelorin::detail
