// SPDX-License-Identifier: MIT
#pragma once
// The scans of a progressive Huffman-coded JPEG file decoded ahead of libjpeg, into the arrays of
// coefficients that libjpeg then turns into rows. libjpeg goes over every block in every scan, one
// call a block, and over every coefficient of a refinement band; here a run of end-of-band blocks
// is passed over at once, and a refinement looks only at the coefficients that are already set.
// Only a clean file is decoded here: any scan, marker or code that libjpeg would warn about, refuse
// or read in its own way gives false, and libjpeg decodes the file as it always has.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace pelorin::codec::detail {

// One component's coefficients for the whole picture, laid out as libjpeg's own arrays are: rows of
// blocks, each row padded to the component's sampling factors.
struct ScanBlocks {
  JBLOCKROW* rows = nullptr;
  JDIMENSION blocksPerRow = 0;
  JDIMENSION rowCount = 0;
};

// `cinfo` has read the headers and the first scan's header; `data` holds what follows, to the end
// of the file; `blocks` has one entry a component. True when every scan was decoded into the
// blocks (zeroed here first), every coefficient is complete, the file ends with its end-of-image
// marker, and the scans' work stays within what their data pays for at every scan (the rule
// libjpeg's own decode is held to, never nearer its limit); then the blocks hold exactly what
// libjpeg would have decoded. False leaves the blocks undefined.
bool decodeScans(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size,
                 const ScanBlocks* blocks);

}  // namespace pelorin::codec::detail
