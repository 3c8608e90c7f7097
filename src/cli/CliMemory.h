// SPDX-License-Identifier: MIT
#pragma once
// How many files pelorin-cli lets run at once: as many as --jobs allows and the memory holds, each
// file's need taken cheaply from its picture's header.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "codec/CodecLimits.h"
#include "save/SaveSettings.h"

class QIODevice;

namespace pelorin::cli {

// At its peak one file holds about this many buffers of its picture's size (the decoded picture,
// the decoder's or encoder's work, the encoded file).
inline constexpr qint64 kBuffersPerJob = 3;
// The bytes a width x height picture needs while its file is processed, besides what its decoder
// holds of its own. Sides of any size: a picture over the limit costs what the limit allows, since
// no reader holds more; a side of 0 or less, the limit's whole cost too.
qint64 pictureCost(qint64 width, qint64 height, qint64 decoderBytes = 0);
// What a file whose picture's size cannot be told is taken to need: the largest picture there is.
inline constexpr qint64 kUnknownCost = codec::kMaxPixels * 4 * kBuffersPerJob;

// MemAvailable from the text of /proc/meminfo, in bytes; nothing when it is not there.
std::optional<qint64> memAvailableFrom(const QByteArray& meminfo);

// The memory the process's cgroup still has room for: over its memory folders (see
// cgroupFolders), the smallest limit (v2 memory.max and memory.high, v1 memory.limit_in_bytes)
// less that folder's usage (memory.current, memory.usage_in_bytes) without the file cache the
// kernel drops first (inactive_file in memory.stat). Nothing when no limit is set.
std::optional<qint64> cgroupMemoryRoom(const QString& root);

// Three quarters of the smaller of MemAvailable (root/proc/meminfo) and the cgroup's room, or no
// limit where neither can be read. The files are read below root: empty for the machine itself.
qint64 memoryBudget(const QString& root = {});

// A file may start when nothing else runs (a picture too big for the budget runs alone) or when
// its cost fits beside what runs.
bool admits(qint64 inUse, int running, qint64 cost, qint64 budget);

// A file's cost from its headers, read by the readers that decode it; kUnknownCost when they
// cannot tell it.
qint64 fileCost(QIODevice& device);
qint64 fileCost(const QString& path);

// What a job run in bands holds at its peak beside the process's own: bands of rows read, passed
// and being compressed, a fixed part for the codecs' state, and its decoder's own buffer.
inline constexpr qint64 kStreamFixedBytes = qint64(48) << 20;
inline constexpr qint64 kStreamRowsHeld = 64;
qint64 streamCost(qint64 width, qint64 decoderBytes);
// What a band writer of these settings holds of its own for a width x height picture: a JPEG's
// coefficients of the whole picture (fewer for a grey one), nothing for the others.
qint64 rowWriterCost(const SaveSettings& settings, qint64 width, qint64 height, bool grey);
// The cost of a file whose job runs in bands into these settings (grey: the output is known to be
// grey, as a mask's is): streamCost and the writer's own where its format has a band reader that
// does not hold the picture (an interlaced PNG does), fileCost otherwise.
qint64 streamFileCost(QIODevice& device, const SaveSettings& settings = {}, bool grey = false);

}  // namespace pelorin::cli
