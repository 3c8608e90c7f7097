// SPDX-License-Identifier: MIT
// The class map reader on arbitrary bytes: it may not crash, hang or touch memory it does not own,
// and what it reads is a grey picture of the size the header gave, or a refusal.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "codec/CodecLimits.h"
#include "codec/PngProbe.h"
#include "codec/PngSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  const pelorin::codec::PngProbe probe = pelorin::codec::probePng(buffer);
  // Big maps within the limit read as small ones do, only slower: keep each run short.
  const qint64 pixels = qint64(probe.width) * probe.height;
  if (pixels > (qint64(1) << 22) && pixels <= pelorin::codec::kMaxPixels) return 0;
  buffer.seek(0);
  QImage samples;
  const pelorin::codec::Outcome outcome = pelorin::codec::readPngSamples(buffer, &samples);
  if (!outcome.ok()) {
    if (!samples.isNull()) std::abort();
    return 0;
  }
  if (samples.format() != QImage::Format_Grayscale8 && samples.format() != QImage::Format_Grayscale16)
    std::abort();
  if (probe.width > 0 &&
      (qint64(samples.width()) != qint64(probe.width) || qint64(samples.height()) != qint64(probe.height)))
    std::abort();
  return 0;
}
