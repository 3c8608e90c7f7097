// SPDX-License-Identifier: MIT
// The BMP path (structure check, our 16-bit decoder, Qt's reader for the rest) on arbitrary bytes:
// no crash, hang or stray memory access; a read either fails with a status or gives an opaque
// picture within the limit; read in bands, the same outcome and rows. Inputs are made to start
// with "BM" so that every run reaches it.
#include <QBuffer>
#include <cstdint>

#include "FuzzPicture.h"
#include "codec/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes =
      QByteArrayLiteral("BM") + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') bytes.remove(0, 2);
  if (pelorin::fuzz::claimsLarge(bytes)) return 0;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  QImage picture;
  const pelorin::codec::Outcome outcome =
      pelorin::codec::LoadPicture(buffer, pelorin::codec::PictureFormat::Bmp, &picture);
  if (outcome.ok())
    pelorin::fuzz::checkPicture(picture);
  else if (!picture.isNull())
    std::abort();
  pelorin::fuzz::checkRows(bytes, outcome, picture, pelorin::codec::detail::readBmpRows);
  return 0;
}
