// SPDX-License-Identifier: MIT
// The memory budget: MemAvailable and the room the cgroup leaves, read from a made-up tree.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "cli/CliMemory.h"
#include "support/FakeRoot.h"

namespace pelorin::cli {
namespace {

using test::FakeRoot;
using test::kMountV1;
using test::kMountV2;
using test::TreeFiles;

// Checks cgroupMemoryRoom() and memoryBudget() against made-up trees of proc and sys files, one
// table row per tree. A row carries the files to write and the two results to expect, in bytes;
// the parameterised test builds the tree, hands its path to both functions and compares. The
// expected budget is three quarters of the smaller of MemAvailable and the cgroup's room. A side
// that cannot be read drops out of that minimum, and with neither side the budget is the largest
// qint64, which means no bound.
constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kGiB = qint64(1) << 30;

// The newline makes the text a whole line, as the kernel writes it. It also lets a row finish a
// memory.stat line, as in "inactive_file " + bytes(512 * kMiB).
std::string bytes(qint64 n) { return std::to_string(n) + "\n"; }

struct BudgetCase {
  const char* name;
  // Paths are relative to the fake root and have no leading slash. A file that a row leaves out is
  // part of the case: several v2 rows have no memory.high, and the room must still be found from
  // memory.max alone.
  TreeFiles files;
  // Empty means that no limit was found, while 0 means that a limit is used up. The two lead to
  // opposite budgets: with 16 GiB available, empty gives 12 GiB and 0 gives 0.
  std::optional<qint64> room;  // what the cgroup leaves
  qint64 budget;
};

class MemoryBudget : public testing::TestWithParam<BudgetCase> {};

// The room is compared apart from the budget because the budget can hide it: in
// meminfo_smaller_than_the_cgroup the room is 7 GiB, yet 1 GiB of MemAvailable decides and the
// budget is 768 MiB.
TEST_P(MemoryBudget, TheSmallestRoomTakesThreeQuarters) {
  const FakeRoot root(GetParam().files);
  // An ASSERT, since neither comparison below means anything without the tree.
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(cgroupMemoryRoom(root.path()), GetParam().room);
  EXPECT_EQ(memoryBudget(root.path()), GetParam().budget);
}

// MemTotal is twice MemAvailable, so code that took the wrong line would give 24 GiB instead of
// the 12 GiB expected.
const std::string kMeminfo16G = "MemTotal: 33554432 kB\nMemAvailable: 16777216 kB\n";  // 16 GiB free

// In v2_a_parent_holds_less the box has no limit of its own, but pod1 leaves 3 GiB - 2.5 GiB = 512
// MiB, so the budget is 384 MiB. In v1_limit_less_usage the cache comes from total_inactive_file,
// not from the inactive_file line before it: 4 GiB - (2 GiB - 1 GiB) = 3 GiB. One byte over the
// limit gives 0, not -1. The huge number in v1_no_limit has to count as no limit at all.
INSTANTIATE_TEST_SUITE_P(
    Trees, MemoryBudget,
    testing::Values(
        BudgetCase{"meminfo_only", {{"proc/meminfo", kMeminfo16G}}, std::nullopt, 12 * kGiB},
        BudgetCase{"v2_max_less_current",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", bytes(2 * kGiB)},
                    {"sys/fs/cgroup/job/memory.high", "max\n"},
                    {"sys/fs/cgroup/job/memory.current", bytes(kGiB)}},
                   kGiB,
                   kGiB / 4 * 3},
        // The file cache the kernel drops first is room too.
        BudgetCase{"v2_inactive_file_cache_is_room",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", bytes(2 * kGiB)},
                    {"sys/fs/cgroup/job/memory.current", bytes(kGiB)},
                    {"sys/fs/cgroup/job/memory.stat", "anon 100\ninactive_file " + bytes(512 * kMiB)}},
                   kGiB + 512 * kMiB,
                   (kGiB + 512 * kMiB) / 4 * 3},
        BudgetCase{"v2_high_below_max",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", "max\n"},
                    {"sys/fs/cgroup/job/memory.high", bytes(1536 * kMiB)},
                    {"sys/fs/cgroup/job/memory.current", bytes(kGiB)}},
                   512 * kMiB,
                   384 * kMiB},
        BudgetCase{"v2_a_parent_holds_less",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "0::/kubepods/pod1/box\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/kubepods/pod1/box/memory.max", "max\n"},
                    {"sys/fs/cgroup/kubepods/pod1/box/memory.current", bytes(kGiB)},
                    {"sys/fs/cgroup/kubepods/pod1/memory.max", bytes(3 * kGiB)},
                    {"sys/fs/cgroup/kubepods/pod1/memory.current", bytes(2 * kGiB + 512 * kMiB)}},
                   512 * kMiB,
                   384 * kMiB},
        BudgetCase{"v2_over_its_limit_has_no_room",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", bytes(kGiB)},
                    {"sys/fs/cgroup/job/memory.current", bytes(kGiB + 1)}},
                   0,
                   0},
        BudgetCase{"v1_limit_less_usage",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "5:memory:/slurm/job7\n4:cpu,cpuacct:/slurm/job7\n"},
                    {"proc/self/mountinfo", kMountV1},
                    {"sys/fs/cgroup/memory/slurm/job7/memory.limit_in_bytes", bytes(4 * kGiB)},
                    {"sys/fs/cgroup/memory/slurm/job7/memory.usage_in_bytes", bytes(2 * kGiB)},
                    {"sys/fs/cgroup/memory/slurm/job7/memory.stat",
                     "inactive_file 1\ntotal_inactive_file " + bytes(kGiB)}},
                   3 * kGiB,
                   3 * kGiB / 4 * 3},
        BudgetCase{"v1_no_limit",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/cgroup", "5:memory:/user\n"},
                    {"proc/self/mountinfo", kMountV1},
                    {"sys/fs/cgroup/memory/user/memory.limit_in_bytes", "9223372036854771712\n"},
                    {"sys/fs/cgroup/memory/user/memory.usage_in_bytes", bytes(kGiB)}},
                   std::nullopt,
                   12 * kGiB},
        BudgetCase{"meminfo_smaller_than_the_cgroup",
                   {{"proc/meminfo", "MemAvailable: 1048576 kB\n"},
                    {"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", bytes(8 * kGiB)},
                    {"sys/fs/cgroup/job/memory.current", bytes(kGiB)}},
                   7 * kGiB,
                   kGiB / 4 * 3},
        BudgetCase{"cgroup_without_meminfo",
                   {{"proc/self/cgroup", "0::/job\n"},
                    {"proc/self/mountinfo", kMountV2},
                    {"sys/fs/cgroup/job/memory.max", bytes(4 * kGiB)},
                    {"sys/fs/cgroup/job/memory.current", "0\n"}},
                   4 * kGiB,
                   3 * kGiB},
        BudgetCase{
            "nothing_readable", {{"etc/hostname", "x\n"}}, std::nullopt, std::numeric_limits<qint64>::max()}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin::cli
