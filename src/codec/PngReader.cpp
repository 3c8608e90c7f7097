// SPDX-License-Identifier: MIT
#include "codec/PngReader.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codec/CodecLimits.h"
#include "codec/Crc32.h"
#include "codec/PngDirect.h"
#include "codec/PngFormat.h"
#include "codec/RowStream.h"
#include "core/BigImage.h"
#include "core/OverWhite.h"

namespace pelorin::codec {

namespace {

constexpr png_byte kIhdrName[4] = {'I', 'H', 'D', 'R'};
constexpr png_byte kIdatName[4] = {'I', 'D', 'A', 'T'};

using png::bigEndian32;

// Shared with libpng's callbacks and alive across longjmp, so trivially destructible.
struct ReadState {
  QIODevice* device;
  qint64 offset;         // bytes of the stream read so far
  png_byte ihdrSize[8];  // the stream's bytes 16..23: width and height as the header claims
  bool endOfFile;
  bool deviceFailed;
  bool overUserLimit;  // libpng names the limit in a warning before it fails on the header
  bool firstChunkRead;
  bool ihdrNotFirst;
  // The IDAT chunk being read: what libpng has not been handed of it yet, and its CRC so far.
  bool inIdat;
  bool idatCrcRead;
  quint32 idatLeft;
  quint32 idatCrc;
  quint64 idatTaken;  // IDAT bytes handed to libpng
  quint64 idatLimit;
  bool overIdatLimit;
  quint64 rowsLeft;  // rows with data libpng has still to hand over, through every pass
  bool finished;     // the picture was whole, and reading stopped
  char message[160];
};

enum class Stop { Finished, Corrupt, Truncated, ReadFailed };

// Once the picture is whole: the rest of the IDAT chunk that holds its last row, read only for
// its CRC. Nothing after it is read.
Stop finishChunk(ReadState* state) {
  if (!state->inIdat || state->idatCrcRead) return Stop::Finished;
  png_byte buffer[16384];
  quint32 left = state->idatLeft;
  while (left > 0) {
    const qint64 want = qMin<qint64>(left, qint64(sizeof buffer));
    const qint64 n = state->device->read(reinterpret_cast<char*>(buffer), want);
    if (n != want) return n < 0 && !state->device->atEnd() ? Stop::ReadFailed : Stop::Truncated;
    state->idatCrc = detail::crc32Of(state->idatCrc, buffer, std::size_t(n));
    left -= quint32(n);
  }
  png_byte stored[4];
  const qint64 n = state->device->read(reinterpret_cast<char*>(stored), 4);
  if (n != 4) return n < 0 && !state->device->atEnd() ? Stop::ReadFailed : Stop::Truncated;
  state->idatCrcRead = true;
  return bigEndian32(stored) == state->idatCrc ? Stop::Finished : Stop::Corrupt;
}

// Notes where libpng is in the stream: the first chunk must be IHDR, and IDAT bytes are counted
// and their CRC kept so that reading can stop right after the last row.
void follow(png_structp png, ReadState* state, png_uint_32 io, const png_byte* data, size_t length) {
  const png_uint_32 where = io & PNG_IO_MASK_LOC;
  if (where == PNG_IO_CHUNK_HDR && length == 8) {
    if (!state->firstChunkRead) {
      state->firstChunkRead = true;
      if (std::memcmp(data + 4, kIhdrName, 4) != 0) {
        state->ihdrNotFirst = true;
        png_error(png, "the first chunk is not IHDR");
      }
    }
    state->inIdat = std::memcmp(data + 4, kIdatName, 4) == 0;
    if (state->inIdat) {
      state->idatLeft = bigEndian32(data);
      state->idatCrc = detail::crc32Of(0, data + 4, 4);
      state->idatCrcRead = false;
    }
  } else if (state->inIdat && where == PNG_IO_CHUNK_DATA) {
    state->idatCrc = detail::crc32Of(state->idatCrc, data, length);
    state->idatLeft -= quint32(qMin<size_t>(length, state->idatLeft));
    state->idatTaken += length;
  } else if (state->inIdat && where == PNG_IO_CHUNK_CRC) {
    state->idatCrcRead = true;
  }
}

void readData(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (state->rowsLeft == 0) {
    // libpng goes on to the end of the stream and the chunk; the picture needs neither.
    const Stop stop = finishChunk(state);
    state->finished = stop == Stop::Finished;
    state->endOfFile = stop == Stop::Truncated;
    state->deviceFailed = stop == Stop::ReadFailed;
    png_error(png, stop == Stop::Corrupt ? "CRC error" : "the picture is whole");
  }
  const png_uint_32 io = png_get_io_state(png);
  if (state->inIdat && (io & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_DATA && state->idatTaken >= state->idatLimit) {
    state->overIdatLimit = true;
    png_error(png, "more image data than the picture can take");
  }
  size_t done = 0;
  while (done < length) {
    const qint64 n = state->device->read(reinterpret_cast<char*>(data) + done, qint64(length - done));
    if (n <= 0) {
      if (n < 0 && !state->device->atEnd())
        state->deviceFailed = true;
      else
        state->endOfFile = true;
      png_error(png, "unexpected end of file");
    }
    for (qint64 i = 0; i < n; ++i) {
      const qint64 at = state->offset + i;
      if (at >= 16 && at < 24) state->ihdrSize[at - 16] = data[done + size_t(i)];
    }
    state->offset += n;
    done += size_t(n);
  }
  follow(png, state, io, data, length);
}

// Does nothing to the row; counts the rows so that the read can stop after the last one.
void countRow(png_structp png, png_row_infop, png_bytep) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (state->rowsLeft > 0) --state->rowsLeft;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  std::strncpy(state->message, message ? message : "", sizeof state->message - 1);
  state->message[sizeof state->message - 1] = '\0';
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (message && std::strstr(message, "exceeds user limit")) state->overUserLimit = true;
}

struct Layout {
  png_uint_32 width;
  png_uint_32 height;
  int passes;
  bool alpha;
  int bytesPerPixel;  // as libpng hands rows over: 4 (ARGB in RGB32 order), 3 (RGB) or 1 (grey)
};

// Widens a row of 1 or 3 bytes a pixel, which lies at the end of its own 4-byte row, to opaque
// RGB32 in place, front to back: a pixel is read before its bytes can be overwritten.
void widenRow(uchar* row, qsizetype width, int bytesPerPixel) {
  auto* out = reinterpret_cast<QRgb*>(row);
  const uchar* in = row + width * (4 - bytesPerPixel);
  if (bytesPerPixel == 3) {
    for (qsizetype x = 0; x < width; ++x, in += 3)
      out[x] = 0xFF000000u | QRgb(in[0]) << 16 | QRgb(in[1]) << 8 | in[2];
  } else {
    for (qsizetype x = 0; x < width; ++x) out[x] = 0xFF000000u | QRgb(in[x]) * 0x010101u;
  }
}

// The rows with data through every pass, and the bytes they take filtered, as stored.
void countImageData(png_uint_32 width, png_uint_32 height, int bitsPerPixel, bool interlaced, quint64* rows,
                    quint64* filteredBytes) {
  *rows = 0;
  *filteredBytes = 0;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const quint64 cols = interlaced ? PNG_PASS_COLS(quint64(width), pass) : width;
    const quint64 passRows = interlaced ? PNG_PASS_ROWS(quint64(height), pass) : height;
    if (cols == 0 || passRows == 0) continue;
    *rows += passRows;
    *filteredBytes += passRows * ((cols * quint64(bitsPerPixel) + 7) / 8 + 1);
  }
}

// Reads the header and the chunks up to the image data, and chooses the transforms. Opaque
// non-interlaced rows come as RGB or grey bytes and are widened by us, faster than libpng's
// filler; all others come as 8-bit ARGB in Format_RGB32's memory order. libpng's row buffers
// are not taken yet. Holds nothing with a destructor: it calls setjmp.
Status readHeader(png_structp png, png_infop info, ReadState* state, Layout* layout) {
  if (setjmp(png_jmpbuf(png))) return Status::Corrupt;
  png_read_info(png, info);
  int depth = 0;
  int colorType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &layout->width, &layout->height, &depth, &colorType, &interlace, nullptr, nullptr);
  quint64 rows = 0;
  quint64 filteredBytes = 0;
  countImageData(layout->width, layout->height, depth * png_get_channels(png, info),
                 interlace != PNG_INTERLACE_NONE, &rows, &filteredBytes);
  state->rowsLeft = rows;
  state->idatLimit = detail::maxImageDataBytes(filteredBytes, rows);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  layout->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (colorType == png::kPalette) png_set_palette_to_rgb(png);
  if (colorType == png::kGrey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  // libpng's scaling is exactly v x 255 / 65535 rounded (the tests check all 65536 values), and
  // unlike a reduction of our own it needs no 16-bit copy of an interlaced picture.
  if (depth == 16) png_set_scale_16(png);
  if (!layout->alpha && interlace == PNG_INTERLACE_NONE) {
    layout->bytesPerPixel = grey ? 1 : 3;
  } else {
    layout->bytesPerPixel = 4;
    if (grey) png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!layout->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    if (layout->alpha)
      png_set_swap_alpha(png);
    else
      png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
  }
  png_set_read_user_transform_fn(png, countRow);
  layout->passes = png_set_interlace_handling(png);
  return Status::Ok;
}

// What a row needs after libpng has written it: widening, or flattening over white.
void finishRow(uchar* row, const Layout* layout) {
  if (layout->bytesPerPixel != 4)
    widenRow(row, layout->width, layout->bytesPerPixel);
  else if (layout->alpha && layout->passes == 1)
    flattenRowOverWhite(reinterpret_cast<QRgb*>(row), layout->width);
}

void flattenAll(uchar* bits, qsizetype bytesPerLine, const Layout* layout) {
  for (png_uint_32 y = 0; y < layout->height; ++y)
    flattenRowOverWhite(reinterpret_cast<QRgb*>(bits + y * bytesPerLine), layout->width);
}

// Where libpng's rows go: a band of `rows` rows that takes its turn over the picture, and is the
// whole picture when `rows` is its height. A target, when there is one, takes each band once full.
struct RowBand {
  uchar* bits;
  qsizetype bytesPerLine;
  int rows;
  RowTarget* target;
  Outcome* stopped;  // what the target answered when it stopped the reading
};

// Hands the band's first count rows to its target; false when the target stops the reading.
bool handOn(const RowBand* band, int count) {
  Outcome taken = band->target->take(band->bits, band->bytesPerLine, count);
  if (taken.status == Status::Ok) return true;
  *band->stopped = std::move(taken);
  return false;
}

// Decodes every row into the band. libpng reads on after the last row, to the end of the stream;
// the read callback stops it there (a longjmp with state->finished). Ok with *band->stopped set
// when the target stopped the reading. Holds nothing with a destructor: it calls setjmp.
Status readRows(png_structp png, png_infop info, const RowBand* band, const Layout* layout) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  uchar* const bits = band->bits;
  const qsizetype bytesPerLine = band->bytesPerLine;
  const int bandRows = band->rows;
  // An interlaced row is whole only after the last pass.
  const bool flattenAtEnd = layout->alpha && layout->passes > 1;
  if (setjmp(png_jmpbuf(png))) {
    if (!state->finished) return Status::Corrupt;
    // Stopped inside the call for the last row, after libpng had written it.
    const int last = int((layout->height - 1) % png_uint_32(bandRows));
    if (layout->passes == 1) finishRow(bits + last * bytesPerLine, layout);
    if (flattenAtEnd) flattenAll(bits, bytesPerLine, layout);
    if (band->target) handOn(band, last + 1);
    return Status::Ok;
  }
  png_read_update_info(png, info);
  const qsizetype width = layout->width;
  const int bytesPerPixel = layout->bytesPerPixel;
  if (png_get_rowbytes(png, info) != size_t(width) * size_t(bytesPerPixel)) return Status::Corrupt;
  const int height = int(layout->height);
  for (int pass = 0; pass < layout->passes; ++pass) {
    for (int y = 0, inBand = 0; y < height; ++y) {
      uchar* row = bits + inBand * bytesPerLine;
      png_read_row(png, row + width * (4 - bytesPerPixel), nullptr);
      if (layout->passes == 1) finishRow(row, layout);
      if (++inBand < bandRows && y + 1 < height) continue;
      if (band->target && !handOn(band, inBand)) return Status::Ok;
      inBand = 0;
    }
  }
  if (flattenAtEnd) flattenAll(bits, bytesPerLine, layout);
  // The stream ended with the last row: only the chunk's CRC may be left.
  switch (finishChunk(state)) {
    case Stop::Finished:
      return Status::Ok;
    case Stop::Truncated:
      return Status::Truncated;
    case Stop::ReadFailed:
      return Status::ReadFailed;
    case Stop::Corrupt:
      break;
  }
  return Status::Corrupt;
}

class PngReadStruct {
 public:
  explicit PngReadStruct(ReadState* state)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  ~PngReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngReadStruct(const PngReadStruct&) = delete;
  PngReadStruct& operator=(const PngReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  bool ok() const { return png_ && info_; }

 private:
  png_structp png_;
  png_infop info_;
};

Status statusOf(const ReadState& state, Status fallback) {
  if (state.deviceFailed) return Status::ReadFailed;
  if (state.endOfFile) return Status::Truncated;
  if (state.ihdrNotFirst || state.overIdatLimit) return Status::Corrupt;
  const QByteArray message = QByteArray(state.message).toLower();
  if (message.contains("memory")) return Status::NoMemory;
  if (state.overUserLimit) return Status::TooLarge;
  return fallback;
}

SizeDetail sizeOf(qint64 width, qint64 height) { return {width, height}; }

Outcome readSignature(QIODevice& device) {
  png_byte signature[8] = {};
  const qint64 got = device.read(reinterpret_cast<char*>(signature), 8);
  if (got < 0) return {Status::ReadFailed, {}};
  if (got < 8 || !png::isSignature(signature)) return {Status::NotPicture, {}};
  return {};
}

// Where the picture goes: whole into *picture, or in bands of bandRows rows (0: about a megabyte) to
// *target, within limits.
struct Output {
  QImage* picture;
  RowTarget* target;
  const RowLimits* limits;
  int bandRows;
};

constexpr qint64 kRowBandBytes = qint64(1) << 20;
constexpr qint64 kLargestPngSide = 0x7FFFFFFF;

// The picture's header against what the output takes; Ok when it may be read.
Outcome checkSize(const Layout& layout, const Output& output) {
  const qint64 width = layout.width;
  const qint64 height = layout.height;
  // An interlaced picture is decoded whole before its rows are handed on.
  if ((!output.target || layout.passes > 1) && !withinPixelLimit(width, height))
    return {Status::TooLarge, sizeOf(width, height)};
  if (output.target) {
    const RowLimits& limits = *output.limits;
    if (width > limits.maxWidth || height > limits.maxHeight || width * height > limits.maxPixels)
      return {Status::TooLarge, sizeOf(width, height)};
  }
  if (width > kMaxPngRowPixels)
    return {Status::RowTooLarge, LimitDetail{.of = LimitDetail::Of::RowPixels, .value = kMaxPngRowPixels}};
  return {};
}

// Hands a whole decoded picture on in bands.
Outcome handOnInBands(QImage& image, RowTarget& target, int bandRows) {
  const int height = image.height();
  for (int y = 0; y < height; y += bandRows) {
    Outcome taken = target.take(image.scanLine(y), image.bytesPerLine(), std::min(bandRows, height - y));
    if (taken.status != Status::Ok) return taken;
  }
  return {};
}

// The rest of the file through libpng, the device positioned just after the signature.
Outcome readAfterSignature(QIODevice& device, const Output& output) {
  ReadState state{};
  state.device = &device;
  state.offset = 8;
  state.idatLimit = ~quint64(0);
  state.rowsLeft = ~quint64(0);
  PngReadStruct reader(&state);
  if (!reader.ok()) return {Status::NoMemory, {}};
  png_structp png = reader.png();
  png_set_read_fn(png, &state, readData);
  png_set_sig_bytes(png, 8);
  // Widths up to the whole pixel budget (a picture may be one row); the product is ours to check.
  if (output.target)
    png_set_user_limits(png, png_uint_32(qBound<qint64>(1, output.limits->maxWidth, kLargestPngSide)),
                        png_uint_32(qBound<qint64>(1, output.limits->maxHeight, kLargestPngSide)));
  else
    png_set_user_limits(png, png_uint_32(kMaxPixels), png_uint_32(kMaxPixels));
  png_set_chunk_cache_max(png, 128);
  // A cap on what one chunk may take in memory. Skipped chunks are read through a small buffer,
  // so large metadata costs nothing and does not stop the picture.
  png_set_chunk_malloc_max(png, 64 << 20);
  // Everything but IHDR, PLTE, tRNS, IDAT and IEND is skipped: no text is inflated, no colour
  // chunk reaches a transform.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // Every chunk's CRC already guards the compressed bytes; zlib's second checksum over the
  // inflated rows would cost up to a tenth of the decode.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);

  Layout layout{};
  Status status = readHeader(png, reader.info(), &state, &layout);
  if (status != Status::Ok) {
    status = statusOf(state, status);
    if (status == Status::TooLarge)
      return {status, sizeOf(bigEndian32(state.ihdrSize), bigEndian32(state.ihdrSize + 4))};
    return {status, ReasonDetail{QString::fromLatin1(state.message)}};
  }
  if (Outcome size = checkSize(layout, output); size.status != Status::Ok) return size;

  if (output.target)
    if (Outcome started = output.target->start(layout.width, layout.height); started.status != Status::Ok)
      return started;
  Outcome stopped;
  QImage image;
  std::vector<uchar> band;
  RowBand rows{};
  if (output.target && layout.passes == 1) {
    const qsizetype stride = qsizetype(layout.width) * 4;
    const qint64 count = output.bandRows > 0 ? output.bandRows : std::max<qint64>(1, kRowBandBytes / stride);
    rows.rows = int(std::min<qint64>(count, layout.height));
    try {
      band.resize(std::size_t(rows.rows) * std::size_t(stride));
    } catch (const std::bad_alloc&) {
      return {Status::NoMemory, {}};
    }
    rows = {band.data(), stride, rows.rows, output.target, &stopped};
  } else {
    image = makeBigImage(int(layout.width), int(layout.height), QImage::Format_RGB32);
    if (image.isNull()) return {Status::NoMemory, {}};
    rows = {image.bits(), image.bytesPerLine(), int(layout.height), nullptr, nullptr};
  }
  status = readRows(png, reader.info(), &rows, &layout);
  if (stopped.status != Status::Ok) return stopped;
  if (status != Status::Ok) {
    status = statusOf(state, status);
    return {status,
            status == Status::Corrupt ? Detail(ReasonDetail{QString::fromLatin1(state.message)}) : Detail()};
  }
  if (output.picture) {
    *output.picture = image;
    return {};
  }
  if (!image.isNull()) {
    const int bandRows = output.bandRows > 0 ? output.bandRows
                                             : int(std::max<qint64>(1, kRowBandBytes / image.bytesPerLine()));
    return handOnInBands(image, *output.target, bandRows);
  }
  return {};
}

// Rows of one file handed on whichever way decodes them: the target is started once, and rows
// handed on by a way that then left the file to another are not handed on again.
class Handover : public RowTarget {
 public:
  explicit Handover(RowTarget& target) : target_(target) {}

  Outcome start(qint64 width, qint64 height) override {
    if (started_) return {};
    started_ = true;
    return target_.start(width, height);
  }

  Outcome take(uchar* rows, qsizetype stride, int count) override {
    const qint64 known = std::clamp<qint64>(handed_ - decoded_, 0, count);
    decoded_ += count;
    if (known == count) return {};
    handed_ = decoded_;
    return target_.take(rows + known * stride, stride, int(count - known));
  }

  // Another way decodes the file from its first row.
  void again() { decoded_ = 0; }

 private:
  RowTarget& target_;
  bool started_ = false;
  qint64 handed_ = 0;
  qint64 decoded_ = 0;
};

}  // namespace

Outcome readPng(QIODevice& device, QImage* picture) {
  const qint64 start = device.pos();
  if (Outcome outcome = readSignature(device); !outcome.ok()) return outcome;
  if (!device.isSequential()) {
    if (detail::readPngDirect(device, picture)) return {};
    if (!device.seek(start + 8)) return {Status::ReadFailed, {}};
  }
  return readAfterSignature(device, {picture, nullptr, nullptr, 0});
}

Outcome readPngRows(QIODevice& device, RowTarget& target, const RowLimits& limits) {
  return detail::readPngRows(device, target, limits, 0);
}

namespace detail {

Outcome readPngWithLibpng(QIODevice& device, QImage* picture) {
  if (Outcome outcome = readSignature(device); !outcome.ok()) return outcome;
  return readAfterSignature(device, {picture, nullptr, nullptr, 0});
}

Outcome readPngRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows) {
  const qint64 start = device.pos();
  if (Outcome outcome = readSignature(device); !outcome.ok()) return outcome;
  Handover handover(target);
  if (!device.isSequential()) {
    DirectRows direct = readPngDirectRows(device, handover, limits, bandRows);
    if (direct.read) return {};
    if (direct.outcome.status != Status::Ok) return direct.outcome;
    if (!device.seek(start + 8)) return {Status::ReadFailed, {}};
    handover.again();
  }
  return readAfterSignature(device, {nullptr, &handover, &limits, bandRows});
}

}  // namespace detail

Outcome DCReadPNG(const QString& path, QImage* picture) {
  if (path.isEmpty()) return {Status::EmptyPath, {}};
  const QFileInfo info(path);
  if (info.isDir()) return {Status::IsFolder, {}};
  if (!info.exists()) return {Status::NotFound, {}};
  if (!info.isFile()) return {Status::NotRegularFile, {}};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {Status::PermissionDenied, {}};
  return readPng(file, picture);
}

}  // namespace pelorin::codec
