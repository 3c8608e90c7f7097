// SPDX-License-Identifier: MIT
#pragma once
// How many files pelorin-cli lets run at once: as many as --jobs allows and the memory holds, each
// file's need taken cheaply from its picture's header.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;

namespace pelorin::cli {

// At its peak one file holds about this many buffers of its picture's size (the decoded picture,
// the decoder's or encoder's work, the encoded file).
inline constexpr qint64 kBuffersPerJob = 3;
// What a file whose size could not be read is taken to need; it will most likely fail early anyway.
inline constexpr qint64 kUnknownCost = qint64(64) << 20;

// The bytes a width x height picture needs while its file is processed.
qint64 pictureCost(qint64 width, qint64 height);

// MemAvailable from the text of /proc/meminfo, in bytes; nothing when it is not there.
std::optional<qint64> memAvailableFrom(const QByteArray& meminfo);

// Three quarters of the memory available now, or no limit where that cannot be read.
qint64 memoryBudget();

// A file may start when nothing else runs (a picture too big for the budget runs alone) or when
// its cost fits beside what runs.
bool admits(qint64 inUse, int running, qint64 cost, qint64 budget);

// The picture's size from its header alone (PNG: IHDR; others: Qt's reader, which reads headers
// only); invalid when it cannot be told.
QSize probeSize(QIODevice& device);
QSize probeSize(const QString& path);

}  // namespace pelorin::cli
