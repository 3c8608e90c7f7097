// SPDX-License-Identifier: MIT
// The TIFF reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status and no picture, or gives an opaque picture of the size the directory claims.
#include "FuzzPicture.h"
#include "codec/TiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pelorin::fuzz::readAgainstProbe(
      data, size, pelorin::codec::probeTiff,
      [](QIODevice& device, QImage* picture) { return pelorin::codec::readTiff(device, picture); });
}
