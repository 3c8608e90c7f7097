// SPDX-License-Identifier: MIT
// The one picture-reading entry point on arbitrary bytes, every format: no crash, hang or stray
// memory access; the outcome and the picture agree.
#include <QBuffer>
#include <cstdint>

#include "FuzzPicture.h"
#include "load/ReadPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (pelorin::fuzz::claimsLarge(bytes)) return 0;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  const pelorin::PictureRead read = pelorin::readPicture(buffer);
  if (read.outcome.ok())
    pelorin::fuzz::checkPicture(read.picture);
  else if (!read.picture.isNull())
    std::abort();
  return 0;
}
