// SPDX-License-Identifier: MIT
// Which files pelorin-cli lets run at once, by their pictures' sizes and the memory at hand.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <vector>

#include "cli/CliMemory.h"

namespace pelorin::cli {
namespace {

constexpr qint64 kGiB = qint64(1) << 30;

struct Admission {
  qint64 inUse;
  int running;
  qint64 cost;
  qint64 budget;
  bool admitted;
};

class Admits : public testing::TestWithParam<Admission> {};

TEST_P(Admits, AsTheTableSays) {
  const Admission c = GetParam();
  EXPECT_EQ(admits(c.inUse, c.running, c.cost, c.budget), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Admits,
    testing::Values(Admission{0, 0, 1, 10, true},                 // the first file
                    Admission{0, 0, 50 * kGiB, 10 * kGiB, true},  // too big for the budget alone: runs alone
                    Admission{3 * kGiB, 1, 50 * kGiB, 10 * kGiB, false},
                    Admission{4, 2, 6, 10, true},   // fits exactly
                    Admission{5, 2, 6, 10, false},  // one byte over
                    Admission{0, 1, 0, 0, true},    // a file that needs nothing
                    Admission{9 * kGiB, 3, 2 * kGiB, std::numeric_limits<qint64>::max(), true},
                    Admission{std::numeric_limits<qint64>::max() - 1, 1, 2,
                              std::numeric_limits<qint64>::max(), false}));  // no overflow

// Files start in input order, at most `jobs` at once and while admits() says so; the longest
// running file ends first. Returns the largest memory in use at any time.
qint64 peakInUse(const std::vector<qint64>& costs, int jobs, qint64 budget, int* mostAtOnce) {
  std::vector<qint64> running;
  qint64 inUse = 0, peak = 0;
  *mostAtOnce = 0;
  std::size_t next = 0;
  while (next < costs.size() || !running.empty()) {
    while (next < costs.size() && int(running.size()) < jobs &&
           admits(inUse, int(running.size()), costs[next], budget)) {
      running.push_back(costs[next]);
      inUse += costs[next++];
    }
    peak = std::max(peak, inUse);
    *mostAtOnce = std::max(*mostAtOnce, int(running.size()));
    inUse -= running.front();
    running.erase(running.begin());
  }
  return peak;
}

TEST(Admission, FifteenLargestPicturesOnA24GiBMachine) {
  // What /proc/meminfo says on such a machine with a desktop running.
  const std::optional<qint64> available = memAvailableFrom(
      "MemTotal:       24609620 kB\nMemFree:        20000000 kB\nMemAvailable:   22020096 kB\n");
  ASSERT_EQ(available, qint64(22020096) * 1024);
  const qint64 budget = *available / 4 * 3;
  const std::vector<qint64> costs(15, pictureCost(16384, 16384));
  EXPECT_EQ(costs[0], 3 * 4 * qint64(16384) * 16384);
  int most = 0;
  const qint64 peak = peakInUse(costs, 15, budget, &most);
  EXPECT_LE(peak, budget);
  EXPECT_LT(peak, 24 * kGiB * 3 / 4);
  EXPECT_EQ(most, 5);  // 3 GiB each in a budget of 15.75 GiB
}

TEST(Admission, OneTooBigRunsAloneAndTheRestShareTheBudget) {
  const qint64 budget = 10 * kGiB;
  int most = 0;
  EXPECT_EQ(peakInUse({kGiB, 20 * kGiB, kGiB, kGiB}, 8, budget, &most), 20 * kGiB);
  EXPECT_EQ(peakInUse(std::vector<qint64>(20, kGiB), 4, budget, &most), 4 * kGiB);
  EXPECT_EQ(most, 4);  // --jobs bounds it first
}

TEST(Admission, MemAvailableIsReadOrNothing) {
  EXPECT_EQ(memAvailableFrom("MemAvailable: 1024 kB\n"), 1024 * 1024);
  EXPECT_EQ(memAvailableFrom("MemTotal: 1 kB\n"), std::nullopt);
  EXPECT_EQ(memAvailableFrom("MemAvailable: lots\n"), std::nullopt);
  EXPECT_EQ(memAvailableFrom(""), std::nullopt);
}

TEST(Admission, SizesComeFromTheHeader) {
  for (const char* format : {"png", "bmp", "jpeg"}) {
    QImage image(123, 45, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    // Only the start of the file: the headers are all the probe reads (JPEG's reach its first scan).
    QByteArray head = buffer.data().left(std::string_view(format) == "png" ? 33 : 1000);
    QBuffer cut(&head);
    cut.open(QIODevice::ReadOnly);
    EXPECT_EQ(probeSize(cut), QSize(123, 45)) << format;
  }
  QByteArray text("not a picture at all");
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_FALSE(probeSize(buffer).isValid());
  EXPECT_EQ(pictureCost(0, 0), kUnknownCost);
}

}  // namespace
}  // namespace pelorin::cli
