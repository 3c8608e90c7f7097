// SPDX-License-Identifier: MIT
// The JPEG reader on arbitrary bytes: it may not crash, hang or touch memory it does not own, and
// it either gives an opaque RGB32 picture (Ok, or Incomplete with the library's warning) or leaves
// the picture untouched. Read in bands, it gives the same outcome and, row for row, the same picture;
// with a progressive file's scans left to libjpeg, the same outcome and picture.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "FuzzPicture.h"
#include "codec/JpegReader.h"

namespace {

// Big pictures within the limit decode as small ones do, only slower: keep each run short.
constexpr qint64 kFuzzPixels = qint64(1) << 22;

using pelorin::codec::Outcome;

void checkScansAlone(const QByteArray& bytes, const Outcome& whole, const QImage& picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return;
  QImage alone;
  const Outcome outcome = pelorin::codec::detail::readJpeg(buffer, &alone, {kFuzzPixels, 0, false});
  if (!(outcome == whole) || alone != picture) std::abort();
}

void check(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return;
  QImage picture;
  const Outcome outcome = pelorin::codec::detail::readJpeg(buffer, &picture, {kFuzzPixels, 0});
  using pelorin::codec::Status;
  pelorin::fuzz::checkRows(bytes, outcome, picture, pelorin::codec::detail::readJpegRows,
                           {65535, 65535, kFuzzPixels});
  checkScansAlone(bytes, outcome, picture);
  if (!outcome.ok()) {
    if (!picture.isNull()) std::abort();
    return;
  }
  if (picture.isNull() || picture.format() != QImage::Format_RGB32 ||
      qint64(picture.width()) * picture.height() > kFuzzPixels ||
      (outcome.status == Status::Ok) != std::holds_alternative<std::monostate>(outcome.detail))
    std::abort();
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(row[x]) != 255) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
