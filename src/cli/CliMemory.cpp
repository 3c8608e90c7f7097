// SPDX-License-Identifier: MIT
#include "cli/CliMemory.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "codec/BmpReader.h"
#include "codec/CodecLimits.h"
#include "codec/FileAccess.h"
#include "codec/JpegWriter.h"
#include "core/JobLimits.h"
#include "load/ReadPicture.h"
#include "load/ReadRows.h"

namespace pelorin::cli {

// Counts 4 bytes a pixel, kBuffersPerJob deep: a 1000 x 500 picture within the pixel limit costs
// 500,000 * 4 * 3 = 6,000,000 bytes before the decoder's own share.
qint64 pictureCost(qint64 width, qint64 height, qint64 decoderBytes) {
  // Each factor is held below 2^31 first, so that no product can overflow.
  const qint64 pixels = width <= 0 || height <= 0 || width > codec::kMaxPixels || height > codec::kMaxPixels
                            ? codec::kMaxPixels
                            : qMin(width * height, codec::kMaxPixels);
  // A negative claim adds nothing, and the cap of 2^40 keeps a huge one from overflowing the sum
  // below.
  const qint64 own = qBound<qint64>(0, decoderBytes, qint64(1) << 40);
  return pixels * 4 * kBuffersPerJob + own;
}

// The first MemAvailable line decides, even when its value cannot be read. "MemAvailable:  2048
// kB" gives 2048 * 1024 = 2,097,152.
std::optional<qint64> memAvailableFrom(const QByteArray& meminfo) {
  for (const QByteArray& line : meminfo.split('\n')) {
    if (!line.startsWith("MemAvailable:")) continue;
    // The label is 13 characters long. value() returns an empty word where one is missing, so a
    // bare label fails the number test instead of reading past the list.
    const QList<QByteArray> words = line.mid(13).simplified().split(' ');
    bool ok = false;
    const qint64 value = words.value(0).toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    const QByteArray unit = words.value(1).toLower();
    if (unit == "kb") return value * 1024;
    if (unit.isEmpty()) return value;
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

std::optional<qint64> bytesIn(const QString& path) {
  const std::optional<QByteArray> text = readLimitFile(path);
  bool ok = false;
  // ok stays false when no text was read, so the one test below covers a missing file as well as a
  // word that is no number.
  const qint64 value = text ? text->toLongLong(&ok) : 0;
  if (!ok || value < 0) return std::nullopt;  // "max", or no such file
  return value;
}

qint64 inactiveFileIn(const QString& statPath) {
  QFile file(statPath);
  // With no statistics nothing is deducted, so the whole usage counts as used.
  if (!file.open(QIODevice::ReadOnly)) return 0;
  qint64 own = 0;
  for (const QByteArray& line : file.read(1 << 20).split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 2) continue;
    bool ok = false;
    const qint64 value = words[1].toLongLong(&ok);
    if (!ok || value < 0) continue;
    // v1 shows its subtree's as total_*, which is what its usage counts.
    if (words[0] == "total_inactive_file") return value;
    // Only remembered, not returned, since a total_inactive_file line may still follow and takes
    // precedence.
    if (words[0] == "inactive_file") own = value;
  }
  return own;
}

}  // namespace

// Example: a limit of 1000 MiB, usage of 700 and inactive cache of 200 leave 1000 - (700 - 200) =
// 500 MiB; another folder with 300 left lowers the result to 300.
std::optional<qint64> cgroupMemoryRoom(const QString& root) {
  std::optional<qint64> room;
  for (const QString& folder : cgroupFolders(root, "memory")) {
    const bool v2 = QFileInfo::exists(folder + QStringLiteral("/memory.current"));
    std::optional<qint64> limit =
        bytesIn(folder + (v2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes")));
    if (v2) {
      if (const std::optional<qint64> high = bytesIn(folder + QStringLiteral("/memory.high")))
        limit = limit ? std::min(*limit, *high) : *high;
    }
    // v1 writes "no limit" as a number near the largest one.
    if (!limit || *limit >= (qint64(1) << 62)) continue;
    const std::optional<qint64> usage =
        bytesIn(folder + (v2 ? QStringLiteral("/memory.current") : QStringLiteral("/memory.usage_in_bytes")));
    // The files are read one after another, so the cache figure can exceed the usage; the clamp
    // keeps that from adding room beyond the limit.
    const qint64 used =
        std::max<qint64>(0, usage.value_or(0) - inactiveFileIn(folder + QStringLiteral("/memory.stat")));
    const qint64 left = std::max<qint64>(0, *limit - used);
    room = room ? std::min(*room, left) : left;
  }
  return room;
}

qint64 memoryBudget(const QString& root) {
  std::optional<qint64> available;
  QFile file(root + QStringLiteral("/proc/meminfo"));
  if (file.open(QIODevice::ReadOnly)) available = memAvailableFrom(file.readAll());
  if (const std::optional<qint64> room = cgroupMemoryRoom(root))
    available = available ? std::min(*available, *room) : *room;
  // Dividing before multiplying cannot overflow; it rounds down, so 10 bytes give 6. The largest
  // number stands for no limit.
  return available ? *available / 4 * 3 : std::numeric_limits<qint64>::max();
}

// The sum inUse + cost is never formed, as it could overflow. With a budget of 10 and 6 in use, a
// cost of 4 is admitted (6 <= 10 - 4) and 5 is not.
bool admits(qint64 inUse, int running, qint64 cost, qint64 budget) {
  return running == 0 || (cost <= budget && inUse <= budget - cost);
}

qint64 fileCost(QIODevice& device) {
  if (!device.seek(0)) return kUnknownCost;
  const PictureNeed need = probePicture(device);
  return need.known ? pictureCost(need.width, need.height, need.decoderBytes) : kUnknownCost;
}

qint64 streamCost(qint64 width, qint64 decoderBytes) {
  // The bounds hold the product below to 2^40 at most, and a width of 0 or less counts as 1.
  const qint64 side = qBound<qint64>(1, width, qint64(1) << 32);
  return kStreamFixedBytes + side * 4 * kStreamRowsHeld + qBound<qint64>(0, decoderBytes, qint64(1) << 40);
}

qint64 rowWriterCost(const SaveSettings& settings, qint64 width, qint64 height, bool grey) {
  if (settings.SaveFormat != SaveFormats::Jpeg) return 0;
  // A side past JPEG's own is refused before libjpeg takes anything.
  const qint64 most = codec::kMaxJpegSide;
  return width > most || height > most
             ? 0
             : codec::jpegCoefficientBytes(qMax<qint64>(1, width), qMax<qint64>(1, height), grey);
}

qint64 streamFileCost(QIODevice& device, const SaveSettings& settings, bool grey) {
  if (!device.seek(0)) return kUnknownCost;
  const codec::PictureFormat format = sniffPictureDevice(device);
  // Formats without a band reader are charged for the whole picture, as are the two exceptions
  // below.
  if (!readsInRows(format)) return fileCost(device);
  // An interlaced PNG's rows come only once its whole picture is decoded.
  if (const QByteArray head = device.peek(29);
      format == codec::PictureFormat::Png && head.size() == 29 && head[28] != 0)
    return fileCost(device);
  // So is a BMP of a kind Qt's reader decodes (run-length coded, an OS/2 header...).
  if (format == codec::PictureFormat::Bmp && !codec::isBmpReadInBands(device)) return fileCost(device);
  const PictureNeed need = probePicture(device);
  return need.claimed ? streamCost(need.width, need.decoderBytes) +
                            rowWriterCost(settings, need.width, need.height, grey)
                      : kUnknownCost;
}

qint64 fileCost(const QString& path) {
  QFile file;
  // Only a regular file is opened, never in a way that could wait: a FIFO must not hang the probe.
  if (!codec::openRegularFile(path, file).ok()) return kUnknownCost;
  return fileCost(file);
}

}  // namespace pelorin::cli
