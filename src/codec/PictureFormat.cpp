// SPDX-License-Identifier: MIT
#include "codec/PictureFormat.h"

#include <algorithm>

#include "codec/PngFormat.h"

namespace pelorin::codec {

namespace {

// A signature of size bytes, expected offset bytes into the file. The length is explicit because
// some signatures hold zero bytes, at which a C string would end.
struct Magic {
  const char* bytes;
  int size;
  int offset;
  const char* name;
};

// Formats that are not read, so that a refusal can name what the file is.
constexpr Magic kOthers[] = {
    {"\0\0\1\0", 4, 0, "ICO"},
    {"\0\0\2\0", 4, 0, "CUR"},
    {"8BPS", 4, 0, "PSD"},
    {"\x76\x2F\x31\x01", 4, 0, "OpenEXR"},
    {"ftypavif", 8, 4, "AVIF"},
    {"ftypheic", 8, 4, "HEIF"},
    {"ftypmif1", 8, 4, "HEIF"},
    {"\xFF\x0A", 2, 0, "JPEG XL"},
    {"\0\0\0\x0CJXL ", 8, 0, "JPEG XL"},
    {"\0\0\0\x0CjP  ", 8, 0, "JPEG 2000"},
    {"qoif", 4, 0, "QOI"},
    {"%PDF", 4, 0, "PDF"},
    {"gimp xcf", 8, 0, "XCF"},
    {"#?RADIANCE", 10, 0, "HDR"},
    {"/* XPM */", 9, 0, "XPM"},
};

// A head too short for the signature is no match, and nothing past its end is read: "ftypavif" at
// offset 4 needs 12 bytes.
bool startsWith(const QByteArray& head, const Magic& m) {
  return head.size() >= m.offset + m.size &&
         std::equal(m.bytes, m.bytes + m.size, head.constData() + m.offset);
}

}  // namespace

// *otherName is written only when the result is Other, and it may be null; for every other result
// it keeps what the caller had in it.
PictureFormat sniffPictureFormat(const QByteArray& head, QString* otherName) {
  if (head.size() >= qsizetype(sizeof png::kSignature) && png::isSignature(head.constData()))
    return PictureFormat::Png;
  if (head.startsWith("\xFF\xD8\xFF")) return PictureFormat::Jpeg;
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return PictureFormat::Gif;
  // Two bytes are weak evidence, so LoadPicture still has probeBmp check the headers before
  // decoding.
  if (head.startsWith("BM")) return PictureFormat::Bmp;
  // Classic TIFF (42) and BigTIFF (43), either byte order.
  if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)) ||
      head.startsWith(QByteArrayView("II+\0", 4)) || head.startsWith(QByteArrayView("MM\0+", 4)))
    return PictureFormat::Tiff;
  // Bytes 4 to 7 hold the RIFF length, which differs from file to file, so they are skipped. On a
  // short head mid() gives fewer bytes and the comparison fails.
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return PictureFormat::Webp;
  for (const Magic& m : kOthers) {
    if (!startsWith(head, m)) continue;
    if (otherName) *otherName = QString::fromLatin1(m.name);
    return PictureFormat::Other;
  }
  // Netpbm: "P1" to "P7" followed by white space.
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      QByteArrayView(" \t\r\n").contains(head[2])) {
    if (otherName) *otherName = QStringLiteral("PNM");
    return PictureFormat::Other;
  }
  // Matches at byte 0 only: an SVG that opens with an XML declaration ends as Unknown.
  if (head.startsWith("<svg")) {
    if (otherName) *otherName = QStringLiteral("SVG");
    return PictureFormat::Other;
  }
  return PictureFormat::Unknown;
}

}  // namespace pelorin::codec
