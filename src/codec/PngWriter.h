#pragma once
// The PNG encoder of the codec library. Always lossless: the file holds the picture's red, green
// and blue values exactly (alpha is not written), in the smallest exact colour type.

#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>

class QIODevice;

namespace pelorin::codec {

enum class PngCompression : std::uint8_t {
  Normal = 0,    // zlib's default level with adaptive row filters
  Fast = 1,      // run-length matching only: several times faster than Normal
  Smallest = 2,  // the smallest of zlib and zopfli streams over several filter strategies; very
                 // slow (seconds on all cores for a large picture)
};

// The colour type a picture is written in.
struct PngLayout {
  enum class Kind { Grey, Palette, Rgb };
  Kind kind = Kind::Rgb;
  int bitDepth = 8;     // 1, 2, 4 or 8
  QList<QRgb> palette;  // Palette only: every colour of the picture, in order of first appearance
  friend bool operator==(const PngLayout&, const PngLayout&) = default;
};

// The smallest exact layout: grey when every pixel is grey and grey needs no more bits than a
// palette would (a black-and-white picture is 1-bit grey), otherwise a palette of the smallest
// depth when there are at most 256 colours, otherwise 8-bit RGB. One pass over the rows that stops
// as soon as a 257th colour turns up.
PngLayout choosePngLayout(const QImage& image);

// Writes the picture as PNG. False and *error (Japanese) on failure; the device may then hold part
// of a file.
bool writePng(const QImage& image, PngCompression compression, QIODevice& device, QString* error);

}  // namespace pelorin::codec
