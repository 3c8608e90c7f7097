// SPDX-License-Identifier: MIT
#include "codec/PictureProbe.h"

#include <QIODevice>
#include <cstdlib>
#include <cstring>

#include "codec/BmpFormat.h"

namespace pelorin::codec {

namespace {

// Sequential bytes of a device through a buffer of its own; -1 stands for the end.
class ByteSource {
 public:
  // Reads ahead, so the device can end up as much as a buffer past the bytes handed out; its
  // position says nothing about how far a probe got.
  explicit ByteSource(QIODevice& device) : device_(device) {}

  int get() {
    if (at_ == size_ && !fill()) return -1;
    return buffer_[at_++];
  }
  int get16le() {
    const int lo = get();
    const int hi = get();
    // Bytes 0x40 0x01 give 0x0140 = 320. The result lies in 0..65535, so -1 can't be mistaken for
    // a value.
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
  }
  // -1 at the end of the data.
  qint64 get32le() {
    // Kept in 64 bits so that FF FF FF FF comes out as 4294967295, not as the -1 that marks the
    // end.
    qint64 value = 0;
    for (int i = 0; i < 4; ++i) {
      const int b = get();
      if (b < 0) return -1;
      value |= qint64(b) << (8 * i);
    }
    return value;
  }
  // False when the data ends first.
  bool skip(qint64 count) {
    while (count > 0) {
      if (at_ == size_ && !fill()) return false;
      // A step never exceeds what the buffer holds, so it fits an int however large count is.
      const qint64 step = qMin(count, qint64(size_ - at_));
      at_ += int(step);
      count -= step;
    }
    return true;
  }

 private:
  bool fill() {
    const qint64 n = device_.read(reinterpret_cast<char*>(buffer_), sizeof buffer_);
    at_ = 0;
    // A read error (-1) counts as the end, like 0. The buffer is then empty, so the next get()
    // asks the device again.
    size_ = n > 0 ? int(n) : 0;
    return size_ > 0;
  }

  QIODevice& device_;
  unsigned char buffer_[64 * 1024];
  int at_ = 0;
  int size_ = 0;
};

// Skips the sub-blocks of a GIF block up to its terminator; false when the data ends first.
bool skipGifSubBlocks(ByteSource& in) {
  for (;;) {
    const int size = in.get();
    if (size < 0) return false;
    if (size == 0) return true;
    if (!in.skip(size)) return false;
  }
}

}  // namespace

PictureStructure probeGif(QIODevice& device) {
  PictureStructure s;
  ByteSource in(device);
  char signature[6];
  for (char& c : signature) {
    const int b = in.get();
    if (b < 0) return s;
    c = char(b);
  }
  // giflib opens anything that starts so, whatever the version.
  if (std::memcmp(signature, "GIF", 3) != 0) return s;
  const int width = in.get16le();
  const int height = in.get16le();
  const int flags = in.get();
  if (width < 0 || height < 0 || flags < 0 || !in.skip(2)) return s;
  s.parsed = true;
  s.width = width;
  s.height = height;
  if ((flags & 0x80) && !in.skip(3 * (2 << (flags & 7)))) return s;
  for (;;) {
    switch (in.get()) {
      case gif::kExtensionIntroducer:  // a label, then sub-blocks
        if (in.get() < 0 || !skipGifSubBlocks(in)) return s;
        break;
      case gif::kImageSeparator: {  // the first image
        if (!in.skip(4)) return s;
        const int frameWidth = in.get16le();
        const int frameHeight = in.get16le();
        const int frameFlags = in.get();
        if (frameWidth < 0 || frameHeight < 0 || frameFlags < 0) return s;
        s.frameWidth = frameWidth;
        s.frameHeight = frameHeight;
        if ((frameFlags & 0x80) && !in.skip(3 * (2 << (frameFlags & 7)))) return s;
        if (in.get() < 0) return s;  // code size
        s.complete = skipGifSubBlocks(in);
        return s;
      }
      default:  // the trailer before any image, junk, or the end of the data
        return s;
    }
  }
}

PictureStructure probeBmp(QIODevice& device) {
  PictureStructure s;
  // Taken before ByteSource moves the device; offBits counts from here, not from the device's
  // beginning.
  const qint64 start = device.pos();
  const qint64 fileSize = device.size() - start;
  ByteSource in(device);
  if (in.get() != 'B' || in.get() != 'M' || !in.skip(8)) return s;
  const qint64 offBits = in.get32le();
  const qint64 headerSize = in.get32le();
  if (offBits < 0 || headerSize < 0) return s;
  qint64 width = 0;
  qint64 height = 0;
  int bitCount = 0;
  qint64 compression = 0;
  if (headerSize == bmp::kCoreHeaderBytes) {
    width = in.get16le();
    height = in.get16le();
    if (in.get16le() < 0) return s;
    bitCount = in.get16le();
  } else if (headerSize >= bmp::kShortInfoHeaderBytes) {
    const qint64 w = in.get32le();
    const qint64 h = in.get32le();
    if (w < 0 || h < 0 || in.get16le() < 0) return s;
    // These fields are signed, and a negative height marks rows stored top down: 4294967295
    // becomes -1, a height of 1 once the sign is dropped below.
    width = qint32(quint32(w));
    height = qint32(quint32(h));
    bitCount = in.get16le();
    compression = headerSize >= bmp::kCompressionFieldEnd ? in.get32le() : qint64(bmp::kRgb);
  } else {
    return s;
  }
  if (bitCount < 0 || compression < 0) return s;
  s.parsed = true;
  s.width = std::llabs(width);
  s.height = std::llabs(height);

  if (compression == bmp::kRle8 || compression == bmp::kRle4) {  // walk the codes to the end of the bitmap
    // Bytes consumed so far. ByteSource only goes forward, so pixel data said to start before this
    // point can't be reached.
    const qint64 read =
        bmp::kFileHeaderBytes + (headerSize == bmp::kCoreHeaderBytes       ? bmp::kCoreHeaderBytes
                                 : headerSize >= bmp::kCompressionFieldEnd ? bmp::kCompressionFieldEnd
                                                                           : bmp::kShortInfoHeaderBytes);
    if (offBits < read || !in.skip(offBits - read)) return s;
    const bool rle4 = compression == bmp::kRle4;
    for (;;) {
      const int count = in.get();
      const int value = in.get();
      if (count < 0 || value < 0) return s;
      // The pair is the whole run, so nothing more is to be skipped.
      if (count > 0) continue;  // a run
      if (value == bmp::kEndOfLine) continue;
      if (value == bmp::kEndOfBitmap) break;
      if (value == bmp::kDelta) {
        if (!in.skip(2)) return s;
        continue;
      }
      // Five pixels take 3 bytes in RLE4 and 5 in RLE8, padded to 4 and 6.
      const qint64 bytes = rle4 ? (value + 1) / 2 : value;  // an absolute run, word-aligned
      if (!in.skip(bytes + (bytes & 1))) return s;
    }
    s.complete = true;
    return s;
  }
  if (compression == bmp::kRgb || compression == bmp::kBitFields || compression == bmp::kAlphaBitFields) {
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, so 271 / 32 * 4 = 32 bytes.
    const qint64 stride = (s.width * bitCount + 31) / 32 * 4;  // at most about 2^44: no overflow
    const qint64 data = fileSize - offBits;
    // Divides because stride * height could overflow 64 bits; a zero stride must be caught first.
    // With 100 bytes of data and a stride of 32, three whole rows are there.
    s.complete = data >= 0 && (stride == 0 || data / stride >= s.height);
    return s;
  }
  s.complete = true;  // embedded JPEG or PNG and the like: the platform reader decides
  return s;
}

}  // namespace pelorin::codec
