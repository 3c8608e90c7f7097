// SPDX-License-Identifier: MIT
#include "process/PassRun.h"

#include <algorithm>

namespace pelorin {

// Steps a pass over a picture's rows: construction readies the target and row data, runRows
// advances done_ and times the step, and runFor turns that timing into the next row count.
// runPassWithPauses drives both between its callbacks. A failed setup leaves zero rows, so done()
// holds at once.
PassRun::PassRun(PassKind kind, const QImage& src, QImage& dst, PackedColor find, PackedColor write,
                 int threads)
    : threads_(passThreads(threads)) {
  rows_.kind = kind;
  rows_.key = detail::keyFor(find);
  rows_.write = rgb32FromPacked(write);
  if (!detail::fitTarget(src, dst) || !detail::takeRows(rows_, src, dst)) {
    rows_.height = 0;
    rows_.width = 0;
  }
}

PassRun::PassRun(PassKind kind, const QImage& src, QImage& dst, const ColorMatch& match, PackedColor write,
                 int threads)
    : keys_(detail::matchKeysFor(match)), threads_(passThreads(threads)) {
  rows_.kind = kind;
  // Points into this object, so a copied run would still refer to the first one's keys.
  rows_.keys = &keys_;
  rows_.write = rgb32FromPacked(write);
  if (!detail::fitTarget(src, dst) || !detail::takeRows(rows_, src, dst)) {
    rows_.height = 0;
    rows_.width = 0;
  }
}

void PassRun::runRows(int count) {
  const int end = done_ + std::clamp(count, 0, rows_.height - done_);
  // An empty step keeps the last real timing for runFor.
  if (end == done_) return;
  const auto start = std::chrono::steady_clock::now();
  detail::passRowsSplit(rows_, done_, end, threads_);
  lastTime_ = std::chrono::steady_clock::now() - start;
  lastRows_ = end - done_;
  done_ = end;
}

void PassRun::runFor(std::chrono::nanoseconds budget) {
  if (lastRows_ == 0) {
    runRows(1);
    return;
  }
  // The 1 ns floor keeps perRow above zero when the clock has not advanced.
  const double perRow = double(std::max<std::chrono::nanoseconds::rep>(lastTime_.count(), 1)) / lastRows_;
  const double wanted = double(budget.count()) / perRow;
  const double most = 8.0 * lastRows_;
  // After 10 rows in 1 ms, a 16 ms budget wants 160 rows but gets 80.
  runRows(int(std::clamp(wanted, 1.0, most)));
}

bool runPassWithPauses(PassRun& run, std::chrono::nanoseconds interval, const std::function<bool()>& pause,
                       const std::function<void(int row)>& progress) {
  if (!pause()) return false;
  if (!run.done()) {
    run.runRows(1);
    progress(0);
  }
  while (!run.done()) {
    if (!pause()) return false;
    run.runFor(interval);
    progress(run.rowsDone() - 1);
  }
  progress(run.rows());
  return true;
}

}  // namespace pelorin
