// SPDX-License-Identifier: MIT
#pragma once
// TIFF files of every kind, made by libtiff in the test, and one of our own making.
#include <tiffio.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

namespace pelorin::codec::fixtures {

// One kind of TIFF file, made by libtiff in the test.
struct TiffKind {
  // The suite in TiffReaderTest.cpp takes this as the test's name, so GoogleTest needs it unique
  // within kKinds and made of letters, digits and underscores only.
  const char* name;
  uint16_t photometric = PHOTOMETRIC_RGB;
  int bits = 8;
  int colours = 3;     // colour samples a pixel
  uint16_t alpha = 0;  // EXTRASAMPLE_* of one extra sample, or 0 for none
  uint16_t compression = COMPRESSION_NONE;
  bool separate = false;  // one plane a sample
  bool tiled = false;
  const char* mode = "w";  // "w8": BigTIFF, "wb": big-endian
  uint16_t predictor = PREDICTOR_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool ourRule = false;  // libtiff's RGBA routines round otherwise: compare with our rule only
  bool lossy = false;    // JPEG: compare with libtiff's decoding only
  int rowsPerStrip = 0;  // 0: 8 rows, 16 for JPEG
  int tileSide = 16;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it the struct would
// be shown as raw bytes.
inline void PrintTo(const TiffKind& kind, std::ostream* os) { *os << kind.name; }

// With 16-pixel tiles the third column of tiles has 5 real pixels of 16 and the second row of
// tiles 13 of 16, so padding occurs at both edges.
constexpr int kWidth = 37;  // not a multiple of the tile size, nor of 8 pixels
constexpr int kHeight = 29;

inline int samplesOf(const TiffKind& k) { return k.colours + (k.alpha ? 1 : 0); }

// A sample value that runs through the whole range of its bits.
inline uint32_t sampleAt(const TiffKind& k, int x, int y, int s) {
  const uint32_t max = (1u << k.bits) - 1;
  if (k.alpha && s == k.colours) {  // alpha: every value, 0 and the maximum among them
    const uint32_t a = uint32_t(x * 7 + y * 11) % 256;
    // The factor 257 spreads 8 bits over 16, as 255 * 257 is 65535. At (1, 0) a is 7 and the
    // sample 7 * 257 + 100 = 1899, which rounds back as (1899 + 128) / 257 = 7. The value 255 gets
    // no addition, since that would pass 65535.
    return k.bits == 16 ? a * 257 + (a < 255 && (x & 1) ? 100 : 0) : a;  // rounds back to a
  }
  // The factor 71 keeps the channels apart: at 8 bits, pixel (1, 0) has 5, 76 and 147, so swapped
  // channels show.
  uint32_t v = uint32_t(x * 5 + y * 3 + s * 71) & max;
  // For three colours the sum above reaches only 406 in this picture, so 16-bit samples take
  // larger steps to fill both bytes.
  if (k.bits == 16) v = uint32_t(x * 1777 + y * 2011 + s * 999) & 0xFFFF;
  // Keeps 8-bit indexes to entries 0 to 19; indexes of 1, 2 and 4 bits are at most 15 and pass
  // unchanged.
  if (k.photometric == PHOTOMETRIC_PALETTE) v %= 20;
  // The inner call asks for the alpha sample, so it returns from the branch above and recurses no
  // further. At (1, 0) the third colour is 147 and alpha 7, which stores 147 * 7 / 255 = 4. Even
  // 65535 * 65535 fits in 32 unsigned bits.
  if (k.alpha == EXTRASAMPLE_ASSOCALPHA) v = v * sampleAt(k, x, y, k.colours) / max;  // at most alpha
  return v;
}

// Both bytes of an entry are equal, so its high byte is the exact 8-bit colour that expected()
// takes. Entry 2 of channel 1 is 74 + 90 = 164, stored as 42148, and 42148 >> 8 is 164.
inline uint16_t paletteEntry(int i, int channel) { return uint16_t(((i * 37 + channel * 90) % 256) * 257); }

// Writes the kind's samples, row by row or tile by tile, into path.
inline bool writeKind(const TiffKind& k, const QString& path, int pages = 1, bool reducedSecond = false) {
  TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), k.mode);
  if (!tif) return false;
  const int spp = samplesOf(k);
  // TIFFWriteDirectory at the end of each round starts an empty directory, so all tags are set
  // again for each page. The pages hold the same pixels.
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
    // The first page stays a plain picture, so the file reads as one picture with a smaller copy,
    // though the copy has the same size here.
    if (page == 1 && reducedSecond) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    if (pages > 1 && !reducedSecond) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // libtiff knows this tag only once a codec that uses it is chosen, so it has to follow the
    // compression tag; the same holds for the JPEG tags below.
    if (k.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, k.predictor);
    // Takes a count and a pointer, and libtiff refuses more extra samples than samples a pixel, so
    // that tag is set first.
    if (k.alpha) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &k.alpha);
    if (k.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (k.compression == COMPRESSION_JPEG) {
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
      // Lets the rows be handed over as RGB; libtiff converts them to YCbCr and subsamples them
      // itself.
      if (k.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (k.photometric == PHOTOMETRIC_PALETTE) {
      // libtiff takes 1 << bits entries from each array and copies them, so these vectors may end
      // with this block, before any pixel is written.
      std::vector<uint16_t> map[3];
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < (1 << k.bits); ++i) map[c].push_back(paletteEntry(i, c));
      TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const int bytes = k.bits == 16 ? 2 : 1;
    // Samples of one plane (or all of them) for the rectangle [x0, x0 + w) x [y0, y0 + h).
    auto pack = [&](int x0, int y0, int w, int h, int plane) {
      const int per = k.separate ? 1 : spp;
      // Rows start on whole bytes: 37 samples of 1 bit take (37 + 7) / 8 = 5 bytes. The buffer
      // starts as zeros, which the |= below relies on.
      const std::size_t rowBytes = (std::size_t(w) * per * k.bits + 7) / 8;
      std::vector<uint8_t> out(rowBytes * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int s = 0; s < per; ++s) {
            const int sample = k.separate ? plane : s;
            // Tiles are written whole even where they reach past the picture; those samples are 0.
            const uint32_t v = x0 + x < kWidth && y0 + y < kHeight ? sampleAt(k, x0 + x, y0 + y, sample) : 0;
            const std::size_t i = std::size_t(x) * per + s;
            uint8_t* row = out.data() + rowBytes * y;
            if (bytes == 2) {
              // Stored in the machine's own byte order; libtiff swaps the bytes when the file's
              // order differs.
              reinterpret_cast<uint16_t*>(row)[i] = uint16_t(v);
            } else if (k.bits == 8) {
              row[i] = uint8_t(v);
            } else {
              const std::size_t bit = i * k.bits;
              // The first sample goes into the highest bits. With 2 bits, sample 5 starts at bit
              // 10, so it lands in byte 1 shifted left by 8 - 2 - 2 = 4. Samples of 1, 2 or 4 bits
              // do not straddle bytes.
              row[bit / 8] |= uint8_t(v << (8 - k.bits - bit % 8));
            }
          }
      return out;
    };
    const int planes = k.separate ? spp : 1;
    bool ok = true;
    if (k.tiled) {
      const int side = k.tileSide;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < kHeight; y += side)
          for (int x = 0; x < kWidth; x += side) {
            std::vector<uint8_t> tile = pack(x, y, side, side, plane);
            // After a failure the && skips the remaining writes of this page, and the check after
            // the loops reports it.
            ok = ok && TIFFWriteTile(tif, tile.data(), x, y, 0, uint16_t(plane)) >= 0;
          }
    } else {
      // A JPEG strip must be a multiple of the coding block's height, which is 16 rows with YCbCr
      // subsampled by two; only the last strip may be shorter.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                   k.rowsPerStrip > 0                  ? k.rowsPerStrip
                   : k.compression == COMPRESSION_JPEG ? 16
                                                       : 8);
      // Plane by plane and top to bottom, because a compressed strip can only be written in row
      // order.
      for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < kHeight; ++y) {
          std::vector<uint8_t> row = pack(0, y, kWidth, 1, plane);
          ok = ok && TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
        }
    }
    // Writing the directory also flushes the last strip, so a late write error can appear here. A
    // failed file is closed but stays at path.
    if (!ok || !TIFFWriteDirectory(tif)) {
      TIFFClose(tif);
      return false;
    }
  }
  TIFFClose(tif);
  return true;
}

// Every kind a scanner, a map tool or an editor writes.
inline const TiffKind kKinds[] = {
    {.name = "grey1", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 1, .colours = 1},
    {.name = "grey1_white_is_zero_packbits",
     .photometric = PHOTOMETRIC_MINISWHITE,
     .bits = 1,
     .colours = 1,
     .compression = COMPRESSION_PACKBITS},
    {.name = "grey2", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 2, .colours = 1},
    {.name = "grey4_lzw",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 4,
     .colours = 1,
     .compression = COMPRESSION_LZW},
    {.name = "grey8_deflate",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .compression = COMPRESSION_ADOBE_DEFLATE},
    {.name = "grey16", .photometric = PHOTOMETRIC_MINISBLACK, .bits = 16, .colours = 1, .ourRule = true},
    {.name = "grey16_big_endian",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 16,
     .colours = 1,
     .mode = "wb",
     .ourRule = true},
    {.name = "grey8_alpha",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .ourRule = true},
    {.name = "grey16_alpha_lzw",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .bits = 16,
     .colours = 1,
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_LZW,
     .ourRule = true},
    {.name = "palette1", .photometric = PHOTOMETRIC_PALETTE, .bits = 1, .colours = 1},
    {.name = "palette2", .photometric = PHOTOMETRIC_PALETTE, .bits = 2, .colours = 1},
    {.name = "palette4_packbits",
     .photometric = PHOTOMETRIC_PALETTE,
     .bits = 4,
     .colours = 1,
     .compression = COMPRESSION_PACKBITS},
    {.name = "palette8_lzw_tiled",
     .photometric = PHOTOMETRIC_PALETTE,
     .colours = 1,
     .compression = COMPRESSION_LZW,
     .tiled = true},
    {.name = "rgb8"},
    {.name = "rgb8_lzw_predictor", .compression = COMPRESSION_LZW, .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgb8_deflate_predictor",
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgb8_packbits_tiled", .compression = COMPRESSION_PACKBITS, .tiled = true},
    {.name = "rgb8_planes", .separate = true},
    {.name = "rgb8_bigtiff_big_endian", .mode = "w8b"},
    {.name = "rgb8_bigtiff_tiled_deflate",
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .tiled = true,
     .mode = "w8"},
    {.name = "rgb16", .bits = 16},
    {.name = "rgb16_big_endian_deflate",
     .bits = 16,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .mode = "wb",
     .predictor = PREDICTOR_HORIZONTAL},
    {.name = "rgba8", .alpha = EXTRASAMPLE_UNASSALPHA},
    {.name = "rgba8_associated", .alpha = EXTRASAMPLE_ASSOCALPHA},
    {.name = "rgba8_planes_lzw",
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_LZW,
     .separate = true},
    {.name = "rgba8_tiled_deflate",
     .alpha = EXTRASAMPLE_UNASSALPHA,
     .compression = COMPRESSION_ADOBE_DEFLATE,
     .tiled = true},
    {.name = "rgba16", .bits = 16, .alpha = EXTRASAMPLE_UNASSALPHA},
    {.name = "cmyk8", .photometric = PHOTOMETRIC_SEPARATED, .colours = 4, .ourRule = true},
    {.name = "cmyk8_lzw_tiled",
     .photometric = PHOTOMETRIC_SEPARATED,
     .colours = 4,
     .compression = COMPRESSION_LZW,
     .tiled = true,
     .ourRule = true},
    {.name = "ycbcr_jpeg", .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG, .lossy = true},
    {.name = "rgb_jpeg_tiled", .compression = COMPRESSION_JPEG, .tiled = true, .lossy = true},
    {.name = "grey_jpeg",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .compression = COMPRESSION_JPEG,
     .lossy = true},
    // The orientation tag changes nothing: rows as stored, as EXIF orientation elsewhere.
    {.name = "rgb8_bottom_right", .orientation = ORIENTATION_BOTRIGHT, .ourRule = true},
    {.name = "grey8_left_top",
     .photometric = PHOTOMETRIC_MINISBLACK,
     .colours = 1,
     .orientation = ORIENTATION_LEFTTOP,
     .ourRule = true},
};

// An 8-bit grey TIFF of our own making, little-endian, its directory before its strips (as libtiff
// does not write them), so that a cut in the strips keeps the directory. Pixel (x, y) is x * 16 + y.
struct RawTiff {
  // With up to 16 columns and 16 rows, x * 16 + y gives each pixel its own value, so a misplaced
  // row or column shows.
  int width = 16;
  int height = 12;
  int rowsPerStrip = 4;
  // Only the stored offsets move; the pixels stay where they are, so a large shift points past the
  // end.
  qint64 stripShift = 0;                // added to every strip offset
  QList<std::array<quint32, 3>> extra;  // more entries: tag, type (3 SHORT, 4 LONG), one value
};

inline QByteArray rawTiff(const RawTiff& t) {
  // Rounds up, so a last strip with fewer rows counts too: (12 + 3) / 4 = 3.
  const int strips = (t.height + t.rowsPerStrip - 1) / t.rowsPerStrip;
  // The zeros of 273 and 279, the strip offsets and byte counts, are placeholders; the loop below
  // works out what is written for them.
  QList<std::array<quint32, 3>> entries = {{256, 4, quint32(t.width)},
                                           {257, 4, quint32(t.height)},
                                           {258, 3, 8},
                                           {259, 3, 1},
                                           {262, 3, 1},
                                           {273, 4, 0},
                                           {277, 3, 1},
                                           {278, 4, quint32(t.rowsPerStrip)},
                                           {279, 4, 0}};
  entries += t.extra;
  // TIFF wants entries in ascending tag order. Arrays compare by their first element, the tag, so
  // extra entries may come in any order.
  std::sort(entries.begin(), entries.end());
  // The directory starts at 8 with a 2-byte count, 12 bytes an entry and a 4-byte link. Nine
  // entries end at 122; with three strips the offsets are at 122, the counts at 134 and the pixels
  // at 146.
  const quint32 ifdEnd = 8 + 2 + 12 * quint32(entries.size()) + 4;
  const quint32 offsetsAt = ifdEnd, countsAt = ifdEnd + 4 * strips, dataAt = ifdEnd + 8 * strips;
  QByteArray out;
  // Low byte first whatever the machine, to match the "II" mark.
  auto put16 = [&](quint32 v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
  auto put32 = [&](quint32 v) { put16(v & 0xFFFF), put16(v >> 16); };
  out += "II";
  put16(42);
  put32(8);
  put16(quint32(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    put16(tag);
    put16(type);
    // An entry has four bytes for its value, so several 4-byte values go after the directory and
    // the entry holds their position.
    const bool array = (tag == 273 || tag == 279) && strips > 1;
    put32(tag == 273 || tag == 279 ? quint32(strips) : 1);
    if (tag == 273)
      put32(array ? offsetsAt : quint32(dataAt + t.stripShift));
    else if (tag == 279)
      put32(array ? countsAt : quint32(t.width * t.rowsPerStrip));
    else if (type == 3)
      put16(value), put16(0);
    else
      put32(value);
  }
  // No directory follows, so the file has one page.
  put32(0);
  if (strips > 1) {
    // For the defaults the strips start at 146, 210 and 274.
    for (int i = 0; i < strips; ++i) put32(quint32(dataAt + t.stripShift + i * t.width * t.rowsPerStrip));
    // The last strip may be short: 10 rows in strips of 4 give 64, 64 and 32 bytes.
    for (int i = 0; i < strips; ++i)
      put32(quint32(t.width * std::min(t.rowsPerStrip, t.height - i * t.rowsPerStrip)));
  }
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) out += char(x * 16 + y);
  return out;
}

}  // namespace pelorin::codec::fixtures
