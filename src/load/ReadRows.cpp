// SPDX-License-Identifier: MIT
#include "load/ReadRows.h"

#include <QIODevice>
#include <QImage>
#include <limits>

#include "codec/CodecLimits.h"
#include "codec/JpegReader.h"
#include "codec/PictureFile.h"
#include "codec/PngReader.h"
#include "codec/TiffReader.h"
#include "load/ReadPicture.h"

namespace pelorin {

namespace {

using codec::Outcome;
using codec::PictureFormat;
using codec::Status;

// A format's band reader; severalFrames is set when the file holds more pictures than the first.
// bandRows: the rows of a band where the reader takes it (0: its own).
using RowReader = Outcome (*)(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits,
                              int bandRows, bool* severalFrames);

// Null where the format is read whole.
RowReader rowReaderFor(PictureFormat format) {
  // The lambdas capture nothing, so each converts to a plain RowReader pointer and drops what its
  // reader does not take: JPEG both extras, TIFF bandRows, PNG and BMP severalFrames.
  // readsInRows() asks this same switch, so a format added here also needs its sides in
  // rowLimitsFor().
  switch (format) {
    case PictureFormat::Png:
      return [](QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits, int bandRows,
                bool*) { return codec::detail::readPngRows(device, target, limits, bandRows); };
    case PictureFormat::Bmp:
      return [](QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits, int bandRows,
                bool*) { return codec::detail::readBmpRows(device, target, limits, bandRows); };
    case PictureFormat::Jpeg:
      return [](QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits, int, bool*) {
        return codec::readJpegRows(device, target, limits);
      };
    case PictureFormat::Tiff:
      return [](QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits, int,
                bool* severalFrames) { return codec::readTiffRows(device, target, limits, severalFrames); };
    default:
      return nullptr;
  }
}

bool pastLimits(qint64 width, qint64 height, const codec::RowLimits& limits) {
  // Divides instead of multiplying, since width * height could overflow qint64 at TIFF's sides.
  // With maxPixels 100 and height 30 the quotient is 3: width 3 passes (90 pixels), width 4 does
  // not (120). A height of 0 skips the division.
  return width > limits.maxWidth || height > limits.maxHeight ||
         (height > 0 && width > limits.maxPixels / height);
}

RowsRead readWhole(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits,
                   int bandRows) {
  RowsRead rows;
  // The headers first, so that a picture past the limits takes no memory.
  if (const PictureNeed need = probePicture(device);
      need.claimed && pastLimits(need.width, need.height, limits)) {
    // Sniffing still sees the file's first bytes here, because the probe left the device where it
    // was.
    rows.format = sniffPictureDevice(device);
    rows.outcome = {Status::TooLarge, codec::SizeDetail{need.width, need.height}};
    return rows;
  }
  PictureRead read = readPicture(device);
  rows.format = read.format;
  rows.severalFrames = read.severalFrames;
  if (!read.outcome.ok()) {
    rows.outcome = std::move(read.outcome);
    return rows;
  }
  QImage& picture = read.picture;
  // Checked again on the decoded size: the probe may have claimed nothing, and the target must not
  // start on a picture past the limits.
  if (pastLimits(picture.width(), picture.height(), limits)) {
    rows.outcome = {Status::TooLarge, codec::SizeDetail{picture.width(), picture.height()}};
    return rows;
  }
  if (Outcome started = target.start(picture.width(), picture.height()); started.status != Status::Ok) {
    rows.outcome = std::move(started);
    return rows;
  }
  const qsizetype stride = picture.bytesPerLine();
  // Ten rows in bands of 4 go out as 4, 4 and 2. bandRows must be at least 1, or y would not
  // advance.
  for (int y = 0; y < picture.height(); y += bandRows) {
    const int count = qMin(bandRows, picture.height() - y);
    if (Outcome taken = target.take(picture.scanLine(y), stride, count); taken.status != Status::Ok) {
      rows.outcome = std::move(taken);
      return rows;
    }
  }
  // Set last, so that Incomplete reaches the caller only when the target took every band; a status
  // from the target replaces it.
  rows.outcome = std::move(read.outcome);
  return rows;
}

}  // namespace

codec::PictureFormat sniffPictureDevice(QIODevice& device) {
  // peek() consumes nothing, so a reader can start at the same byte afterwards.
  return codec::sniffPictureFormat(device.peek(codec::kSniffBytes));
}

bool readsInRows(codec::PictureFormat format) { return rowReaderFor(format) != nullptr; }

codec::RowLimits rowLimitsFor(codec::PictureFormat format) {
  constexpr qint64 kInt31 = 0x7FFFFFFF;
  constexpr qint64 kAll = std::numeric_limits<qint64>::max();
  // A side may be as long as kMaxPixels because a picture can be a single row; the pixel limit
  // bounds the rest.
  if (!readsInRows(format)) return {codec::kMaxPixels, codec::kMaxPixels, codec::kMaxPixels};
  switch (format) {
    case PictureFormat::Png:
    case PictureFormat::Bmp:
      return {kInt31, kInt31, kInt31 * kInt31};
    case PictureFormat::Jpeg:
      // The cast comes before the product, as 65535 * 65535 = 4294836225 does not fit an int.
      return {65535, 65535, qint64(65535) * 65535};
    case PictureFormat::Tiff:
      // The product of these two sides passes qint64, so the pixel limit is the type's own
      // maximum.
      return {0xFFFFFFFF, 0xFFFFFFFF, kAll};
    default:
      return {codec::kMaxPixels, codec::kMaxPixels, codec::kMaxPixels};
  }
}

RowsRead readPictureRows(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits) {
  // 0 leaves the band to the format's reader, or to bandRowsFor() when the picture is read whole.
  return detail::readPictureRows(device, target, limits, 0);
}

namespace detail {

int bandRowsFor(qint64 width) {
  // At 4 bytes a pixel, width 1000 gives 1048576 / 4000 = 262 rows. Width 300000 gives 0, raised
  // to 1; width 0 divides by 1 instead of 0.
  return int(
      qBound<qint64>(1, kBandBytes / qMax<qint64>(1, width * 4), qint64(std::numeric_limits<int>::max())));
}

RowsRead readPictureRows(QIODevice& device, codec::RowTarget& target, const codec::RowLimits& limits,
                         int bandRows) {
  // Sniffing and probing both work from the current position, so a device that cannot rewind ends
  // here, its format still Unknown.
  if (!device.seek(0)) return {{Status::ReadFailed}};
  const PictureFormat format = sniffPictureDevice(device);
  if (const RowReader reader = rowReaderFor(format)) {
    RowsRead rows;
    rows.format = format;
    rows.outcome = reader(device, target, limits, bandRows, &rows.severalFrames);
    return rows;
  }
  if (bandRows <= 0) {
    const PictureNeed need = probePicture(device);
    // Without a claimed width, 1 stands in, which makes bands of up to 262144 rows.
    bandRows = bandRowsFor(need.claimed ? need.width : 1);
  }
  return readWhole(device, target, limits, bandRows);
}

}  // namespace detail

}  // namespace pelorin
