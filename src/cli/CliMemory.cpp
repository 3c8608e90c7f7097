// SPDX-License-Identifier: MIT
#include "cli/CliMemory.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <limits>

#include "load/PngProbe.h"

namespace pelorin::cli {

qint64 pictureCost(qint64 width, qint64 height) {
  // An invalid QSize has -1 for both sides and lands here. A 1000 x 1000 picture costs 12,000,000
  // bytes.
  if (width <= 0 || height <= 0) return kUnknownCost;
  return width * height * 4 * kBuffersPerJob;
}

std::optional<qint64> memAvailableFrom(const QByteArray& meminfo) {
  for (const QByteArray& line : meminfo.split('\n')) {
    if (!line.startsWith("MemAvailable:")) continue;
    // 13 is the length of the label with its colon. Once the padding is collapsed, "2048 kB"
    // splits into number and unit and gives 2,097,152 bytes.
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

qint64 memoryBudget() {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (file.open(QIODevice::ReadOnly)) {
    // Dividing first keeps the product from overflowing.
    if (const std::optional<qint64> available = memAvailableFrom(file.readAll())) return *available / 4 * 3;
  }
  return std::numeric_limits<qint64>::max();
}

bool admits(qint64 inUse, int running, qint64 cost, qint64 budget) {
  // Subtracting from the budget instead of adding to inUse cannot overflow when the budget is the
  // largest qint64. With a budget of 100 and 60 in use, a cost of 40 is admitted and 41 is not.
  return running == 0 || (cost <= budget && inUse <= budget - cost);
}

// The device is left at its start for the next reader. One that cannot seek gives an invalid size.
QSize probeSize(QIODevice& device) {
  if (!device.seek(0)) return {};
  const PngProbe png = probePng(device);
  if (png.isPng) {
    device.seek(0);
    // QSize holds ints, so a larger claimed side counts as unknown.
    return png.width > 0 && png.height > 0 && png.width <= 0x7FFFFFFF && png.height <= 0x7FFFFFFF
               ? QSize(int(png.width), int(png.height))
               : QSize();
  }
  device.seek(0);
  QImageReader reader(&device);
  const QSize size = reader.size();
  device.seek(0);
  return size;
}

QSize probeSize(const QString& path) {
  QFile file(path);
  // Only a regular file is opened: a FIFO named as an input must not hang the probe.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  return probeSize(file);
}

}  // namespace pelorin::cli
