// SPDX-License-Identifier: MIT
// The cores a job was given: its CPU affinity and its cgroup's CPU quota, read from a made-up tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/JobLimits.h"
#include "core/Parallel.h"
#include "support/FakeRoot.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace pelorin {
namespace {

using test::FakeRoot;
using test::kMountV1;
using test::kMountV2;
using test::TreeFiles;

// Each case pairs a small tree of /proc and /sys files with the core count it should give.
// FakeRoot writes the tree to disk, and cgroupCpuLimit and cgroupFolders take its path as the
// root, so the machine's own cgroups play no part. jobCores then joins such a quota with an
// affinity count. The last test leaves the made-up trees: it pins a real process to one CPU and
// checks that the count reaches parallelFor.
struct QuotaCase {
  const char* name;
  TreeFiles files;
  // Empty means that no limit was found, whether the files say so ("max", or -1 in v1), cannot be
  // parsed, or are not there.
  std::optional<int> cores;
};

class CpuQuota : public testing::TestWithParam<QuotaCase> {};

TEST_P(CpuQuota, ReadFromTheProcessesOwnCgroup) {
  const FakeRoot root(GetParam().files);
  // Without this stop, a tree that could not be written would still pass the cases that expect no
  // limit, since absent files give the same answer.
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(cgroupCpuLimit(root.path()), GetParam().cores);
}

// The result is quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, 50000 / 100000
// gives 1. The tightest folder on the way up wins: the box allows 8 cores, its parent pod1 only 3,
// the one above has no limit, so 3. v1 keeps the two numbers in separate files. In
// escaped_mount_point, \040 is mountinfo's octal form of a space, so the folder to open is "cg
// root".
INSTANTIATE_TEST_SUITE_P(
    Trees, CpuQuota,
    testing::Values(
        QuotaCase{"v2_no_quota",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
                  std::nullopt},
        QuotaCase{"v2_two_cores",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
                  2},
        QuotaCase{"v2_part_of_a_core_rounds_up",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}},
                  2},
        QuotaCase{"v2_half_a_core_is_one",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}},
                  1},
        QuotaCase{"v2_a_parent_holds_less",
                  {{"proc/self/cgroup", "0::/kubepods/pod1/box\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/kubepods/pod1/box/cpu.max", "800000 100000\n"},
                   {"sys/fs/cgroup/kubepods/pod1/cpu.max", "300000 100000\n"},
                   {"sys/fs/cgroup/kubepods/cpu.max", "max 100000\n"}},
                  3},
        QuotaCase{"v2_namespace_root",
                  {{"proc/self/cgroup", "0::/\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/cpu.max", "400000 100000\n"}},
                  4},
        QuotaCase{"v1_quota_over_period",
                  {{"proc/self/cgroup", "5:memory:/slurm/job7\n4:cpu,cpuacct:/slurm/job7\n"},
                   {"proc/self/mountinfo", kMountV1},
                   {"sys/fs/cgroup/cpu,cpuacct/slurm/job7/cpu.cfs_quota_us", "300000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/slurm/job7/cpu.cfs_period_us", "100000\n"}},
                  3},
        QuotaCase{"v1_no_quota",
                  {{"proc/self/cgroup", "4:cpu,cpuacct:/user\n"},
                   {"proc/self/mountinfo", kMountV1},
                   {"sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_quota_us", "-1\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        // Without a cgroup namespace the container sees its own folder mounted, named by its
        // full path in /proc/self/cgroup.
        QuotaCase{
            "v1_container_mount_root",
            {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
             {"proc/self/mountinfo",
              "1200 1100 0:28 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n"},
             {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
             {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
            2},
        // v2 without the cpu controller beside v1's: the quota is v1's.
        QuotaCase{"hybrid",
                  {{"proc/self/cgroup", "4:cpu,cpuacct:/job\n0::/job\n"},
                   {"proc/self/mountinfo",
                    "30 24 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
                    "33 25 0:28 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "100000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                  1},
        QuotaCase{"escaped_mount_point",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", "30 24 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
                   {"cg root/job/cpu.max", "200000 100000\n"}},
                  2},
        QuotaCase{"unreadable_quota",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kMountV2},
                   {"sys/fs/cgroup/job/cpu.max", "lots\n"}},
                  std::nullopt},
        QuotaCase{"no_cgroup_files", {{"proc/meminfo", "MemAvailable: 1 kB\n"}}, std::nullopt}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

TEST(JobCores, TheSmallerOfAffinityAndQuota) {
  EXPECT_EQ(jobCores(8, std::nullopt), 8);
  EXPECT_EQ(jobCores(8, 2), 2);
  EXPECT_EQ(jobCores(1, 4), 1);
  // An affinity count of 0 still gives one core, so callers can divide by the result or start that
  // many threads.
  EXPECT_EQ(jobCores(0, std::nullopt), 1);
}

TEST(CgroupFolders, FromTheProcessUpToTheMountPoint) {
  // No cgroup folder is in this tree, so the list has to come from the two proc files alone.
  const FakeRoot root({{"proc/self/cgroup", "0::/a/b\n"}, {"proc/self/mountinfo", kMountV2}});
  ASSERT_TRUE(root.ok());
  const QString base = root.path() + QStringLiteral("/sys/fs/cgroup");
  // Deepest folder first, the mount point itself last. The parents belong in the list because a
  // quota set on any of them also binds the process.
  EXPECT_EQ(cgroupFolders(root.path(), "cpu"),
            (QStringList{base + QStringLiteral("/a/b"), base + QStringLiteral("/a"), base}));
}

#ifdef __linux__
// Pins the process to one CPU before the pool starts; then the pool has no worker and a loop runs
// on the caller alone. The exit code says which check failed.
int loopOnOneCpu() {
  cpu_set_t one;
  CPU_ZERO(&one);
  // The CPU the thread runs on now is one it is allowed to use, which CPU 0 need not be.
  // sched_getcpu() returns -1 on failure, and max() keeps that from becoming an index.
  CPU_SET(std::max(0, sched_getcpu()), &one);
  // Pid 0 means the calling thread, and threads started later inherit its mask. So this has to
  // come before anything that starts the pool.
  if (sched_setaffinity(0, sizeof one, &one) != 0) return 3;
  // Checked apart from the loop, so that exit code 4 points at the counting of cores and 5 at the
  // pool.
  if (affinityCores() != 1 || coreCount() != 1) return 4;
  std::atomic<int> now{0}, most{0};
  parallelFor(64, 0, [&](std::size_t) {
    const int n = ++now;
    if (n > most) most = n;
    // Keeps each call open long enough for a second thread, if there were one, to enter and raise
    // `now` to 2.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --now;
  });
  return most == 1 ? 0 : 5;
}

TEST(JobCoresDeathTest, OneCpuOfAffinityMeansNoWorker) {
  // The "threadsafe" style runs the test binary anew for the child, so no pool from an earlier
  // test exists there. The pinning ends with the child and leaves the other tests their cores.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(loopOnOneCpu()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace pelorin
