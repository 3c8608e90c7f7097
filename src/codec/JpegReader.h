// SPDX-License-Identifier: MIT
#pragma once
// The JPEG reader of the codec library, on libjpeg-turbo. It reads baseline, extended, progressive
// and arithmetic-coded 8-bit files in grayscale, YCbCr, RGB, CMYK and YCCK, and gives the whole
// picture 1:1 as opaque Format_RGB32, decoded straight into the picture's rows. CMYK and YCCK
// become RGB by the Adobe convention when the file has an Adobe marker (inverted CMYK: R = C x K /
// 255 of the stored values), by plain CMYK otherwise. No orientation, colour-profile or other
// transform changes a value.
// - Refused after the header, before any pixel memory is taken: over kMaxPixels (TooLarge, detail
//   "W x H"), 12-bit and other precisions the library is not built for (Unsupported, detail
//   "12-bit JPEG"), lossless and other processes it does not decode (Unsupported).
// - Refused as Corrupt, the detail saying how far: scans that would go over the picture's blocks
//   more often than kJpegFreePasses, kJpegFreeBlocks and kJpegBlocksPerByte allow. Comment and application
//   segments are skipped unread, in time linear in the file's length, however many.
// - NoPictureData when no scan holds a byte of coded data: the library would make up the whole
//   picture.
// - NoMemory when memory for the picture or the decoder cannot be had; the decoder's own memory
//   (a progressive file's coefficients) is held to what the picture's size needs.
// - Incomplete when the library warned of damage (a file cut short, corrupt entropy data, junk
//   between segments) and filled in the rest; Truncated when the file ends within the headers.

#include <QImage>
#include <QtGlobal>
#include <cstddef>

#include "codec/CodecLimits.h"
#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin::codec {

// Decodes the JPEG file on a readable device positioned at its start. On Ok or Incomplete
// *picture is set (Format_RGB32, every pixel opaque); on any other status it is untouched.
Outcome readJpeg(QIODevice& device, QImage* picture);

// The same decoding handed on in bands of rows: the same pixels and the same outcome as readJpeg,
// save that the picture may be as large as `limits` (and JPEG's own sides) allow. A single-scan
// file takes a band's memory; a progressive or other multi-scan one also a buffer of the whole
// picture's coefficients (two bytes a sample; under a tenth more, and a copy of the file, while a
// progressive file's scans are decoded ahead), never a picture beside it. A picture past
// `limits` is TooLarge (SizeDetail) before target.start(); rows handed on before a refusal are
// the target's to drop.
Outcome readJpegRows(QIODevice& device, RowTarget& target, const RowLimits& limits);

// What the headers up to the first scan claim, read by the same pass that starts readJpeg.
struct JpegHeader {
  qint64 width = 0;
  qint64 height = 0;
  qint64 decoderBytes = 0;  // the decoder's own memory beside the picture: a multi-scan file's coefficients
};
// Reads the headers from the device's current position to the first scan and fills *header; the
// same refusals as readJpeg gives there (TooLarge, Unsupported, Truncated, Corrupt...).
Outcome probeJpeg(QIODevice& device, JpegHeader* header);

namespace detail {
struct JpegLimits {
  qint64 maxPixels = kMaxPixels;
  // Bytes the decoder may take besides the picture; 0: what the picture's size needs.
  std::size_t decoderMemory = 0;
  // false: libjpeg decodes a progressive file's scans itself, as it does every file it is left.
  bool scansAhead = true;
};
// readJpeg under other limits: for tests and the fuzzer.
Outcome readJpeg(QIODevice& device, QImage* picture, const JpegLimits& limits);
// readJpegRows in bands of `bandRows` rows (0: its own choice, about a megabyte).
Outcome readJpegRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows);
}  // namespace detail

}  // namespace pelorin::codec
