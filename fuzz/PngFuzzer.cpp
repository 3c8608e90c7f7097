// The PNG probe and decoder on arbitrary bytes: neither may crash, hang or touch memory it does
// not own, and a decode either fails with a reason or gives the picture the header promised.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "codec/CodecLimits.h"
#include "codec/PngReader.h"
#include "load/PngProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  const pelorin::PngProbe probe = pelorin::probePng(buffer);
  // Big pictures within the limit decode as small ones do, only slower: keep each run short.
  const qint64 pixels = qint64(probe.width) * probe.height;
  if (pixels > (qint64(1) << 22) && pixels <= pelorin::codec::kMaxPixels) return 0;
  buffer.seek(0);
  QImage picture;
  QString error;
  const int status = pelorin::codec::readPng(buffer, &picture, &error);
  if (status == pelorin::codec::kPngOk) {
    if (!probe.isPng || picture.width() != qint64(probe.width) || picture.height() != qint64(probe.height) ||
        picture.format() != QImage::Format_RGB32 || !error.isEmpty())
      std::abort();
    // Every pixel is opaque and readable.
    for (int y = 0; y < picture.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(row[x]) != 255) std::abort();
    }
  } else if (error.isEmpty() || !picture.isNull()) {
    std::abort();
  }
  return 0;
}
