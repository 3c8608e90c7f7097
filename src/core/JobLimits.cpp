// SPDX-License-Identifier: MIT
#include "core/JobLimits.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace pelorin {

namespace {

QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  // These files are small; the cap only keeps a wrong path from reading something huge.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(1 << 20);
}

// mountinfo writes space, tab, newline and backslash in a path as \ooo.
QByteArray unescapeMountPath(const QByteArray& field) {
  QByteArray path;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && value < 256) {
        path += char(value);
        i += 3;
        continue;
      }
    }
    path += field[i];
  }
  return path;
}

struct Mount {
  QByteArray root;   // the folder of the hierarchy that is mounted there
  QByteArray point;  // where it is mounted
  bool v2 = false;
  QList<QByteArray> controllers;  // v1: the controllers of that hierarchy
};

QList<Mount> cgroupMounts(const QString& root) {
  QList<Mount> mounts;
  for (const QByteArray& line : readSmallFile(root + QStringLiteral("/proc/self/mountinfo")).split('\n')) {
    const qsizetype dash = line.indexOf(" - ");
    if (dash < 0) continue;
    const QList<QByteArray> fields = line.left(dash).split(' ');
    const QList<QByteArray> tail = line.mid(dash + 3).split(' ');
    if (fields.size() < 5 || tail.size() < 3) continue;
    Mount mount;
    mount.root = unescapeMountPath(fields[3]);
    mount.point = unescapeMountPath(fields[4]);
    if (tail[0] == "cgroup2") {
      mount.v2 = true;
    } else if (tail[0] == "cgroup") {
      mount.controllers = tail[2].split(',');
    } else {
      continue;
    }
    mounts << mount;
  }
  return mounts;
}

}  // namespace

std::optional<QByteArray> readLimitFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = file.readLine(4096).trimmed();
  if (line.isEmpty()) return std::nullopt;
  return line;
}

QStringList cgroupFolders(const QString& root, const QByteArray& controller) {
  const QList<Mount> mounts = cgroupMounts(root);
  QStringList folders;
  for (const QByteArray& line : readSmallFile(root + QStringLiteral("/proc/self/cgroup")).split('\n')) {
    // hierarchy:controllers:path, the controllers empty for v2
    const qsizetype first = line.indexOf(':');
    const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
    if (second < 0) continue;
    const QList<QByteArray> controllers = line.mid(first + 1, second - first - 1).split(',');
    const bool v2 = line.left(first) == "0" && controllers.size() == 1 && controllers[0].isEmpty();
    if (!v2 && !controllers.contains(controller)) continue;
    const QByteArray path = line.mid(second + 1);
    for (const Mount& mount : mounts) {
      if (mount.v2 != v2 || (!v2 && !mount.controllers.contains(controller))) continue;
      // Inside a container the mount's root is often the process's own cgroup, shown as "/" or as
      // the same path; a path outside the mounted part cannot be reached and counts as the mount.
      QByteArray inside;
      if (mount.root == "/")
        inside = path;
      else if (path == mount.root || path.startsWith(mount.root + '/'))
        inside = path.mid(mount.root.size());
      QByteArray folder = mount.point + inside;
      while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
      // From the process's folder up to the mount point: a parent's limit holds for its children.
      for (;;) {
        folders << root + QString::fromLocal8Bit(folder);
        if (folder.size() <= mount.point.size()) break;
        folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 1));
        if (folder.size() < mount.point.size()) break;
      }
      break;
    }
  }
  return folders;
}

std::optional<int> cgroupCpuLimit(const QString& root) {
  std::optional<int> cores;
  const auto take = [&cores](qint64 quota, qint64 period) {
    if (quota <= 0 || period <= 0) return;
    const int n = int(std::min<qint64>((quota + period - 1) / period, 1 << 20));
    cores = std::max(1, cores ? std::min(*cores, n) : n);
  };
  for (const QString& folder : cgroupFolders(root, "cpu")) {
    if (const std::optional<QByteArray> max = readLimitFile(folder + QStringLiteral("/cpu.max"))) {
      // "max 100000" or "200000 100000"
      const QList<QByteArray> words = max->simplified().split(' ');
      bool quotaOk = false, periodOk = false;
      const qint64 quota = words.value(0).toLongLong(&quotaOk);
      const qint64 period = words.size() > 1 ? words[1].toLongLong(&periodOk) : 100000;
      if (quotaOk && (periodOk || words.size() == 1)) take(quota, period);
      continue;
    }
    const std::optional<QByteArray> quota = readLimitFile(folder + QStringLiteral("/cpu.cfs_quota_us"));
    const std::optional<QByteArray> period = readLimitFile(folder + QStringLiteral("/cpu.cfs_period_us"));
    if (quota && period) {
      bool quotaOk = false, periodOk = false;
      const qint64 q = quota->toLongLong(&quotaOk), p = period->toLongLong(&periodOk);
      if (quotaOk && periodOk) take(q, p);  // -1: no quota
    }
  }
  return cores;
}

int affinityCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // More CPUs than a cpu_set_t holds: ask with a set of the kernel's size.
  for (int cpus = 2048; cpus <= 1 << 16; cpus *= 2) {
    cpu_set_t* big = CPU_ALLOC(cpus);
    if (!big) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, big);
    const bool ok = sched_getaffinity(0, bytes, big) == 0;
    const int count = ok ? CPU_COUNT_S(bytes, big) : 0;
    CPU_FREE(big);
    if (ok) return std::max(1, count);
  }
#endif
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

int jobCores(int affinity, std::optional<int> quota) {
  return std::max(1, quota ? std::min(affinity, *quota) : affinity);
}

}  // namespace pelorin
