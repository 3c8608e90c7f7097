// SPDX-License-Identifier: MIT
#pragma once
// A load or a save that runs on the pool while the window keeps turning. The worker fills in the
// result and then sets `finished`; the window looks at the job on a timer, so that nothing from the
// worker ever reaches a window that has gone meanwhile.
#include <QString>
#include <atomic>

#include "codec/Status.h"
#include "load/ReadPicture.h"

namespace pelorin {

struct WindowJob {
  std::atomic<bool> stop{false};      // set by the window: the job ends at its next read or write
  std::atomic<qint64> done{0};        // bytes read or written so far
  std::atomic<qint64> total{0};       // bytes in all, 0 while not known
  std::atomic<bool> finished{false};  // the result below is complete
};

struct LoadJob : WindowJob {
  PictureRead read;
};

struct SaveJob : WindowJob {
  codec::Outcome outcome;
};

// The one picture reader on path, with job.total the file's size and job.done the bytes taken so
// far; once job.stop is set the file reads as failed. Opens as readPicture(path) opens.
PictureRead readWatched(const QString& path, WindowJob& job);

// The part done, 0..1, or a negative number while the total is not known.
double jobFraction(const WindowJob& job);

// "12.3 MB": a byte count as the status line shows it.
QString byteText(qint64 bytes);

}  // namespace pelorin
