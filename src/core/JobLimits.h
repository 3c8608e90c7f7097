// SPDX-License-Identifier: MIT
#pragma once
// What the job was given rather than what the machine has: the cores of the CPU affinity and of
// the cgroup's CPU quota. Containers, Slurm and Kubernetes limit a job so. Every file is read below
// a root folder, empty for the machine itself, so that tests read a made-up tree instead.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace pelorin {

// The cgroup folders that limit this process for one controller ("cpu", "memory"), innermost
// first, each ancestor up to the hierarchy's mount point after it: a limit on any of them holds.
// cgroup v2 and v1 folders both, as root/proc/self/cgroup and root/proc/self/mountinfo name them.
// Empty where neither can be read.
QStringList cgroupFolders(const QString& root, const QByteArray& controller);

// The first line of the file at path, trimmed; nothing when it cannot be read.
std::optional<QByteArray> readLimitFile(const QString& path);

// The cores the cgroup's CPU quota allows (v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us,
// rounded up, the smallest over the folders); nothing when no quota is set.
std::optional<int> cgroupCpuLimit(const QString& root);

// The CPUs this process may run on, at least 1.
int affinityCores();

// The smaller of the two, at least 1.
int jobCores(int affinity, std::optional<int> quota);

}  // namespace pelorin
