// SPDX-License-Identifier: MIT
// The PNG probe and decoder on arbitrary bytes: neither may crash, hang or touch memory it does
// not own, a decode either fails with a reason or gives the picture the header promised, and the
// decoder's direct way gives what libpng's way gives; read in bands, the same outcome and rows.
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

#include "FuzzPicture.h"
#include "codec/CodecLimits.h"
#include "codec/PngProbe.h"
#include "codec/PngReader.h"

namespace {

void check(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return;
  const pelorin::codec::PngProbe probe = pelorin::codec::probePng(buffer);
  // Big pictures within the limit decode as small ones do, only slower: keep each run short.
  const qint64 pixels = qint64(probe.width) * probe.height;
  if (pixels > (qint64(1) << 22) && pixels <= pelorin::codec::kMaxPixels) return;
  buffer.seek(0);
  QImage picture;
  const pelorin::codec::Outcome outcome = pelorin::codec::readPng(buffer, &picture);
  if (outcome.status == pelorin::codec::Status::Ok) {
    if (!probe.isPng || picture.width() != qint64(probe.width) || picture.height() != qint64(probe.height) ||
        picture.format() != QImage::Format_RGB32)
      std::abort();
    // Every pixel is opaque and readable.
    for (int y = 0; y < picture.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(row[x]) != 255) std::abort();
    }
  } else if (!picture.isNull()) {
    std::abort();
  }
  buffer.seek(0);
  QImage reference;
  const pelorin::codec::Outcome referenceOutcome =
      pelorin::codec::detail::readPngWithLibpng(buffer, &reference);
  if (referenceOutcome.status != outcome.status || referenceOutcome.detail != outcome.detail ||
      reference != picture)
    std::abort();
  pelorin::fuzz::checkRows(bytes, outcome, picture, pelorin::codec::detail::readPngRows);
}

// The same bytes with every whole chunk's CRC made right, so that mutations reach the chunks'
// contents instead of stopping at the first checksum.
QByteArray withCrcsRepaired(QByteArray bytes) {
  qsizetype at = 8;
  while (at + 12 <= bytes.size()) {
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
    if (length > quint32(bytes.size() - at - 12)) break;
    const auto* typed = reinterpret_cast<const Bytef*>(bytes.constData() + at + 4);
    qToBigEndian(quint32(crc32(0, typed, uInt(length) + 4)), bytes.data() + at + 8 + length);
    at += 12 + qsizetype(length);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  check(bytes);
  const QByteArray repaired = withCrcsRepaired(bytes);
  if (repaired != bytes) check(repaired);
  return 0;
}
