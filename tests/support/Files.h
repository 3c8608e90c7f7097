// SPDX-License-Identifier: MIT
#pragma once
// Whole files in and out, for tests that check what lands on the disk.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace pelorin::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes as the whole file; false when that failed.
inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace pelorin::test
