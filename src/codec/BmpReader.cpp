// SPDX-License-Identifier: MIT
#include "codec/BmpReader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "codec/BmpFormat.h"
#include "codec/CodecLimits.h"
#include "codec/RowStream.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

// Decodes 16-bit BMP pixels by turning the header's masks into a shift and a width for each
// channel, then widening every pixel to 8-bit channels, row by row. readHeader only peeks, so
// isBmp16 can probe a device and readBmp16 can parse the same bytes again from the same position.
// Ask isBmp16 first: readBmp16 checks the bit count but not the compression.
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
  // A mask of 0x07E0 gives shift 5 and 6 bits. A zero mask leaves bits at 0, so the channel reads
  // as 0.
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
    // Copies of v are laid from the top bit down until 8 bits are filled: for 5 bits and v = 16,
    // 16 << 3 = 128 and 16 >> 2 = 4 make 132.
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

namespace {

// A direct-colour picture's rows as the file lays them out.
struct Layout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bytesPerPixel = 0;
  qint64 stride = 0;  // bytes of a row in the file
  qint64 data = 0;    // where the first row in the file starts
  Channel red{0}, green{0}, blue{0}, alpha{0};
  bool hasAlpha = false;
  int indexBits = 0;                // 1, 4 or 8: palette indices; 24: blue, green, red bytes
  std::array<QRgb, 256> colours{};  // past the palette's entries black, as Qt's reader shows them
};

constexpr int kV4HeaderBytes = 108;
constexpr int kV5HeaderBytes = 124;

// An uncompressed file of 1, 4, 8 or 24 bits a pixel with a Windows header of a size Qt's reader
// knows, and fields it takes (beside the pixel limit): Qt's reader would decode it as this does.
// *colours: the palette's entries.
bool isPlainKind(QIODevice& device, int* colours = nullptr) {
  const QByteArray head = device.peek(bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes);
  if (head.size() < bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes || !head.startsWith("BM")) return false;
  const auto* d = reinterpret_cast<const uchar*>(head.constData());
  const quint32 offBits = qFromLittleEndian<quint32>(d + 10);
  const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
  const qint32 width = qint32(qFromLittleEndian<quint32>(d + 18));
  const qint32 height = qint32(qFromLittleEndian<quint32>(d + 22));
  const int bitCount = qFromLittleEndian<quint16>(d + 28);
  const quint32 used = qFromLittleEndian<quint32>(d + 46);
  if (!(headerSize == quint32(bmp::kInfoHeaderBytes) || headerSize == kV4HeaderBytes ||
        headerSize == kV5HeaderBytes) ||
      qFromLittleEndian<quint16>(d + 26) != 1 || qFromLittleEndian<quint32>(d + 30) != bmp::kRgb ||
      width <= 0 || height == 0 || height == std::numeric_limits<qint32>::min())
    return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return false;
  const quint32 entries = bitCount == 24 ? 0 : used != 0 ? used : 1u << bitCount;
  // One entry of a 1-bit file, or rows that begin inside the headers or the palette (Qt reads
  // them from its end, and may run out of rows), Qt's reader shows otherwise.
  const qint64 end = bmp::kFileHeaderBytes + qint64(headerSize) + 4 * qint64(entries);
  if (entries > 256 || (bitCount == 1 && entries != 2) || offBits < end) return false;
  if (colours) *colours = int(entries);
  return true;
}

bool pastLimits(const Layout& l, const RowLimits& limits) {
  return l.width > limits.maxWidth || l.height > limits.maxHeight ||
         qint64(l.width) * l.height > limits.maxPixels;
}

// Such a file's rows lie at the file header's offset, after the headers and the palette.
Outcome preparePlain(QIODevice& device, const RowLimits& limits, Layout* l) {
  const qint64 start = device.pos();
  Header h;
  int colours = 0;
  if (!readHeader(device, &h) || !isPlainKind(device, &colours)) return {Status::Corrupt, {}};
  l->topDown = h.height < 0;
  l->width = h.width;
  l->height = l->topDown ? -h.height : h.height;
  if (pastLimits(*l, limits)) return {Status::TooLarge, SizeDetail{l->width, l->height}};
  l->indexBits = h.bitCount;
  l->stride = (qint64(l->width) * h.bitCount + 31) / 32 * 4;
  l->data = start + h.offBits;
  if (colours > 0) {
    const qint64 bytes = 4 * qint64(colours);
    QByteArray palette(bytes, '\0');
    if (!device.seek(start + bmp::kFileHeaderBytes + h.headerSize) ||
        device.read(palette.data(), bytes) != bytes)
      return {Status::Corrupt, {}};
    l->colours.fill(0xFF000000u);
    const auto* p = reinterpret_cast<const uchar*>(palette.constData());
    for (int i = 0; i < colours; ++i, p += 4) l->colours[std::size_t(i)] = qRgb(p[2], p[1], p[0]);
  }
  return {};
}

// Reads the headers from the device's position and checks the masks and the sides against
// limits; Ok when the rows may be read.
Outcome prepare(QIODevice& device, const RowLimits& limits, Layout* l) {
  const qint64 start = device.pos();
  Header h;
  if (!readHeader(device, &h) || (h.bitCount != 16 && h.bitCount != 32)) return {Status::Corrupt, {}};
  if (const auto problem = maskProblem(h)) return {Status::Unsupported, *problem};
  if (h.width <= 0 || h.height == 0 || h.height == std::numeric_limits<qint32>::min())
    return {Status::Corrupt, SizeDetail{h.width, h.height}};
  l->topDown = h.height < 0;
  l->width = h.width;
  l->height = l->topDown ? -h.height : h.height;
  if (pastLimits(*l, limits)) return {Status::TooLarge, SizeDetail{l->width, l->height}};
  l->red = Channel(h.masks[0]);
  l->green = Channel(h.masks[1]);
  l->blue = Channel(h.masks[2]);
  l->alpha = Channel(h.masks[3]);
  l->hasAlpha = h.masks[3] != 0;
  l->bytesPerPixel = h.bitCount / 8;
  l->stride = (qint64(l->width) * h.bitCount + 31) / 32 * 4;
  l->data = start + h.offBits;
  return {};
}

void convertRow(const uchar* in, QRgb* out, const Layout& l) {
  switch (l.indexBits) {
    case 24:
      for (int x = 0; x < l.width; ++x, in += 3)
        out[x] = 0xFF000000u | QRgb(in[2]) << 16 | QRgb(in[1]) << 8 | in[0];
      return;
    case 8:
      for (int x = 0; x < l.width; ++x) out[x] = l.colours[in[x]];
      return;
    case 4:
      for (int x = 0; x < l.width; ++x) out[x] = l.colours[(in[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
      return;
    case 1:
      for (int x = 0; x < l.width; ++x) out[x] = l.colours[(in[x / 8] >> (7 - x % 8)) & 1];
      return;
    default:
      break;
  }
  for (int x = 0; x < l.width; ++x) {
    const uchar* p = in + std::size_t(x) * l.bytesPerPixel;
    const quint32 pixel =
        l.bytesPerPixel == 2 ? quint32(qFromLittleEndian<quint16>(p)) : qFromLittleEndian<quint32>(p);
    const int r = l.red(pixel), g = l.green(pixel), b = l.blue(pixel);
    if (l.hasAlpha) {
      const int a = l.alpha(pixel);
      out[x] = qRgb(overWhite(r, a), overWhite(g, a), overWhite(b, a));
    } else {
      out[x] = qRgb(r, g, b);
    }
  }
}

// The picture's rows first..first + count - 1, top to bottom, into out. They lie together in the
// file, in reverse order in a bottom-up one, so a band is one seek and one read.
bool readBand(QIODevice& device, const Layout& l, int first, int count, std::vector<uchar>& raw, uchar* out,
              qsizetype outStride) {
  const qint64 fileRow = l.topDown ? first : l.height - first - count;
  const qint64 bytes = l.stride * count;
  raw.resize(std::size_t(bytes));
  if (!device.seek(l.data + fileRow * l.stride) ||
      device.read(reinterpret_cast<char*>(raw.data()), bytes) != bytes)
    return false;
  for (int r = 0; r < count; ++r) {
    const uchar* in = raw.data() + (l.topDown ? r : count - 1 - r) * l.stride;
    convertRow(in, reinterpret_cast<QRgb*>(out + r * outStride), l);
  }
  return true;
}

constexpr qint64 kBandBytes = qint64(1) << 20;

int bandRowsOf(qint64 rowBytes, int height) {
  return int(std::clamp<qint64>(kBandBytes / qMax<qint64>(1, rowBytes), 1, height));
}

}  // namespace

Outcome readBmpDirectColour(QIODevice& device, QImage* picture) {
  Layout l;
  if (Outcome prepared = prepare(device, {kMaxPixels, kMaxPixels, kMaxPixels}, &l); !prepared.ok())
    return prepared;
  QImage image = makeBigImage(l.width, l.height, QImage::Format_RGB32);
  if (image.isNull()) return {Status::NoMemory, {}};
  std::vector<uchar> raw;
  const int bandRows = bandRowsOf(l.stride, l.height);
  for (int y = 0; y < l.height; y += bandRows) {
    if (!readBand(device, l, y, std::min(bandRows, l.height - y), raw, image.scanLine(y),
                  image.bytesPerLine()))
      return {Status::Truncated, {}};
  }
  *picture = std::move(image);
  return {};
}

bool isBmpReadInBands(QIODevice& device) { return isBmpDirectColour(device) || isPlainKind(device); }

Outcome readBmpBands(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows) {
  Layout l;
  const Outcome prepared =
      isPlainKind(device) ? preparePlain(device, limits, &l) : prepare(device, limits, &l);
  if (!prepared.ok()) return prepared;
  if (Outcome started = target.start(l.width, l.height); started.status != Status::Ok) return started;
  const qsizetype outStride = qsizetype(l.width) * 4;
  if (bandRows <= 0) bandRows = bandRowsOf(outStride, l.height);
  bandRows = std::min(bandRows, l.height);
  std::vector<uchar> raw;
  std::vector<uchar> band;
  try {
    band.resize(std::size_t(bandRows) * std::size_t(outStride));
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  for (int y = 0; y < l.height; y += bandRows) {
    const int count = std::min(bandRows, l.height - y);
    if (!readBand(device, l, y, count, raw, band.data(), outStride)) return {Status::Truncated, {}};
    if (Outcome taken = target.take(band.data(), outStride, count); taken.status != Status::Ok) return taken;
  }
  return {};
}

}  // namespace pelorin::codec
