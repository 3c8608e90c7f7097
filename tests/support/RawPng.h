// SPDX-License-Identifier: MIT
#pragma once
// A PNG file's samples as libpng reads them without any transform: palette indices, grey levels of
// any depth, and the palette. For tests that check what a writer put in the file.
#include <png.h>

#include <QByteArray>
#include <QRgb>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace pelorin::testing {

// Reads a PNG held in memory into plain integers, and writes such integers back out as a PNG, both
// through libpng. readRaw creates the libpng structs, has readHeader fetch size, depth and
// palette, sizes a row buffer from them, then has readRows fill it and unpacks the samples.
// writeRaw goes the other way: it packs samples into rows, sets header and palette, and has
// writeAll emit the file. libpng reports an error by longjmp, so reading and emitting sit in small
// functions that set their own jump point and return false.
struct RawPng {
  // Set only once both header and rows were read; until then the other fields keep their defaults.
  bool ok = false;
  int width = 0, height = 0, bitDepth = 0, colourType = -1;
  std::vector<QRgb> palette;
  std::vector<std::vector<int>> samples;  // per row, per pixel
};

// Borrows the bytes, which must outlive the read; at is the offset of the next unread byte.
struct MemoryReader {
  const QByteArray* bytes;
  std::size_t at;
};

inline void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error never returns: it jumps to the setjmp of readHeader or readRows, so the copy below
  // is not reached. With 40 bytes and at = 33, a request for 7 passes and one for 8 fails.
  if (reader->at + length > std::size_t(reader->bytes->size())) png_error(png, "past the end");
  std::memcpy(out, reader->bytes->constData() + reader->at, length);
  reader->at += length;
}

// Filled in by readHeader and readRows, which hold nothing with a destructor across setjmp.
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  // Points into memory that info owns, so it must be copied before the structs are destroyed.
  png_colorp plte = nullptr;
  int plteCount = 0;
  std::uint8_t* rows = nullptr;
  std::size_t rowBytes = 0;
};

inline bool readHeader(ReadState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_info(s->png, s->info);
  png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->depth, &s->type, nullptr, nullptr, nullptr);
  // Without a palette, plteCount stays 0 and readRaw's palette loop adds nothing.
  if (png_get_valid(s->png, s->info, PNG_INFO_PLTE)) png_get_PLTE(s->png, s->info, &s->plte, &s->plteCount);
  s->rowBytes = png_get_rowbytes(s->png, s->info);
  return true;
}

inline bool readRows(ReadState* s) {
  // A new jump point is needed here because the one set in readHeader died when that function
  // returned.
  if (setjmp(png_jmpbuf(s->png))) return false;
  for (png_uint_32 y = 0; y < s->height; ++y) png_read_row(s->png, s->rows + y * s->rowBytes, nullptr);
  // Reads on to the end chunk, so a file cut off after its last row fails too.
  png_read_end(s->png, nullptr);
  return true;
}

inline RawPng readRaw(const QByteArray& bytes) {
  RawPng raw;
  MemoryReader reader{&bytes, 0};
  ReadState s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  s.info = png_create_info_struct(s.png);
  png_set_read_fn(s.png, &reader, readFromMemory);
  std::vector<std::uint8_t> rows;
  if (readHeader(&s)) {
    // Must come before rows.data() is taken, as resizing moves the storage.
    rows.resize(s.rowBytes * s.height);
    s.rows = rows.data();
    if (readRows(&s)) {
      raw.ok = true;
      raw.width = int(s.width);
      raw.height = int(s.height);
      raw.bitDepth = s.depth;
      raw.colourType = s.type;
      for (int i = 0; i < s.plteCount; ++i)
        raw.palette.push_back(qRgb(s.plte[i].red, s.plte[i].green, s.plte[i].blue));
      for (int y = 0; y < raw.height; ++y) {
        const std::uint8_t* row = rows.data() + std::size_t(y) * s.rowBytes;
        std::vector<int> line;
        for (int x = 0; x < raw.width; ++x) {
          if (s.depth == 16)
            line.push_back(row[2 * x] << 8 | row[2 * x + 1]);
          else if (s.depth == 8)
            line.push_back(row[x]);
          else
            line.push_back(row[x / 8] >> (7 - x % 8) & 1);
        }
        raw.samples.push_back(line);
      }
    }
  }
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  return raw;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* rows = nullptr;
  std::size_t rowBytes = 0;
  int height = 0;
};

inline void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
// Passed because libpng, given a null flush function, may fall back to one that treats the io
// pointer as a FILE, and here it is a QByteArray.
inline void flushNothing(png_structp) {}

inline bool writeAll(WriteState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_info(s->png, s->info);
  // One pass without interlacing, seven with Adam7; each pass is given every full row and libpng
  // picks out the pixels it needs.
  const int passes = png_set_interlace_handling(s->png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < s->height; ++y) png_write_row(s->png, s->rows->data() + std::size_t(y) * s->rowBytes);
  png_write_end(s->png, nullptr);
  return true;
}

// A PNG of the given samples (one int a pixel, row by row) in any grey or palette depth, written
// by libpng itself; empty when libpng refused.
inline QByteArray writeRaw(const std::vector<std::vector<int>>& samples, int depth, int colourType,
                           const std::vector<QRgb>& palette = {}, bool interlaced = false) {
  QByteArray out;
  // Needs at least one row; the first sets the width, so no later row may be shorter.
  const int height = int(samples.size()), width = int(samples.front().size());
  // Rounds up to whole bytes: 5 pixels of 2 bits are 10 bits, and 17 / 8 gives 2.
  const std::size_t rowBytes = (std::size_t(width) * std::size_t(depth) + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * std::size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* row = rows.data() + std::size_t(y) * rowBytes;
      const int v = samples[std::size_t(y)][std::size_t(x)];
      if (depth == 16) {
        row[2 * x] = std::uint8_t(v >> 8);
        row[2 * x + 1] = std::uint8_t(v);
      } else if (depth == 8) {
        row[x] = std::uint8_t(v);
      } else {
        const int perByte = 8 / depth;
        // The leftmost pixel takes the highest bits: at depth 2, x = 1 shifts by 4, so 3 becomes
        // 0x30. The OR relies on the zeroed buffer, and a value too big for the depth would spill
        // into its neighbour.
        row[x / perByte] |= std::uint8_t(v << (8 - depth * (x % perByte + 1)));
      }
    }
  std::vector<png_color> plte;
  for (QRgb c : palette) plte.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
  WriteState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  s.info = png_create_info_struct(s.png);
  s.rows = &rows;
  s.rowBytes = rowBytes;
  s.height = height;
  png_set_write_fn(s.png, &out, writeToMemory, flushNothing);
  png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!plte.empty()) png_set_PLTE(s.png, s.info, plte.data(), int(plte.size()));
  // Bytes may already have been appended before the error, so the partial file is dropped.
  if (!writeAll(&s)) out.clear();
  png_destroy_write_struct(&s.png, &s.info);
  return out;
}

}  // namespace pelorin::testing
