// SPDX-License-Identifier: MIT
#include "codec/PngSamples.h"

#include <png.h>

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <cstring>

#include "codec/CodecLimits.h"
#include "codec/FileAccess.h"
#include "codec/PngFormat.h"
#include "core/BigImage.h"

namespace pelorin::codec {

namespace {

// Everything the libpng calls need, in plain members: the functions that call setjmp hold nothing
// with a destructor.
struct SampleState {
  // Filled in stages: ReadStruct sets png and info, readHeader the size, depth and colour type,
  // and readPngSamples then points bits and stride at the image readRows fills.
  png_structp png = nullptr;
  png_infop info = nullptr;
  QIODevice* device = nullptr;
  bool deviceFailed = false;
  bool endOfFile = false;
  char message[256] = {};
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  uchar* bits = nullptr;
  qsizetype stride = 0;
};

// Keeps the text for failure() and must not return to libpng: it jumps to the setjmp of whichever
// of readHeader or readRows is running. Copying one byte less than the zeroed buffer keeps the
// text terminated.
void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<SampleState*>(png_get_error_ptr(png));
  std::strncpy(state->message, message ? message : "", sizeof state->message - 1);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// A short read counts as the end of the data, a negative one as a device failure. The flag is set
// before png_error, which does not come back.
void onRead(png_structp png, png_bytep out, size_t length) {
  auto* state = static_cast<SampleState*>(png_get_io_ptr(png));
  const qint64 got = state->device->read(reinterpret_cast<char*>(out), qint64(length));
  if (got == qint64(length)) return;
  if (got < 0)
    state->deviceFailed = true;
  else
    state->endOfFile = true;
  png_error(png, "read failed");
}

bool readHeader(SampleState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_info(s->png, s->info);
  png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->depth, &s->colourType, nullptr, nullptr, nullptr);
  return true;
}

bool readRows(SampleState* s) {
  // Set anew here, since the jump point readHeader made died when that function returned.
  if (setjmp(png_jmpbuf(s->png))) return false;
  // Spreads small samples to one byte each without scaling: a 4-bit byte 0x3A becomes 3 and 10.
  if (s->depth < 8) png_set_packing(s->png);
  // PNG stores 16-bit samples high byte first, while Format_Grayscale16 holds them in the
  // machine's own order.
  if (s->depth == 16 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) png_set_swap(s->png);
  // Seven passes for an interlaced file, otherwise one. Each pass adds pixels to rows the earlier
  // ones began, so all of them write into the same image memory.
  const int passes = png_set_interlace_handling(s->png);
  // Must follow the transformations requested above, which it puts into effect for the rows.
  png_read_update_info(s->png, s->info);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < s->height; ++y)
      png_read_row(s->png, s->bits + qsizetype(y) * s->stride, nullptr);
  return true;
}

class ReadStruct {
 public:
  explicit ReadStruct(SampleState& state) : state_(state) {
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
  }
  ~ReadStruct() {
    if (state_.png) png_destroy_read_struct(&state_.png, state_.info ? &state_.info : nullptr, nullptr);
  }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  bool ok() const { return state_.png && state_.info; }

 private:
  SampleState& state_;
};

// The flags come first because onRead also leaves a message, which would otherwise be reported as
// Corrupt.
Outcome failure(const SampleState& s) {
  if (s.deviceFailed) return {Status::ReadFailed, {}};
  if (s.endOfFile) return {Status::Truncated, {}};
  if (QByteArray(s.message).toLower().contains("memory")) return {Status::NoMemory, {}};
  return {Status::Corrupt, ReasonDetail{QString::fromLatin1(s.message)}};
}

}  // namespace

Outcome readPngSamples(QIODevice& device, QImage* samples) {
  unsigned char signature[8] = {};
  const qint64 got = device.read(reinterpret_cast<char*>(signature), 8);
  if (got < 0) return {Status::ReadFailed, {}};
  if (got < 8 || !png::isSignature(signature)) return {Status::NotPicture, {}};
  SampleState state;
  state.device = &device;
  // Declared after state, so it is destroyed first, while the pointers it frees still exist.
  ReadStruct reader(state);
  if (!reader.ok()) return {Status::NoMemory, {}};
  png_set_read_fn(state.png, &state, onRead);
  // The signature is already taken from the device, so libpng must not expect it again.
  png_set_sig_bytes(state.png, 8);
  // This bounds each side alone; the product is checked once the header is read.
  png_set_user_limits(state.png, png_uint_32(kMaxPixels), png_uint_32(kMaxPixels));
  png_set_chunk_cache_max(state.png, 128);
  png_set_chunk_malloc_max(state.png, 64 << 20);
  // Only the chunks that say what the samples are: no text is inflated.
  png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (!readHeader(&state)) return failure(state);
  if (state.colourType != PNG_COLOR_TYPE_GRAY && state.colourType != PNG_COLOR_TYPE_PALETTE)
    return {Status::Unsupported, FormatDetail{QStringLiteral("colour type %1").arg(state.colourType)}};
  // Multiplied in 64 bits: 100000 by 100000 is 10000000000, too much for 32.
  if (qint64(state.width) * qint64(state.height) > kMaxPixels)
    return {Status::TooLarge, SizeDetail{state.width, state.height}};
  QImage image = makeBigImage(int(state.width), int(state.height),
                              state.depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  if (image.isNull()) return {Status::NoMemory, {}};
  state.bits = image.bits();
  state.stride = image.bytesPerLine();
  if (!readRows(&state)) return failure(state);
  *samples = image;
  return {};
}

Outcome readPngSamples(const QString& path, QImage* samples) {
  QFile file;
  if (Outcome opened = openRegularFile(path, file); !opened.ok()) return opened;
  return readPngSamples(file, samples);
}

}  // namespace pelorin::codec
