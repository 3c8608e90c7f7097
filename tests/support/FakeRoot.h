// SPDX-License-Identifier: MIT
#pragma once
// A made-up system tree in a temporary folder (proc/self/cgroup, proc/self/mountinfo, cgroup and
// meminfo files), so that what the job was given is read from it instead of the machine's own.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "support/Files.h"

namespace pelorin::test {

// Files by their path below the root ("proc/meminfo"), and their text.
using TreeFiles = std::map<std::string, std::string>;

class FakeRoot {
 public:
  explicit FakeRoot(const TreeFiles& files) {
    for (const auto& [relative, text] : files) {
      const QString path = dir_.filePath(QString::fromStdString(relative));
      ok_ = ok_ && QDir().mkpath(QFileInfo(path).absolutePath()) &&
            writeBytes(path, QByteArray::fromStdString(text));
    }
  }
  bool ok() const { return ok_ && dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  bool ok_ = true;
};

// mountinfo lines: the cgroup v2 hierarchy, and v1's cpu and memory hierarchies, at the usual places.
inline constexpr char kMountV2[] =
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
inline constexpr char kMountV1[] =
    "33 25 0:28 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "34 25 0:29 / /sys/fs/cgroup/memory rw,nosuid shared:10 - cgroup cgroup rw,memory\n";

}  // namespace pelorin::test
