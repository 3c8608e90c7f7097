// SPDX-License-Identifier: MIT
// The WebP reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status and no picture, or gives an opaque picture of the size the headers claim.
#include "FuzzPicture.h"
#include "codec/WebpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pelorin::fuzz::readAgainstProbe(
      data, size, pelorin::codec::probeWebp,
      [](QIODevice& device, QImage* picture) { return pelorin::codec::readWebp(device, picture); });
}
