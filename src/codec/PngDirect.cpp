// SPDX-License-Identifier: MIT
#include "codec/PngDirect.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/CodecLimits.h"
#include "codec/Crc32.h"
#include "codec/InflateCheck.h"
#include "codec/PngFormat.h"
#include "codec/RowStream.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"
#include "core/Parallel.h"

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

using png::bigEndian32;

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

// The largest picture this way takes; past it, libpng's way gives the refusal.
struct Bounds {
  qint64 width;
  qint64 height;
  qint64 pixels;
};

constexpr Bounds kWholePicture{kMaxPngRowPixels, kMaxPixels, kMaxPixels};

bool parseHeader(const uchar* d, const Bounds& bounds, Image* image) {
  image->width = bigEndian32(d);
  image->height = bigEndian32(d + 4);
  image->depth = d[8];
  image->colorType = d[9];
  // compression 0, filter 0, not interlaced
  if (d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
  if (image->width == 0 || image->height == 0 || image->width > bounds.width ||
      image->height > bounds.height || qint64(image->width) * image->height > bounds.pixels)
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

// Reads the chunks up to the image data, and the first IDAT chunk's header: *length is its
// length. False for anything this way does not take: the reader's libpng way then decides.
bool readChunks(ChunkReader& chunks, QIODevice& device, const Bounds& bounds, Image* image, quint32* length) {
  quint32 type = 0;
  uchar header[13];
  if (!chunks.next(length, &type) || type != kIHDR || *length != 13 || !chunks.read(header, 13) ||
      !chunks.crcMatches() || !parseHeader(header, bounds, image))
    return false;
  const std::uint64_t raw = std::uint64_t(image->height) * (image->rowBytes + 1);
  bool palette = false;
  bool transparency = false;
  std::vector<uchar> small;
  while (chunks.next(length, &type)) {
    if (type == kIDAT) {
      if (image->colorType == png::kPalette && !palette) return false;
      // Checking the stream the way zlib reads it costs time by the code word, so densely
      // packed data, a photograph's, is no faster this way: that stays libpng's.
      const qint64 left = device.size() - device.pos();
      return !(raw >= kDenseFrom && quint64(left) > raw / 8);
    }
    if (type == kIEND) return false;
    if (type == kPLTE || type == kTRNS) {
      if (type == kPLTE && (image->colorType != png::kPalette || palette || transparency)) return false;
      if (type == kTRNS && (image->colorType == png::kGreyAlpha || image->colorType == png::kRgba ||
                            transparency || (image->colorType == png::kPalette && !palette)))
        return false;
      small.resize(*length);
      if (!chunks.read(small.data(), *length) || !chunks.crcMatches()) return false;
      if (type == kPLTE) {
        if (!parsePalette(small.data(), *length, image)) return false;
        palette = true;
      } else {
        if (!parseTransparency(small.data(), *length, image)) return false;
        transparency = true;
      }
      continue;
    }
    if (isCritical(type)) return false;
    if (!chunks.skip(*length) || !chunks.crcMatches()) return false;
  }
  return false;
}

// The bytes of the run of IDAT chunks, one after another, each chunk's CRC checked at its end.
// The run ends at the next chunk's header, which must be one ChunkReader takes; anything wrong
// ends the bytes early, and the run then never ends well.
class ImageData {
 public:
  ImageData(ChunkReader& chunks, quint32 firstLength, quint64 limit)
      : chunks_(chunks), left_(firstLength), taken_(firstLength), limit_(limit) {
    failed_ = taken_ > limit_;
  }

  std::size_t read(uchar* buffer, std::size_t size) {
    while (left_ == 0) {
      if (ended_ || failed_) return 0;
      quint32 type = 0;
      if (!chunks_.crcMatches() || !chunks_.next(&left_, &type)) {
        failed_ = true;
        return 0;
      }
      if (type != kIDAT) {
        // The picture lies in the run of IDAT chunks: what follows is never read.
        left_ = 0;
        ended_ = true;
        return 0;
      }
      taken_ += left_;
      if (taken_ > limit_) {
        failed_ = true;
        return 0;
      }
    }
    if (failed_) return 0;
    const quint32 n = quint32(std::min<std::size_t>(size, left_));
    if (!chunks_.read(buffer, n)) {
      failed_ = true;
      return 0;
    }
    left_ -= n;
    read_ += n;
    return n;
  }

  // Reads on to the end of the run; true when it ends well having held exactly total bytes.
  bool endsAt(quint64 total) {
    uchar buffer[4096];
    while (read_ <= total && read(buffer, sizeof buffer) > 0) {
    }
    return ended_ && !failed_ && read_ == total;
  }

 private:
  ChunkReader& chunks_;
  quint32 left_;   // of the chunk being read
  quint64 taken_;  // the lengths of the chunks so far
  quint64 read_ = 0;
  quint64 limit_;
  bool ended_ = false;
  bool failed_ = false;
};

// Checks the zlib header from data and inflates the stream under zlib's rules, handing the rows'
// bytes to sink; they must fill rawSize exactly, with only the Adler-32 after them in the run of
// chunks (not checked, as libpng's way does not).
bool inflateImageData(ImageData& data, std::uint64_t rawSize, const InflateSink& sink) {
  uchar header[2];
  if (data.read(header, 1) != 1 || data.read(header + 1, 1) != 1) return false;
  const int cmf = header[0];
  const int flg = header[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0) return false;
  // zlib keeps only the window the header names; past it a distance is an error there, while
  // an inflater that sees all of the output may take it. Such a small window is trusted only
  // when it spans all.
  if ((cmf >> 4) < 7 && rawSize > (std::uint64_t(1) << ((cmf >> 4) + 8))) return false;
  if (rawSize > std::numeric_limits<std::size_t>::max()) return false;
  const InflateSource source = [&data](std::uint8_t* buffer, std::size_t size) {
    return data.read(buffer, size);
  };
  std::size_t length = 0;
  return inflateByZlibRules(source, std::size_t(rawSize), sink, &length) &&
         data.endsAt(2 + quint64(length) + 4);
}

// out[i] = a[i] + b[i], many bytes at a time: the most common filter in flat pictures, and
// sequential in the rows.
void addBytes(const uchar* a, const uchar* b, uchar* out, std::size_t n) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = ~kLow;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, y));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    // Adds the low seven bits of each byte, then sets the top bit without a carry out of the byte.
    const std::uint64_t sum = ((x & kLow) + (y & kLow)) ^ ((x ^ y) & kHigh);
    std::memcpy(out + i, &sum, 8);
  }
  for (; i < n; ++i) out[i] = uchar(a[i] + b[i]);
}

// Unfilters the row in into row; prior is the row above, unfiltered (zeros above the first).
template <int Stride>
bool unfilterRow(int type, const uchar* in, uchar* row, const uchar* prior, std::size_t n) {
  const std::size_t first = std::min<std::size_t>(Stride, n);
  switch (type) {
    case png::kFilterNone:
      std::memcpy(row, in, n);
      return true;
    case png::kFilterSub:
      std::memcpy(row, in, first);
      for (std::size_t i = Stride; i < n; ++i) row[i] = uchar(in[i] + row[i - Stride]);
      return true;
    case png::kFilterUp:
      addBytes(in, prior, row, n);
      return true;
    case png::kFilterAverage:
      for (std::size_t i = 0; i < first; ++i) row[i] = uchar(in[i] + (prior[i] >> 1));
      for (std::size_t i = Stride; i < n; ++i) row[i] = uchar(in[i] + ((row[i - Stride] + prior[i]) >> 1));
      return true;
    case png::kFilterPaeth:
      for (std::size_t i = 0; i < first; ++i) row[i] = uchar(in[i] + prior[i]);
      for (std::size_t i = Stride; i < n; ++i)
        row[i] = uchar(in[i] + png::paethPredictor(row[i - Stride], prior[i], prior[i - Stride]));
      return true;
    default:
      return false;
  }
}

using Unfilter = bool (*)(int, const uchar*, uchar*, const uchar*, std::size_t);

Unfilter unfilterFor(int stride) {
  switch (stride) {
    case 1:
      return unfilterRow<1>;
    case 2:
      return unfilterRow<2>;
    case 3:
      return unfilterRow<3>;
    default:
      return unfilterRow<4>;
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

// Where converted rows go: straight into the whole picture, or into one band that is handed to a
// target once converted.
struct Destination {
  uchar* bits;
  qsizetype stride;
  quint32 bandRows;   // rows converted at a time
  RowTarget* target;  // null: bits holds the whole picture
  Outcome* stopped;   // what the target answered when it stopped the reading
};

// Takes the inflated rows as they come, unfilters them into a band and, once the band is full,
// converts it on all cores. Two bands take turns, so the row above the first of a band is still at
// hand; the inflated rows are never all held at once.
class BandWriter {
 public:
  BandWriter(const Image& image, const Destination& destination)
      : image_(image),
        destination_(destination),
        unfilter_(unfilterFor(image.stride)),
        line_(image.rowBytes + 1),
        bandRows_(destination.bandRows),
        zeros_(image.rowBytes, 0),
        partial_(line_),
        prior_(zeros_.data()) {
    for (auto& band : bands_) band.resize(std::size_t(bandRows_) * image.rowBytes);
  }

  bool take(const uchar* data, std::size_t size) {
    if (partialSize_ > 0) {
      const std::size_t n = std::min(size, line_ - partialSize_);
      std::memcpy(partial_.data() + partialSize_, data, n);
      partialSize_ += n;
      data += n;
      size -= n;
      if (partialSize_ < line_) return true;
      partialSize_ = 0;
      if (!row(partial_.data())) return false;
    }
    for (; size >= line_; data += line_, size -= line_)
      if (!row(data)) return false;
    std::memcpy(partial_.data(), data, size);
    partialSize_ = size;
    return true;
  }

 private:
  bool row(const uchar* line) {
    uchar* out = bands_[current_].data() + std::size_t(filled_) * image_.rowBytes;
    if (!unfilter_(line[0], line + 1, out, prior_, image_.rowBytes)) return false;
    prior_ = out;
    ++filled_;
    ++rows_;
    if (filled_ < bandRows_ && rows_ < image_.height) return true;
    return convertBand();
  }

  bool convertBand() {
    const uchar* band = bands_[current_].data();
    const quint32 first = rows_ - filled_;
    const qsizetype stride = destination_.stride;
    uchar* bits = destination_.target ? destination_.bits : destination_.bits + qsizetype(first) * stride;
    // Rows no longer depend on each other once unfiltered.
    const quint32 rowsPerBlock = std::max<quint32>(1, filled_ / 16);
    const std::size_t blocks = (filled_ + rowsPerBlock - 1) / rowsPerBlock;
    std::atomic<bool> indexPastPalette{false};
    pelorin::parallelFor(blocks, 0, [&](std::size_t block) {
      const quint32 begin = quint32(block) * rowsPerBlock;
      const quint32 end = std::min(filled_, begin + rowsPerBlock);
      for (quint32 r = begin; r < end; ++r) {
        if (!convertRow(band + std::size_t(r) * image_.rowBytes,
                        reinterpret_cast<QRgb*>(bits + qsizetype(r) * stride), image_))
          indexPastPalette.store(true, std::memory_order_relaxed);
      }
    });
    const int count = int(filled_);
    filled_ = 0;
    current_ ^= 1;
    // libpng's way decides what such a file shows and whether it is taken at all.
    if (indexPastPalette.load()) return false;
    if (!destination_.target) return true;
    Outcome taken = destination_.target->take(bits, stride, count);
    if (taken.status == Status::Ok) return true;
    *destination_.stopped = std::move(taken);
    return false;
  }

  const Image& image_;
  Destination destination_;
  Unfilter unfilter_;
  std::size_t line_;  // inflated bytes of a row, its filter type first
  quint32 bandRows_;
  std::array<std::vector<uchar>, 2> bands_;
  int current_ = 0;
  quint32 filled_ = 0;  // rows in the current band
  quint32 rows_ = 0;    // rows unfiltered
  std::vector<uchar> zeros_;
  std::vector<uchar> partial_;  // a row that came in pieces
  std::size_t partialSize_ = 0;
  const uchar* prior_;
};

constexpr std::size_t kBandBytes = std::size_t(1) << 20;  // unfiltered rows of the whole picture's band
constexpr qint64 kRowBandBytes = qint64(1) << 20;         // converted rows handed on at a time

// Reads the chunks, then inflates and converts the rows to where make() says once it knows the
// picture; make() answers false when the rows cannot be had there.
template <typename Make>
bool readDirect(QIODevice& device, const Bounds& bounds, Make make) {
  if (device.isSequential()) return false;
  Image image;
  ChunkReader chunks(device);
  quint32 length = 0;
  if (!readChunks(chunks, device, bounds, &image, &length)) return false;
  if (image.colorType == png::kGrey) prepareGreyLookup(&image);

  const std::uint64_t rawSize = std::uint64_t(image.height) * (image.rowBytes + 1);
  Destination destination{};
  if (!make(image, &destination)) return false;
  BandWriter bands(image, destination);
  ImageData data(chunks, length, maxImageDataBytes(rawSize, image.height));
  const InflateSink sink = [&bands](const std::uint8_t* rows, std::size_t size) {
    return bands.take(rows, size);
  };
  return inflateImageData(data, rawSize, sink);
}

}  // namespace

bool readPngDirect(QIODevice& device, QImage* picture) {
  QImage result;
  const auto make = [&result](const Image& image, Destination* destination) {
    result = makeBigImage(int(image.width), int(image.height), QImage::Format_RGB32);
    if (result.isNull()) return false;
    *destination = {result.bits(), result.bytesPerLine(),
                    quint32(std::clamp<std::size_t>(kBandBytes / image.rowBytes, 1, image.height)), nullptr,
                    nullptr};
    return true;
  };
  try {
    if (!readDirect(device, kWholePicture, make)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  *picture = result;
  return true;
}

DirectRows readPngDirectRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows) {
  const Bounds bounds{std::min(limits.maxWidth, kMaxPngRowPixels), limits.maxHeight, limits.maxPixels};
  DirectRows result;
  std::vector<uchar> band;
  const auto make = [&](const Image& image, Destination* destination) {
    result.outcome = target.start(image.width, image.height);
    if (result.outcome.status != Status::Ok) return false;
    const qsizetype stride = qsizetype(image.width) * 4;
    const qint64 rows = bandRows > 0 ? bandRows : std::max<qint64>(1, kRowBandBytes / stride);
    const quint32 count = quint32(std::min<qint64>(rows, image.height));
    band.resize(std::size_t(count) * std::size_t(stride));
    *destination = {band.data(), stride, count, &target, &result.outcome};
    return true;
  };
  try {
    result.read = readDirect(device, bounds, make);
  } catch (const std::bad_alloc&) {
    result.read = false;
  }
  return result;
}

}  // namespace pelorin::codec::detail
