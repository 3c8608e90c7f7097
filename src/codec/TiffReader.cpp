// SPDX-License-Identifier: MIT
#include "codec/TiffReader.h"

#include <QIODevice>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "codec/CodecLimits.h"
#include "codec/TiffDevice.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"
#include "core/Parallel.h"

namespace pelorin::codec {

namespace {

SizeDetail sizeDetail(qint64 width, qint64 height) { return {width, height}; }

// The first directory's offset from the file header; -1 when the header is no TIFF header.
qint64 firstDirectoryOffset(QIODevice& device) {
  if (!device.seek(0)) return -1;
  const QByteArray head = device.read(16);
  if (head.size() < 8) return -1;
  const bool little = head.startsWith("II");
  if (!little && !head.startsWith("MM")) return -1;
  auto at = [&](int i) { return quint64(quint8(head[i])); };
  auto number = [&](int from, int bytes) {
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) v |= at(from + (little ? i : bytes - 1 - i)) << (8 * i);
    return v;
  };
  const quint64 version = number(2, 2);
  if (version == 42) return qint64(number(4, 4));
  if (version == 43 && number(4, 2) == 8 && number(6, 2) == 0 && head.size() >= 16)
    return qint64(qMin<quint64>(number(8, 8), quint64(1) << 62));
  return -1;
}

Detail reason(const tiff::Messages& messages) {
  if (messages.first.isEmpty()) return {};
  return ReasonDetail{messages.first};
}

// Why a file libtiff would not open is refused.
Outcome openFailure(QIODevice& device, const tiff::Messages& messages) {
  const qint64 directory = firstDirectoryOffset(device);
  if (directory >= 0 && directory >= device.size()) return {Status::Truncated, {}};
  return {Status::Corrupt, reason(messages)};
}

// Whether the directory after the current one is a further page; reduced-size copies of the
// first page (a pyramid, a thumbnail) are not. Leaves libtiff on that directory.
bool nextIsPage(TIFF* tif) {
  if (TIFFLastDirectory(tif) || !TIFFReadDirectory(tif)) return false;
  uint32_t kind = 0;
  return !TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind) || !(kind & FILETYPE_REDUCEDIMAGE);
}

// The first directory's size, checked against limits, or against kMaxPixels without them.
Outcome checkSize(TIFF* tif, qint64* width, qint64* height, const RowLimits* limits = nullptr) {
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
    return {Status::Corrupt, {}};
  *width = w;
  *height = h;
  if (w == 0 || h == 0) return {Status::Corrupt, sizeDetail(w, h)};
  const bool within =
      limits ? w <= limits->maxWidth && h <= limits->maxHeight && qint64(w) * qint64(h) <= limits->maxPixels
             : withinPixelLimit(w, h);
  if (!within) return {Status::TooLarge, sizeDetail(w, h)};
  return {};
}

// libtiff's RGBA state with what our own put routines need. The state comes first, so that a put
// routine finds the rest from the pointer libtiff hands it.
struct RgbaJob {
  TIFFRGBAImage img;
  tileContigRoutine contig = nullptr;
  tileSeparateRoutine separate = nullptr;
  bool anyPut = false;
  // Our own conversion of packed samples: colour channels (1 grey, 3 RGB, 4 CMYK), the alpha
  // sample's index or -1, whether grey runs from white.
  int channels = 0;
  int alphaIndex = -1;
  bool whiteIsZero = false;
  // Where the rows from (x, y), h of them, go when the page is read in bands, or null to skip
  // them; unset when the raster is the whole page.
  std::function<std::uint32_t*(uint32_t x, uint32_t y, uint32_t h)> place;
  // Strips are put this many rows at a time (0: whole), their rows rowBytes apart in libtiff's
  // buffer, so that a band need not hold a tall strip.
  uint32_t splitRows = 0;
  tmsize_t rowBytes = 0;
};

RgbaJob* jobOf(TIFFRGBAImage* img) { return reinterpret_cast<RgbaJob*>(img); }

void countedContig(TIFFRGBAImage* img, uint32_t* cp, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                   int32_t fromskew, int32_t toskew, unsigned char* pp) {
  RgbaJob& job = *jobOf(img);
  job.anyPut = true;
  if (!job.place) return job.contig(img, cp, x, y, w, h, fromskew, toskew, pp);
  const uint32_t step = job.splitRows ? job.splitRows : h;
  for (uint32_t r = 0; r < h; r += step) {
    const uint32_t rows = std::min(step, h - r);
    if (!(cp = job.place(x, y + r, rows))) return;
    job.contig(img, cp, x, y + r, w, rows, fromskew, toskew, pp + job.rowBytes * r);
  }
}

void countedSeparate(TIFFRGBAImage* img, uint32_t* cp, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                     int32_t fromskew, int32_t toskew, unsigned char* r, unsigned char* g, unsigned char* b,
                     unsigned char* a) {
  RgbaJob& job = *jobOf(img);
  job.anyPut = true;
  if (!job.place) return job.separate(img, cp, x, y, w, h, fromskew, toskew, r, g, b, a);
  const uint32_t step = job.splitRows ? job.splitRows : h;
  for (uint32_t done = 0; done < h; done += step) {
    const uint32_t rows = std::min(step, h - done);
    if (!(cp = job.place(x, y + done, rows))) return;
    const tmsize_t skip = job.rowBytes * done;
    job.separate(img, cp, x, y + done, w, rows, fromskew, toskew, r + skip, g + skip, b + skip,
                 a ? a + skip : a);
  }
}

inline std::uint32_t div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// 16 bits to 8 by rounding, as PNG's samples.
inline std::uint32_t to8(std::uint32_t v) { return (v + 128) / 257; }

inline std::uint32_t abgr(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Packed grey, RGB or CMYK samples of 8 or 16 bits, with unassociated alpha or none, into
// unpremultiplied ABGR: the kinds where libtiff's own routines round otherwise than we do (16-bit
// grey), premultiply (alpha) or truncate (CMYK).
template <typename Sample>
void putSamples(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                int32_t fromskew, int32_t toskew, unsigned char* pp) {
  const RgbaJob& job = *jobOf(img);
  const int spp = img->samplesperpixel;
  const auto* in = reinterpret_cast<const Sample*>(pp);
  const std::ptrdiff_t skip = std::ptrdiff_t(fromskew) * spp;
  auto value = [](Sample s) { return sizeof(Sample) == 1 ? std::uint32_t(s) : to8(s); };
  for (uint32_t row = 0; row < h; ++row) {
    for (uint32_t x = 0; x < w; ++x, in += spp) {
      const std::uint32_t a = job.alphaIndex >= 0 ? value(in[job.alphaIndex]) : 255;
      if (job.channels == 1) {
        std::uint32_t v = value(in[0]);
        if (job.whiteIsZero) v = 255 - v;
        *cp++ = abgr(v, v, v, a);
      } else if (job.channels == 3) {
        *cp++ = abgr(value(in[0]), value(in[1]), value(in[2]), a);
      } else {
        const std::uint32_t k = 255 - value(in[3]);
        *cp++ = abgr(div255((255 - value(in[0])) * k), div255((255 - value(in[1])) * k),
                     div255((255 - value(in[2])) * k), 255);
      }
    }
    cp += toskew;
    in += skip;
  }
}

// Chooses our routine over libtiff's where the rules differ; returns whether the raster then
// holds unpremultiplied alpha.
bool chooseRoutines(RgbaJob& job) {
  TIFFRGBAImage& img = job.img;
  const int bits = img.bitspersample;
  const bool packed = img.isContig || img.samplesperpixel == 1;
  const bool unassociated = img.alpha == EXTRASAMPLE_UNASSALPHA;
  const bool straightAlpha = img.alpha == 0 || unassociated;
  int channels = 0;
  switch (img.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (bits == 16 || (bits == 8 && unassociated)) channels = 1;
      break;
    case PHOTOMETRIC_RGB:
      if ((bits == 8 || bits == 16) && unassociated) channels = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (bits == 8 && img.samplesperpixel >= 4) channels = 4;
      break;
    default:
      break;
  }
  const int alphaIndex = img.alpha && channels != 4 ? channels : -1;
  // A directory may claim alpha, or ink, beyond the samples a pixel has.
  if (packed && channels > 0 && straightAlpha && img.samplesperpixel > std::max(alphaIndex, channels - 1)) {
    job.channels = channels;
    job.alphaIndex = alphaIndex;
    job.whiteIsZero = img.photometric == PHOTOMETRIC_MINISWHITE;
    job.contig = bits == 16 ? putSamples<std::uint16_t> : putSamples<std::uint8_t>;
    img.put.contig = countedContig;
    return true;
  }
  if (img.isContig) {
    job.contig = img.put.contig;
    img.put.contig = countedContig;
  } else {
    job.separate = img.put.separate;
    img.put.separate = countedSeparate;
  }
  return img.alpha == 0;  // libtiff's routines leave every alpha premultiplied
}

// Rows of libtiff's ABGR into QRgb, in place: flattened over white, or with keepAlpha as
// unpremultiplied ARGB.
void finishRows(std::uint32_t* rows, qsizetype width, qsizetype count, bool premultiplied, bool keepAlpha) {
  for (std::uint32_t* row = rows; row != rows + width * count; row += width) {
    for (qsizetype x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      std::uint32_t r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
      const std::uint32_t a = p >> 24;
      if (a != 255) {
        if (keepAlpha) {
          if (premultiplied) {
            auto unmultiply = [a](std::uint32_t c) {
              return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0;
            };
            r = unmultiply(r), g = unmultiply(g), b = unmultiply(b);
          }
        } else if (premultiplied) {
          r = std::min<std::uint32_t>(255, r + 255 - a);
          g = std::min<std::uint32_t>(255, g + 255 - a);
          b = std::min<std::uint32_t>(255, b + 255 - a);
        } else {
          r = std::uint32_t(overWhite(int(r), int(a)));
          g = std::uint32_t(overWhite(int(g), int(a)));
          b = std::uint32_t(overWhite(int(b), int(a)));
        }
      }
      row[x] = (keepAlpha ? a : 255u) << 24 | r << 16 | g << 8 | b;
    }
  }
}

void finishPicture(QImage& image, bool premultiplied, bool keepAlpha) {
  constexpr int kBand = 256;
  const int bands = (image.height() + kBand - 1) / kBand;
  parallelFor(std::size_t(bands), 0, [&](std::size_t band) {
    const int y0 = int(band) * kBand;
    finishRows(reinterpret_cast<std::uint32_t*>(image.scanLine(y0)), image.width(),
               std::min(image.height() - y0, kBand), premultiplied, keepAlpha);
  });
}

struct RgbaEnd {
  void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

// The first page of a file, open for libtiff's RGBA routines with ours chosen. Neither copied nor
// moved: libtiff keeps pointers to the messages and the state.
struct Page {
  tiff::Messages messages;
  tiff::File tif;
  RgbaJob job;
  std::unique_ptr<TIFFRGBAImage, RgbaEnd> end;
  qint64 width = 0;
  qint64 height = 0;
  bool straight = false;  // the raster holds unpremultiplied alpha
};

// Everything up to the first pixel: the directory, its size, whether libtiff can turn it into
// colours, whether its pixel data begins inside the file.
Outcome openPage(QIODevice& device, Page& page, const RowLimits* limits) {
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  page.tif = tiff::open(device, "r", page.messages);
  TIFF* tif = page.tif.get();
  if (!tif) return openFailure(device, page.messages);
  if (Outcome sized = checkSize(tif, &page.width, &page.height, limits); !sized.ok()) return sized;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  char refusal[1024] = {};
  if (!TIFFIsCODECConfigured(compression) || !TIFFRGBAImageOK(tif, refusal))
    return {Status::Unsupported, FormatDetail{QStringLiteral("TIFF")}};
  // A first strip or tile that lies past the end: no pixel data at all.
  if (TIFFGetStrileOffset(tif, 0) >= quint64(device.size())) return {Status::Truncated, {}};

  if (!TIFFRGBAImageBegin(&page.job.img, tif, 1, refusal))
    return {page.messages.first.contains(QLatin1String("memory"), Qt::CaseInsensitive) ? Status::NoMemory
                                                                                       : Status::Unsupported,
            FormatDetail{QStringLiteral("TIFF")}};
  page.end.reset(&page.job.img);
  // Rows as stored, whatever the orientation tag says.
  page.job.img.orientation = ORIENTATION_TOPLEFT;
  page.job.img.req_orientation = ORIENTATION_TOPLEFT;
  page.straight = chooseRoutines(page.job);
  return {};
}

// The page into raster by libtiff's one call; false when a strip or tile could not be read.
bool decode(Page& page, std::uint32_t* raster) {
  page.messages.decoding = true;
  const bool whole =
      TIFFRGBAImageGet(&page.job.img, raster, uint32_t(page.width), uint32_t(page.height)) != 0;
  page.messages.decoding = false;
  return whole;
}

bool damaged(const Page& page, bool whole) {
  return !whole || page.messages.decodeErrors > 0 || page.messages.decodeWarnings > 0;
}

// libtiff's buffers for one strip or tile (planes apart, each of them), as stored and decoded,
// and a row of tiles in 32-bit pixels: what decoding holds beside the rows.
qint64 decoderBytes(TIFF* tif, qint64 width) {
  const bool tiled = TIFFIsTiled(tif);
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const qint64 planes = planar == PLANARCONFIG_SEPARATE ? std::min<qint64>(samples, 4) : 1;
  const qint64 decoded = std::max<qint64>(0, tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif)) * planes;
  // The first strips tell: a file of many holds small ones.
  quint64 stored = 0;
  const uint32_t strips = std::min<uint32_t>(TIFFNumberOfStrips(tif), 4096);
  for (uint32_t s = 0; s < strips; ++s) stored = std::max<quint64>(stored, TIFFGetStrileByteCount(tif, s));
  qint64 tileRow = 0;
  if (uint32_t length = 0; tiled && TIFFGetField(tif, TIFFTAG_TILELENGTH, &length))
    tileRow = qint64(length) * width * 4;
  constexpr qint64 kMost = tiff::kMaxSingleAllocation;  // libtiff takes no more at once
  return std::min(decoded, kMost) + qint64(std::min<quint64>(stored, quint64(kMost))) + tileRow;
}

}  // namespace

Outcome probeTiff(QIODevice& device, TiffHeader* header) {
  if (!device.seek(0)) return {Status::ReadFailed, {}};
  tiff::Messages messages;
  const tiff::File tif = tiff::open(device, "r", messages);
  if (!tif) return openFailure(device, messages);
  TiffHeader h;
  const Outcome sized = checkSize(tif.get(), &h.width, &h.height);
  if (!sized.ok() && sized.status != Status::TooLarge) return sized;
  h.decoderBytes = decoderBytes(tif.get(), h.width);
  h.severalPages = nextIsPage(tif.get());
  *header = h;
  return sized;
}

Outcome readTiff(QIODevice& device, QImage* picture, TiffRead* about, bool keepAlpha) {
  Page page;
  if (Outcome opened = openPage(device, page, nullptr); !opened.ok()) return opened;
  QImage image;
  try {
    image = makeBigImage(int(page.width), int(page.height), QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  if (image.isNull() || image.bytesPerLine() != page.width * 4) return {Status::NoMemory, {}};
  image.fill(0xFF000000u);  // what a strip that cannot be read leaves
  const bool whole = decode(page, reinterpret_cast<uint32_t*>(image.bits()));
  if (!page.job.anyPut) return {whole ? Status::Corrupt : Status::Truncated, reason(page.messages)};
  finishPicture(image, !page.straight, keepAlpha);
  if (keepAlpha) image.reinterpretAsFormat(QImage::Format_ARGB32);
  if (about) about->severalPages = nextIsPage(page.tif.get());
  *picture = std::move(image);
  return {damaged(page, whole) ? Status::Incomplete : Status::Ok, {}};
}

Outcome readTiffRows(QIODevice& device, RowTarget& target, const RowLimits& limits, bool* severalPages) {
  return detail::readTiffRows(device, target, limits, severalPages, 0);
}

namespace detail {

Outcome readTiffRows(QIODevice& device, RowTarget& target, const RowLimits& limits, bool* severalPages,
                     int bandRows) {
  Page page;
  if (Outcome opened = openPage(device, page, &limits); !opened.ok()) return opened;
  const qint64 width = page.width, height = page.height;
  // libtiff puts a strip or a row of tiles at a time. Strips are put a band at a time, unless
  // their rows come in pairs or fours of subsampled colour; tiles and those a band holds whole.
  TIFF* tif = page.tif.get();
  uint32_t unit = 0;
  uint16_t across = 1, down = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
  const bool subsampled = page.job.img.photometric == PHOTOMETRIC_YCBCR && (across != 1 || down != 1);
  const bool split = !TIFFIsTiled(tif) && !subsampled;
  if (TIFFIsTiled(tif))
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  const qint64 unitRows = split ? 1 : std::clamp<qint64>(unit, 1, height);
  const qint64 band = bandRows > 0 ? bandRows : std::max<qint64>(1, kTiffBandBytes / (width * 4));
  qint64 bandCapacity = std::min(height, std::max<qint64>(1, band / unitRows) * unitRows);
  if (split) {
    page.job.splitRows = uint32_t(bandCapacity);
    page.job.rowBytes = TIFFScanlineSize(tif);
  }
  const int takeRows = int(std::min<qint64>({band, bandCapacity, std::numeric_limits<int>::max()}));

  if (Outcome started = target.start(width, height); !started.ok()) return started;
  std::vector<std::uint32_t> rows;
  auto blacken = [&] { std::fill(rows.begin(), rows.end(), 0xFF000000u); };  // what an unread strip leaves
  try {
    rows.resize(std::size_t(bandCapacity) * std::size_t(width));
  } catch (const std::bad_alloc&) {
    return {Status::NoMemory, {}};
  }
  blacken();
  qint64 first = 0;  // the page's row that the band starts at
  Outcome stopped;
  // Hands on the band's rows up to the page's row `end`; the band then starts there.
  auto handOn = [&](qint64 end) {
    finishRows(rows.data(), width, end - first, !page.straight, false);
    for (qint64 r = 0; r < end - first && stopped.ok(); r += takeRows) {
      auto* start = reinterpret_cast<uchar*>(rows.data() + std::size_t(r) * std::size_t(width));
      stopped = target.take(start, qsizetype(width) * 4, int(std::min<qint64>(takeRows, end - first - r)));
    }
    first = end;
    blacken();
  };
  // The page is decoded as a whole page is, by one call, so that libtiff reads, checks and fails
  // exactly as it does there; its rows come in order and go into the band.
  page.job.place = [&](uint32_t x, uint32_t y, uint32_t count) -> std::uint32_t* {
    if (stopped.ok() && y + qint64(count) > first + bandCapacity) handOn(y);
    if (!stopped.ok()) {
      page.messages.stopReading = true;
      return nullptr;
    }
    if (qint64(count) > bandCapacity) {
      try {
        bandCapacity = count;
        rows.resize(std::size_t(bandCapacity) * std::size_t(width), 0xFF000000u);
      } catch (const std::bad_alloc&) {
        stopped = {Status::NoMemory, {}};
        page.messages.stopReading = true;
        return nullptr;
      }
    }
    return rows.data() + std::size_t(y - first) * std::size_t(width) + x;
  };
  const bool whole = decode(page, rows.data());
  if (!stopped.ok()) return stopped;
  if (!page.job.anyPut) return {whole ? Status::Corrupt : Status::Truncated, reason(page.messages)};
  // The rest: what was put, then black after a strip that could not be read.
  while (first < height && stopped.ok()) handOn(std::min(height, first + bandCapacity));
  if (!stopped.ok()) return stopped;
  if (severalPages) *severalPages = nextIsPage(page.tif.get());
  return {damaged(page, whole) ? Status::Incomplete : Status::Ok, {}};
}

}  // namespace detail

}  // namespace pelorin::codec
