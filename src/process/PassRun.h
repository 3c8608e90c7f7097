// SPDX-License-Identifier: MIT
#pragma once
// A pass that runs in steps, so that its caller can pause between them (take events, repaint) and
// show progress. Pure: the caller decides what a pause does.

#include <QImage>
#include <chrono>
#include <functional>

#include "process/PassKernels.h"
#include "process/Passes.h"

namespace pelorin {

class PassRun {
 public:
  // dst is made ready as runPass does. Both pictures must outlive the run and stay untouched by
  // others until it is done. A src that is empty or not Format_RGB32 gives a run with no rows.
  PassRun(PassKind kind, const QImage& src, QImage& dst, PackedColor find, PackedColor write,
          int threads = 0);
  // The same with the command line's rule: colours with a tolerance.
  PassRun(PassKind kind, const QImage& src, QImage& dst, const ColorMatch& match, PackedColor write,
          int threads = 0);
  PassRun(const PassRun&) = delete;
  PassRun& operator=(const PassRun&) = delete;

  int rows() const { return rows_.height; }
  int rowsDone() const { return done_; }
  bool done() const { return done_ >= rows_.height; }

  // Runs the next `count` rows, fewer at the end.
  void runRows(int count);
  // Runs the next rows for about `budget`: as many as the speed of the step before predicts, at
  // least one, and at most eight times as many as that step had, so that a first guess taken on a
  // cold cache cannot turn into one long step.
  void runFor(std::chrono::nanoseconds budget);

 private:
  detail::PassRows rows_;
  detail::MatchKeys keys_;  // what rows_.keys points at, with a ColorMatch
  int threads_;
  int done_ = 0;
  int lastRows_ = 0;
  std::chrono::nanoseconds lastTime_{0};
};

// The whole run with pauses between its steps. pause() comes first, before any row, and again
// between every two steps; row 0 is a step of its own, after which progress(0); every later step
// does about `interval` of work and is followed by progress(the last row it did). At the end
// progress(rows()) once, also for a picture with no rows. When pause() returns false the run ends at
// once: no further row and no further call. Returns whether the run reached its end.
bool runPassWithPauses(PassRun& run, std::chrono::nanoseconds interval, const std::function<bool()>& pause,
                       const std::function<void(int row)>& progress);

}  // namespace pelorin
