// SPDX-License-Identifier: MIT
// The TIFF reader on arbitrary bytes: no crash, hang or stray memory access; a read either fails
// with a status and no picture, or gives an opaque picture of the size the directory claims. Read
// in bands, it gives the same outcome and, row for row, the same picture.
#include "FuzzPicture.h"
#include "codec/TiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelorin;
  using codec::Outcome;
  return fuzz::readAgainstProbe(data, size, codec::probeTiff, [&](QIODevice& device, QImage* picture) {
    codec::TiffRead about;
    const Outcome whole = codec::readTiff(device, picture, &about);
    fuzz::SameRows target(*picture);
    bool severalPages = false;
    const int bandRows = size == 0 ? 1 : 1 + data[size - 1] % 19;
    const Outcome rows =
        codec::detail::readTiffRows(device, target, fuzz::kWholeLimits, &severalPages, bandRows);
    if (!(rows == whole) ||
        (rows.ok() && (target.rows() != picture->height() || severalPages != about.severalPages)))
      std::abort();
    return whole;
  });
}
