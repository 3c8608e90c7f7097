// SPDX-License-Identifier: MIT
// The GIF reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status or gives an opaque picture of the screen's size.
#include <QBuffer>
#include <QtEndian>
#include <cstdint>

#include "FuzzPicture.h"
#include "codec/GifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (pelorin::fuzz::claimsLarge(bytes)) return 0;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  QImage picture;
  const pelorin::codec::Outcome outcome = pelorin::codec::readGif(buffer, &picture);
  if (outcome.ok()) {
    pelorin::fuzz::checkPicture(picture);
    if (size < 10 || picture.width() != qFromLittleEndian<quint16>(data + 6) ||
        picture.height() != qFromLittleEndian<quint16>(data + 8))
      std::abort();
  } else if (!picture.isNull()) {
    std::abort();
  }
  return 0;
}
