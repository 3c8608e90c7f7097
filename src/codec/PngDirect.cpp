// SPDX-License-Identifier: MIT
#include "codec/PngDirect.h"

#include <QIODevice>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/CodecLimits.h"
#include "codec/InflateCheck.h"
#include "codec/OverWhite.h"
#include "core/Parallel.h"
#include "codec/PngFormat.h"
#include "codec/PngReader.h"
#include "codec/WholeInflate.h"

namespace pelorin::codec::detail {

namespace {

constexpr quint32 name(const char (&s)[5]) {
  return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | uchar(s[3]);
}
constexpr quint32 kIHDR = name("IHDR");
constexpr quint32 kPLTE = name("PLTE");
constexpr quint32 kTRNS = name("tRNS");
constexpr quint32 kIDAT = name("IDAT");
constexpr quint32 kIEND = name("IEND");
constexpr quint32 kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::size_t kDenseFrom = std::size_t(4) << 20;  // inflated bytes

quint32 bigEndian32(const uchar* b) {
  return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

bool isCritical(quint32 type) { return (type & 0x20000000u) == 0; }

bool isLetter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Chunk by chunk from a seekable device; every failure means "leave the file to libpng".
class ChunkReader {
 public:
  explicit ChunkReader(QIODevice& device) : device_(device) {}

  // The next chunk's length and type, when both are ones libpng would take and the data and CRC
  // fit in what is left of the device.
  bool next(quint32* length, quint32* type) {
    uchar head[8];
    if (!readExact(head, 8)) return false;
    *length = bigEndian32(head);
    *type = bigEndian32(head + 4);
    if (*length > kMaxChunkLength) return false;
    for (int i = 4; i < 8; ++i)
      if (!isLetter(head[i])) return false;
    if (device_.size() - device_.pos() < qint64(*length) + 4) return false;
    crc_ = crc32Of(0, head + 4, 4);
    return true;
  }

  bool read(uchar* data, quint32 length) {
    if (!readExact(data, length)) return false;
    crc_ = crc32Of(crc_, data, length);
    return true;
  }

  // Reads the rest of the chunk through a small buffer, for the CRC alone.
  bool skip(quint32 length) {
    uchar buffer[16384];
    while (length > 0) {
      const quint32 n = std::min<quint32>(length, sizeof buffer);
      if (!read(buffer, n)) return false;
      length -= n;
    }
    return true;
  }

  bool crcMatches() {
    uchar stored[4];
    return readExact(stored, 4) && bigEndian32(stored) == crc_;
  }

 private:
  bool readExact(uchar* data, qint64 size) {
    return size == 0 || device_.read(reinterpret_cast<char*>(data), size) == size;
  }

  QIODevice& device_;
  quint32 crc_ = 0;
};

struct Image {
  quint32 width = 0;
  quint32 height = 0;
  int depth = 0;
  int colorType = 0;
  int channels = 0;
  std::size_t rowBytes = 0;  // without the filter byte
  int stride = 1;            // bytes to the pixel on the left, as the filters count it
  // Palette and grey samples mapped straight to their final colour over white.
  std::array<QRgb, 256> lookup{};
  int entries = 0;  // palette entries, or grey values
  bool transparentColour = false;
  quint16 transparent[3] = {};  // grey, or red, green, blue
};

QRgb opaqueGrey(int g) { return 0xFF000000u | QRgb(g) * 0x010101u; }

QRgb over(int r, int g, int b, int a) {
  if (a == 255) return qRgb(r, g, b);
  return qRgb(overWhite(r, a), overWhite(g, a), overWhite(b, a));
}

bool parseHeader(const uchar* d, Image* image) {
  image->width = bigEndian32(d);
  image->height = bigEndian32(d + 4);
  image->depth = d[8];
  image->colorType = d[9];
  // compression 0, filter 0, not interlaced
  if (d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
  if (image->width == 0 || image->height == 0 || !withinPixelLimit(image->width, image->height) ||
      image->width > kMaxPngRowPixels)
    return false;
  switch (image->colorType) {
    case png::kGrey:
    case png::kPalette:
      image->channels = 1;
      break;
    case png::kRgb:
      image->channels = 3;
      break;
    case png::kGreyAlpha:
      image->channels = 2;
      break;
    case png::kRgba:
      image->channels = 4;
      break;
    default:
      return false;
  }
  const bool lowDepthAllowed = image->colorType == png::kGrey || image->colorType == png::kPalette;
  if (image->depth != 8 &&
      !(lowDepthAllowed && (image->depth == 1 || image->depth == 2 || image->depth == 4)))
    return false;
  image->rowBytes = (std::size_t(image->width) * std::size_t(image->channels * image->depth) + 7) / 8;
  image->stride = image->depth == 8 ? image->channels : 1;
  return true;
}

bool parsePalette(const uchar* d, quint32 length, Image* image) {
  if (length == 0 || length % 3 != 0 || length > 3 * 256) return false;
  // As libpng does, entries past what the bit depth can index are dropped.
  image->entries = std::min(int(length / 3), 1 << image->depth);
  for (int i = 0; i < image->entries; ++i) image->lookup[i] = qRgb(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
  return true;
}

bool parseTransparency(const uchar* d, quint32 length, Image* image) {
  if (image->colorType == png::kPalette) {
    if (length == 0 || length > quint32(image->entries)) return false;
    for (quint32 i = 0; i < length; ++i) {
      const QRgb c = image->lookup[i];
      image->lookup[i] = over(qRed(c), qGreen(c), qBlue(c), d[i]);
    }
    return true;
  }
  const int samples = image->colorType == png::kGrey ? 1 : 3;
  if (length != quint32(2 * samples)) return false;
  const int maxSample = (1 << image->depth) - 1;
  for (int i = 0; i < samples; ++i) {
    image->transparent[i] = quint16(d[2 * i] << 8 | d[2 * i + 1]);
    // libpng masks values beyond the bit depth; such files are left to it.
    if (image->transparent[i] > maxSample) return false;
  }
  image->transparentColour = true;
  return true;
}

void prepareGreyLookup(Image* image) {
  const int maxSample = (1 << image->depth) - 1;
  image->entries = maxSample + 1;
  for (int v = 0; v <= maxSample; ++v) {
    const bool clear = image->transparentColour && v == image->transparent[0];
    image->lookup[v] = clear ? 0xFFFFFFFFu : opaqueGrey(v * 255 / maxSample);
  }
}

// Reads the chunks up to the image data and gathers the run of IDAT chunks into one buffer,
// reading nothing after it but the next chunk's header. False for anything this way does not
// take: the reader's libpng way then decides.
bool readChunks(QIODevice& device, Image* image, std::vector<uchar>* data) {
  ChunkReader chunks(device);
  quint32 length = 0;
  quint32 type = 0;
  uchar header[13];
  if (!chunks.next(&length, &type) || type != kIHDR || length != 13 || !chunks.read(header, 13) ||
      !chunks.crcMatches() || !parseHeader(header, image))
    return false;
  const std::size_t raw = std::size_t(image->height) * (image->rowBytes + 1);
  if (raw > kDirectInflatedBytes) return false;
  const quint64 limit = maxImageDataBytes(raw, image->height);
  bool palette = false;
  bool transparency = false;
  bool inData = false;
  std::vector<uchar> small;
  while (chunks.next(&length, &type)) {
    if (type == kIDAT) {
      if (image->colorType == png::kPalette && !palette) return false;
      if (data->size() + length > limit) return false;
      if (!inData) {
        // The rest of the file bounds the data; reserved once, so the buffer is never copied.
        const qint64 left = device.size() - device.pos();
        // Checking the stream the way zlib reads it costs time by the code word, so densely
        // packed data, a photograph's, is no faster this way: that stays libpng's.
        if (raw >= kDenseFrom && quint64(left) > raw / 8) return false;
        data->reserve(std::size_t(std::min<quint64>(quint64(left), limit)));
        inData = true;
      }
      const std::size_t at = data->size();
      data->resize(at + length);
      if (!chunks.read(data->data() + at, length) || !chunks.crcMatches()) return false;
      continue;
    }
    // The picture lies in the run of IDAT chunks: what follows is never read.
    if (inData) return true;
    if (type == kIEND) return false;
    if (type == kPLTE || type == kTRNS) {
      if (type == kPLTE && (image->colorType != png::kPalette || palette || transparency)) return false;
      if (type == kTRNS && (image->colorType == png::kGreyAlpha || image->colorType == png::kRgba ||
                            transparency || (image->colorType == png::kPalette && !palette)))
        return false;
      small.resize(length);
      if (!chunks.read(small.data(), length) || !chunks.crcMatches()) return false;
      if (type == kPLTE) {
        if (!parsePalette(small.data(), length, image)) return false;
        palette = true;
      } else {
        if (!parseTransparency(small.data(), length, image)) return false;
        transparency = true;
      }
      continue;
    }
    if (isCritical(type)) return false;
    if (!chunks.skip(length) || !chunks.crcMatches()) return false;
  }
  return false;
}

// Checks the zlib header and inflates the stream into raw, which must fill it exactly, with
// only the Adler-32 after it (not checked, as libpng's way does not).
bool inflateImageData(const std::vector<uchar>& data, uchar* raw, std::size_t rawSize) {
  if (data.size() < 6) return false;
  const int cmf = data[0];
  const int flg = data[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0) return false;
  // zlib keeps only the window the header names; past it a distance is an error there, while
  // libdeflate sees the whole output. Such a small window is trusted only when it spans all.
  if ((cmf >> 4) < 7 && rawSize > (std::size_t(1) << ((cmf >> 4) + 8))) return false;
  // libdeflate also reads some streams zlib refuses; those stay libpng's to refuse.
  std::size_t length = 0;
  if (!zlibWouldInflate(data.data() + 2, data.size() - 2, rawSize, &length) || length + 2 + 4 != data.size())
    return false;
  std::size_t consumed = 0;
  return inflateWhole(data.data() + 2, data.size() - 2, raw, rawSize, &consumed) && consumed == length;
}

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

template <int Stride>
bool unfilterRow(int type, uchar* row, const uchar* prior, std::size_t n) {
  switch (type) {
    case png::kFilterNone:
      return true;
    case png::kFilterSub:
      for (std::size_t i = Stride; i < n; ++i) row[i] = uchar(row[i] + row[i - Stride]);
      return true;
    case png::kFilterUp:
      for (std::size_t i = 0; i < n; ++i) row[i] = uchar(row[i] + prior[i]);
      return true;
    case png::kFilterAverage:
      for (std::size_t i = 0; i < std::min<std::size_t>(Stride, n); ++i)
        row[i] = uchar(row[i] + (prior[i] >> 1));
      for (std::size_t i = Stride; i < n; ++i) row[i] = uchar(row[i] + ((row[i - Stride] + prior[i]) >> 1));
      return true;
    case png::kFilterPaeth:
      for (std::size_t i = 0; i < std::min<std::size_t>(Stride, n); ++i) row[i] = uchar(row[i] + prior[i]);
      for (std::size_t i = Stride; i < n; ++i)
        row[i] = uchar(row[i] + paeth(row[i - Stride], prior[i], prior[i - Stride]));
      return true;
    default:
      return false;
  }
}

template <int Stride>
bool unfilterAll(uchar* raw, const Image& image) {
  const std::size_t n = image.rowBytes;
  std::vector<uchar> zeros(n, 0);
  const uchar* prior = zeros.data();
  for (quint32 y = 0; y < image.height; ++y) {
    uchar* line = raw + std::size_t(y) * (n + 1);
    if (!unfilterRow<Stride>(line[0], line + 1, prior, n)) return false;
    prior = line + 1;
  }
  return true;
}

bool unfilter(uchar* raw, const Image& image) {
  switch (image.stride) {
    case 1:
      return unfilterAll<1>(raw, image);
    case 2:
      return unfilterAll<2>(raw, image);
    case 3:
      return unfilterAll<3>(raw, image);
    default:
      return unfilterAll<4>(raw, image);
  }
}

// One unfiltered row to RGB32 over white; false when a palette index lies past the palette.
bool convertRow(const uchar* in, QRgb* out, const Image& image) {
  const std::size_t width = image.width;
  switch (image.colorType) {
    case png::kGrey:
    case png::kPalette: {
      int highest = 0;
      if (image.depth == 8) {
        for (std::size_t x = 0; x < width; ++x) {
          highest = std::max<int>(highest, in[x]);
          out[x] = image.lookup[in[x]];
        }
      } else {
        const int depth = image.depth;
        const int mask = (1 << depth) - 1;
        for (std::size_t x = 0; x < width; ++x) {
          const std::size_t bit = x * std::size_t(depth);
          const int v = in[bit >> 3] >> (8 - depth - int(bit & 7)) & mask;
          highest = std::max(highest, v);
          out[x] = image.lookup[v];
        }
      }
      return highest < image.entries;
    }
    case png::kRgb:
      if (image.transparentColour) {
        const int tr = image.transparent[0], tg = image.transparent[1], tb = image.transparent[2];
        for (std::size_t x = 0; x < width; ++x, in += 3) {
          const bool clear = in[0] == tr && in[1] == tg && in[2] == tb;
          out[x] = clear ? 0xFFFFFFFFu : 0xFF000000u | QRgb(in[0]) << 16 | QRgb(in[1]) << 8 | in[2];
        }
      } else {
        for (std::size_t x = 0; x < width; ++x, in += 3)
          out[x] = 0xFF000000u | QRgb(in[0]) << 16 | QRgb(in[1]) << 8 | in[2];
      }
      return true;
    case png::kGreyAlpha:
      for (std::size_t x = 0; x < width; ++x, in += 2) out[x] = over(in[0], in[0], in[0], in[1]);
      return true;
    default:  // png::kRgba
      for (std::size_t x = 0; x < width; ++x, in += 4) out[x] = over(in[0], in[1], in[2], in[3]);
      return true;
  }
}

bool readDirect(QIODevice& device, QImage* picture) {
  if (device.isSequential()) return false;
  Image image;
  std::vector<uchar> data;
  if (!readChunks(device, &image, &data)) return false;
  if (image.colorType == png::kGrey) prepareGreyLookup(&image);

  const std::size_t line = image.rowBytes + 1;
  const std::size_t rawSize = std::size_t(image.height) * line;
  const std::unique_ptr<uchar[]> raw(new (std::nothrow) uchar[rawSize]);
  if (!raw || !inflateImageData(data, raw.get(), rawSize)) return false;
  std::vector<uchar>().swap(data);  // the compressed bytes are done with before the picture is taken
  if (!unfilter(raw.get(), image)) return false;

  QImage result(int(image.width), int(image.height), QImage::Format_RGB32);
  if (result.isNull()) return false;
  uchar* bits = result.bits();
  const qsizetype bytesPerLine = result.bytesPerLine();
  // Rows no longer depend on each other once unfiltered.
  constexpr quint32 kRowsPerBlock = 64;
  const std::size_t blocks = (image.height + kRowsPerBlock - 1) / kRowsPerBlock;
  std::atomic<bool> indexPastPalette{false};
  pelorin::parallelFor(blocks, 0, [&](std::size_t block) {
    const quint32 first = quint32(block) * kRowsPerBlock;
    const quint32 end = std::min(image.height, first + kRowsPerBlock);
    for (quint32 y = first; y < end; ++y) {
      if (!convertRow(raw.get() + std::size_t(y) * line + 1, reinterpret_cast<QRgb*>(bits + y * bytesPerLine),
                      image))
        indexPastPalette.store(true, std::memory_order_relaxed);
    }
  });
  // libpng's way decides what such a file shows and whether it is taken at all.
  if (indexPastPalette.load()) return false;
  *picture = result;
  return true;
}

}  // namespace

bool readPngDirect(QIODevice& device, QImage* picture) {
  try {
    return readDirect(device, picture);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pelorin::codec::detail
