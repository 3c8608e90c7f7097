#include "codec/PngReader.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cstring>

#include "codec/CodecLimits.h"
#include "codec/LimitText.h"
#include "codec/OverWhite.h"
#include "codec/PngDirect.h"

namespace pelorin::codec {

namespace {

constexpr png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Shared with libpng's callbacks and alive across longjmp, so trivially destructible.
struct ReadState {
  QIODevice* device;
  qint64 offset;         // bytes of the stream read so far
  png_byte ihdrSize[8];  // the stream's bytes 16..23: width and height as the header claims
  bool endOfFile;
  bool deviceFailed;
  bool overUserLimit;  // libpng names the limit in a warning before it fails on the header
  char message[160];
};

void readData(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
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

// Reads the header and the chunks up to the image data, and chooses the transforms. Opaque
// non-interlaced rows come as RGB or grey bytes and are widened by us, faster than libpng's
// filler; all others come as 8-bit ARGB in Format_RGB32's memory order. libpng's row buffers
// are not taken yet. Holds nothing with a destructor: it calls setjmp.
int readHeader(png_structp png, png_infop info, Layout* layout) {
  if (setjmp(png_jmpbuf(png))) return kPngCorrupt;
  png_read_info(png, info);
  int depth = 0;
  int colorType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &layout->width, &layout->height, &depth, &colorType, &interlace, nullptr, nullptr);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  layout->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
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
  layout->passes = png_set_interlace_handling(png);
  return kPngOk;
}

// Decodes every row straight into the picture's memory, then checks the chunks up to the end.
// Holds nothing with a destructor: it calls setjmp.
int readRows(png_structp png, png_infop info, uchar* bits, qsizetype bytesPerLine, const Layout* layout) {
  if (setjmp(png_jmpbuf(png))) return kPngCorrupt;
  png_read_update_info(png, info);
  const qsizetype width = layout->width;
  const int bytesPerPixel = layout->bytesPerPixel;
  if (png_get_rowbytes(png, info) != size_t(width) * size_t(bytesPerPixel)) return kPngCorrupt;
  const int height = int(layout->height);
  const bool flattenEachRow = layout->alpha && layout->passes == 1;
  for (int pass = 0; pass < layout->passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      uchar* row = bits + y * bytesPerLine;
      if (bytesPerPixel == 4) {
        png_read_row(png, row, nullptr);
        if (flattenEachRow) flattenRowOverWhite(reinterpret_cast<QRgb*>(row), width);
      } else {
        png_read_row(png, row + width * (4 - bytesPerPixel), nullptr);
        widenRow(row, width, bytesPerPixel);
      }
    }
  }
  // An interlaced row is whole only after the last pass.
  if (layout->alpha && layout->passes > 1) {
    for (int y = 0; y < height; ++y)
      flattenRowOverWhite(reinterpret_cast<QRgb*>(bits + y * bytesPerLine), width);
  }
  png_read_end(png, info);
  return kPngOk;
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

quint32 bigEndian32(const png_byte* b) {
  return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

int statusOf(const ReadState& state, int fallback) {
  if (state.deviceFailed) return kPngReadFailed;
  if (state.endOfFile) return kPngTruncated;
  const QByteArray message = QByteArray(state.message).toLower();
  if (message.contains("memory")) return kPngNoMemory;
  if (state.overUserLimit) return kPngTooLarge;
  return fallback;
}

int fail(int status, QString* error, QString text = QString()) {
  if (error) *error = text.isEmpty() ? pngStatusText(status) : text;
  return status;
}

}  // namespace

QString pngStatusText(int status) {
  switch (status) {
    case kPngOk:
      return QString();
    case kPngCannotOpen:
      return QStringLiteral("ファイルを開けません。");
    case kPngReadFailed:
      return QStringLiteral("ファイルの読み込み中にエラーが起きました。");
    case kPngNotPng:
      return QStringLiteral("PNG ファイルではありません。");
    case kPngTooLarge:
      return QStringLiteral("画像が大きすぎます。開けるのは 268,435,456 ピクセル（16384 × 16384）までです。");
    case kPngNoMemory:
      return QStringLiteral("画像を読み込むためのメモリが足りません。");
    case kPngTruncated:
      return QStringLiteral("ファイルが途中で切れています。");
    default:
      return QStringLiteral("PNG ファイルが壊れています。");
  }
}

namespace {

int readSignature(QIODevice& device, QString* error) {
  png_byte signature[8] = {};
  const qint64 got = device.read(reinterpret_cast<char*>(signature), 8);
  if (got < 0) return fail(kPngReadFailed, error);
  if (got < 8 || std::memcmp(signature, kSignature, 8) != 0) return fail(kPngNotPng, error);
  return kPngOk;
}

// The rest of the file through libpng, the device positioned just after the signature.
int readAfterSignature(QIODevice& device, QImage* picture, QString* error) {
  ReadState state{&device, 8, {}, false, false, false, {}};
  PngReadStruct reader(&state);
  if (!reader.ok()) return fail(kPngNoMemory, error);
  png_structp png = reader.png();
  png_set_read_fn(png, &state, readData);
  png_set_sig_bytes(png, 8);
  // Widths up to the whole pixel budget (a picture may be one row); the product is ours to check.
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
  int status = readHeader(png, reader.info(), &layout);
  if (status != kPngOk) {
    status = statusOf(state, status);
    if (status == kPngTooLarge)
      return fail(status, error, tooLargeText(bigEndian32(state.ihdrSize), bigEndian32(state.ihdrSize + 4)));
    return fail(status, error);
  }
  if (!withinPixelLimit(layout.width, layout.height))
    return fail(kPngTooLarge, error, tooLargeText(layout.width, layout.height));

  QImage image(int(layout.width), int(layout.height), QImage::Format_RGB32);
  if (image.isNull()) return fail(kPngNoMemory, error);
  status = readRows(png, reader.info(), image.bits(), image.bytesPerLine(), &layout);
  if (status != kPngOk) return fail(statusOf(state, status), error);
  *picture = image;
  return kPngOk;
}

}  // namespace

int readPng(QIODevice& device, QImage* picture, QString* error) {
  const qint64 start = device.pos();
  if (const int status = readSignature(device, error); status != kPngOk) return status;
  if (!device.isSequential()) {
    if (detail::readPngDirect(device, picture)) return kPngOk;
    if (!device.seek(start + 8)) return fail(kPngReadFailed, error);
  }
  return readAfterSignature(device, picture, error);
}

namespace detail {

int readPngWithLibpng(QIODevice& device, QImage* picture, QString* error) {
  if (const int status = readSignature(device, error); status != kPngOk) return status;
  return readAfterSignature(device, picture, error);
}

}  // namespace detail

int DCReadPNG(const QString& path, QImage* picture, QString* error) {
  if (QFileInfo(path).isDir()) return fail(kPngCannotOpen, error);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(kPngCannotOpen, error);
  return readPng(file, picture, error);
}

}  // namespace pelorin::codec
