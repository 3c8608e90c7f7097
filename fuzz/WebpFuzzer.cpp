// SPDX-License-Identifier: MIT
// The WebP reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status and no picture, or gives an opaque picture of the size the headers claim.
#include <QBuffer>
#include <cstdint>

#include "FuzzPicture.h"
#include "codec/WebpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (pelorin::fuzz::claimsLarge(bytes)) return 0;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  pelorin::codec::WebpHeader header;
  const bool probed = pelorin::codec::probeWebp(buffer, &header).ok();
  QImage picture;
  const pelorin::codec::Outcome outcome = pelorin::codec::readWebp(buffer, &picture);
  if (outcome.ok()) {
    pelorin::fuzz::checkPicture(picture);
    if (!probed || picture.width() != header.width || picture.height() != header.height) std::abort();
  } else if (!picture.isNull()) {
    std::abort();
  }
  return 0;
}
