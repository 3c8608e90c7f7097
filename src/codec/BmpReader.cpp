// SPDX-License-Identifier: MIT
#include "codec/BmpReader.h"

#include <QIODevice>
#include <QtEndian>
#include <bit>
#include <limits>
#include <optional>
#include <vector>

#include "codec/BmpFormat.h"
#include "codec/CodecLimits.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

constexpr quint32 kBiRgb = bmp::kRgb;
constexpr quint32 kBiBitFields = bmp::kBitFields;
constexpr quint32 kBiAlphaBitFields = bmp::kAlphaBitFields;

struct Header {
  qint64 offBits = 0;
  quint32 headerSize = 0;
  qint32 width = 0;
  qint32 height = 0;
  int bitCount = 0;
  quint32 compression = 0;
  quint32 masks[4] = {};  // red, green, blue, alpha
};

// Reads the file and info headers and the masks; false when they are not there.
bool readHeader(QIODevice& device, Header* h) {
  const QByteArray head = device.peek(14 + 124 + 16);
  if (head.size() < 14 + 40 || !head.startsWith("BM")) return false;
  const auto u32 = [&](qsizetype at) {
    return at + 4 <= head.size() ? qFromLittleEndian<quint32>(head.constData() + at) : 0u;
  };
  const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(head.constData() + at); };
  h->offBits = u32(10);
  h->headerSize = u32(14);
  if (h->headerSize < 40) return false;
  h->width = qint32(u32(18));
  h->height = qint32(u32(22));
  h->bitCount = u16(28);
  h->compression = u32(30);
  if (h->compression == kBiRgb) {
    // Without masks the layout is fixed; a 32-bit file's top byte is unused.
    if (h->bitCount == 32)
      h->masks[0] = 0x00FF0000, h->masks[1] = 0x0000FF00, h->masks[2] = 0x000000FF;
    else
      h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
    return true;
  }
  // The masks close a V2+ header, or follow a plain 40-byte one.
  const qsizetype at = 14 + 40;
  const int count = h->compression == kBiAlphaBitFields || h->headerSize >= 56 ? 4 : 3;
  if (at + 4 * count > head.size()) return false;
  for (int i = 0; i < count; ++i) h->masks[i] = u32(at + 4 * i);
  return true;
}

// An n-bit channel value as 8 bits, by one rule for every width: its bits from the top, repeated
// to fill the low end (a 5-bit 31 is 255, a 10-bit 1023 is 255, a 10-bit 4 is 1).
struct Channel {
  explicit Channel(quint32 mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::bit_width(mask >> shift);
    this->mask = mask;
  }
  int operator()(quint32 pixel) const {
    if (bits == 0) return 0;
    const quint32 v = (pixel & mask) >> shift;
    if (bits >= 8) return int(v >> (bits - 8));
    quint32 out = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? v << at : v >> -at;
    return int(out & 0xFF);
  }
  quint32 mask = 0;
  int shift = 0;
  int bits = 0;
};

// Why the masks cannot be read as channels, or nothing when they can.
std::optional<BmpMaskDetail> maskProblem(const Header& h) {
  using Problem = BmpMaskDetail::Problem;
  const quint64 pixelBits = (quint64(1) << h.bitCount) - 1;
  quint32 seen = 0;
  for (const quint32 mask : h.masks) {
    if (mask & ~pixelBits)
      return BmpMaskDetail{.problem = Problem::BeyondPixelBits, .mask = mask, .pixelBits = h.bitCount};
    if (mask != 0 && !std::has_single_bit((mask >> std::countr_zero(mask)) + 1ull))
      return BmpMaskDetail{.problem = Problem::Gaps, .mask = mask};
    if (mask & seen) return BmpMaskDetail{.problem = Problem::Overlap};
    seen |= mask;
  }
  if ((h.masks[0] | h.masks[1] | h.masks[2]) == 0) return BmpMaskDetail{.problem = Problem::AllZero};
  return std::nullopt;
}

}  // namespace

bool isBmpDirectColour(QIODevice& device) {
  Header h;
  return readHeader(device, &h) && (h.bitCount == 16 || h.bitCount == 32) &&
         (h.compression == kBiRgb || h.compression == kBiBitFields || h.compression == kBiAlphaBitFields);
}

Outcome readBmpDirectColour(QIODevice& device, QImage* picture) {
  const qint64 start = device.pos();
  Header h;
  if (!readHeader(device, &h) || (h.bitCount != 16 && h.bitCount != 32)) return {Status::Corrupt, {}};
  if (const auto problem = maskProblem(h)) return {Status::Unsupported, *problem};
  if (h.width <= 0 || h.height == 0 || h.height == std::numeric_limits<qint32>::min())
    return {Status::Corrupt, SizeDetail{h.width, h.height}};
  const bool topDown = h.height < 0;
  const int width = h.width;
  const int height = topDown ? -h.height : h.height;
  if (!withinPixelLimit(width, height)) return {Status::TooLarge, SizeDetail{width, height}};
  const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  const bool hasAlpha = h.masks[3] != 0;

  QImage image = makeBigImage(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {Status::NoMemory, {}};
  const int bytesPerPixel = h.bitCount / 8;
  const qint64 stride = (qint64(width) * h.bitCount + 31) / 32 * 4;
  std::vector<uchar> row(static_cast<std::size_t>(stride));
  if (!device.seek(start + h.offBits)) return {Status::Truncated, {}};
  for (int n = 0; n < height; ++n) {
    if (device.read(reinterpret_cast<char*>(row.data()), stride) != stride) return {Status::Truncated, {}};
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(topDown ? n : height - 1 - n));
    for (int x = 0; x < width; ++x) {
      const uchar* p = row.data() + std::size_t(x) * bytesPerPixel;
      const quint32 pixel =
          bytesPerPixel == 2 ? quint32(qFromLittleEndian<quint16>(p)) : qFromLittleEndian<quint32>(p);
      const int r = red(pixel), g = green(pixel), b = blue(pixel);
      if (hasAlpha) {
        const int a = alpha(pixel);
        out[x] = qRgb(overWhite(r, a), overWhite(g, a), overWhite(b, a));
      } else {
        out[x] = qRgb(r, g, b);
      }
    }
  }
  *picture = std::move(image);
  return {};
}

}  // namespace pelorin::codec
