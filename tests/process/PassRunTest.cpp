// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "process/PassRun.h"
#include "support/PassFixtures.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::modelPass;
using test::scatteredPicture;

constexpr QRgb kRed = 0xFFFF0000u;
// Masks write only black or white, so a pixel that still holds this colour after a mask pass was
// never written.
constexpr QRgb kSentinel = 0xFF123456u;

QImage sentinelPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kSentinel);
  return image;
}

struct Recorder {
  int pauses = 0;
  // Pauses are counted from 1, so the default -1 is never reached and the run goes to its end.
  int stopAt = -1;  // the pause that answers false, counted from 1
  std::vector<int> progress;
  std::vector<int> doneAtPause;
};

// The pause callback counts first and then compares, so stopAt 1 refuses the very first pause. The
// refused pause is recorded in doneAtPause too. The zero interval makes each step a single row,
// which lets tests predict exact counts.
bool runRecorded(PassRun& run, Recorder& r, std::chrono::nanoseconds interval = 0ns) {
  return runPassWithPauses(
      run, interval,
      [&] {
        ++r.pauses;
        r.doneAtPause.push_back(run.rowsDone());
        return r.pauses != r.stopAt;
      },
      [&](int row) { r.progress.push_back(row); });
}

TEST(PassWithPauses, PausesBetweenStepsAndReportsZeroFirstAndEveryRowLast) {
  const QImage src = scatteredPicture(13, 9, kRed, 0.3);
  QImage dst;
  PassRun run(PassKind::Change, src, dst, packRgb(255, 0, 0), packRgb(0, 255, 0), 2);
  Recorder r;
  EXPECT_TRUE(runRecorded(run, r));
  EXPECT_EQ(dst, modelPass(PassKind::Change, src, packRgb(255, 0, 0), packRgb(0, 255, 0)));
  // With no time to spend, every step is one row: a pause before each row.
  EXPECT_EQ(r.pauses, 9);
  EXPECT_EQ(r.doneAtPause.front(), 0) << "the first pause comes before any row";
  // Ten reports for nine rows: the zero, then one for each row finished.
  EXPECT_EQ(r.progress, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PassWithPauses, ProgressNeverGoesBackAndEndsFullWithLongSteps) {
  const QImage src = scatteredPicture(300, 200, kRed, 0.3);
  QImage dst;
  PassRun run(PassKind::Mask, src, dst, packRgb(255, 0, 0), 0);
  Recorder r;
  EXPECT_TRUE(runRecorded(run, r, 1h));
  EXPECT_EQ(dst, modelPass(PassKind::Mask, src, packRgb(255, 0, 0), 0));
  ASSERT_GE(r.progress.size(), 2u);
  EXPECT_EQ(r.progress.front(), 0);
  EXPECT_EQ(r.progress.back(), 200);
  for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i], r.progress[i - 1]);
  // Steps grow at most eightfold: 1, then at most 8, 64, ... rows.
  for (std::size_t i = 1; i + 1 < r.doneAtPause.size(); ++i)
    EXPECT_LE(r.doneAtPause[i + 1] - r.doneAtPause[i],
              8 * std::max(1, r.doneAtPause[i] - r.doneAtPause[i - 1]));
}

TEST(PassWithPauses, StopAtAPauseEndsAtOnce) {
  const QSize size(7, 10);
  const QImage src = scatteredPicture(size.width(), size.height(), kRed, 0.5);
  const QImage full = modelPass(PassKind::Mask, src, packRgb(255, 0, 0), 0);
  for (int stopAt : {1, 2, 4}) {
    QImage dst = sentinelPicture(size);
    PassRun run(PassKind::Mask, src, dst, packRgb(255, 0, 0), 0);
    Recorder r;
    r.stopAt = stopAt;
    EXPECT_FALSE(runRecorded(run, r));
    EXPECT_EQ(r.pauses, stopAt);
    const int rowsDone = stopAt - 1;  // one row a step
    EXPECT_EQ(run.rowsDone(), rowsDone);
    // A row count is reported only once the next pause has said to go on. Stopping at pause 4
    // leaves three rows done and the reports 0, 1, 2; stopping at pause 1 leaves none, not even
    // the zero.
    EXPECT_EQ(int(r.progress.size()), rowsDone) << "no progress after the stop";
    // The sentinel rows survive only if the run writes straight into a target that already fits,
    // without clearing or replacing it.
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        EXPECT_EQ(dst.pixel(x, y), y < rowsDone ? full.pixel(x, y) : kSentinel) << x << "," << y;
  }
}

TEST(PassWithPauses, PictureWithNoRowsReportsFullOnce) {
  QImage dst;
  PassRun run(PassKind::Mask, QImage(), dst, 0, 0);
  Recorder r;
  EXPECT_TRUE(runRecorded(run, r));
  EXPECT_EQ(run.rows(), 0);
  // The one pause comes even with nothing to do. Zero is both the start and the full count here,
  // so it is reported once.
  EXPECT_EQ(r.pauses, 1);
  EXPECT_EQ(r.progress, std::vector<int>{0});
}

TEST(PassRunSteps, RunRowsStopsAtTheEnd) {
  const QImage src = scatteredPicture(5, 6, kRed, 0.3);
  QImage dst = src.copy();
  PassRun run(PassKind::Mask, dst, dst, packRgb(255, 0, 0), 0);
  run.runRows(4);
  EXPECT_EQ(run.rowsDone(), 4);
  EXPECT_FALSE(run.done());
  // Only two of the six rows are left, so a request for 100 must be cut to 2.
  run.runRows(100);
  EXPECT_EQ(run.rowsDone(), 6);
  EXPECT_TRUE(run.done());
  EXPECT_EQ(dst, modelPass(PassKind::Mask, src, packRgb(255, 0, 0), 0)) << "in place";
}

TEST(PassRunSteps, SourceThatIsNotRgb32HasNoRows) {
  const QImage src = scatteredPicture(5, 6, kRed, 0.3).convertToFormat(QImage::Format_ARGB32);
  QImage dst;
  PassRun run(PassKind::Mask, src, dst, packRgb(255, 0, 0), 0);
  // Another format counts as nothing to do, so callers see a finished run and not an error.
  EXPECT_EQ(run.rows(), 0);
  EXPECT_TRUE(run.done());
}

}  // namespace
}  // namespace pelorin
