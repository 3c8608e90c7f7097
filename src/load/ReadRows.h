// SPDX-License-Identifier: MIT
#pragma once
// The one way a picture file is read in bands of rows, for jobs that never hold the whole picture.
#include <QtGlobal>

#include "codec/PictureFormat.h"
#include "codec/RowStream.h"
#include "codec/Status.h"

class QIODevice;

namespace pelorin {

struct RowsRead {
  codec::Outcome outcome;
  codec::PictureFormat format = codec::PictureFormat::Unknown;  // as sniffed
  bool severalFrames = false;  // a TIFF's pages, an animated GIF's or WebP's frames: only the first was read
};

// Reads the picture of an open, seekable device positioned at its start, as readPicture reads it
// (keepAlpha false), and hands its rows to target top to bottom: the same pixels, the same outcome
// (Incomplete with the rest filled in as readPicture fills it) and the same refusals. A format
// without a band reader is read whole by readPicture, within codec::kMaxPixels whatever limits
// says, and handed on in bands. A picture past limits is TooLarge (SizeDetail) before the target
// starts. A status the target returns is returned as it is.
RowsRead readPictureRows(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits);

// The format the device's first bytes show; the device stays where it was.
codec::PictureFormat sniffPictureDevice(QIODevice& device);

// Whether the format has a band reader: one that holds a band and its decoder's own buffer (an
// interlaced PNG's, a progressive JPEG's), never the picture in our memory beside it.
bool readsInRows(codec::PictureFormat format);

// The largest picture read in rows: the format's own sides where it has a band reader, and
// codec::kMaxPixels where it is read whole.
codec::RowLimits rowLimitsFor(codec::PictureFormat format);

namespace detail {
// readPictureRows handing a format read whole on in bands of bandRows rows (at least 1).
RowsRead readPictureRows(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits,
                         int bandRows);
// The rows of a band of a width-pixel picture: about kBandBytes, at least one row.
inline constexpr qint64 kBandBytes = qint64(1) << 20;
int bandRowsFor(qint64 width);
}  // namespace detail

}  // namespace pelorin
