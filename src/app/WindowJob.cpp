// SPDX-License-Identifier: MIT
#include "app/WindowJob.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>

#include "codec/FileAccess.h"

namespace pelorin {

namespace {

// A read-only view of an open file that counts how far it has been read and fails once stopped.
class WatchedFile : public QIODevice {
 public:
  // Both references must outlive this object, and the file must already be open, because only the
  // view itself is opened here.
  WatchedFile(QFile& file, WindowJob& job) : file_(file), job_(job) { open(QIODevice::ReadOnly); }

  bool isSequential() const override { return false; }
  qint64 size() const override { return file_.size(); }
  // readData takes its bytes from the file's own position, so a seek has to move the base class
  // and the file together.
  bool seek(qint64 position) override { return QIODevice::seek(position) && file_.seek(position); }

 protected:
  qint64 readData(char* data, qint64 most) override {
    // A stop shows up as a read error, which ends the decoding. Bytes the base class has already
    // buffered are still handed out first.
    if (job_.stop.load(std::memory_order_relaxed)) return -1;
    const qint64 read = file_.read(data, most);
    job_.done.store(file_.pos(), std::memory_order_relaxed);
    return read;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile& file_;
  WindowJob& job_;
};

}  // namespace

PictureRead readWatched(const QString& path, WindowJob& job) {
  QFile file;
  PictureRead refused;
  if (const codec::Outcome opened = codec::openRegularFile(path, file); !opened.ok()) {
    refused.outcome = opened;
    return refused;
  }
  // An empty file gets its own status here, before any decoder sees it.
  if (file.size() == 0) {
    refused.outcome = codec::Outcome(codec::Status::EmptyFile);
    return refused;
  }
  job.total.store(file.size(), std::memory_order_relaxed);
  WatchedFile watched(file, job);
  return readPicture(watched);
}

double jobFraction(const WindowJob& job) {
  const qint64 total = job.total.load(std::memory_order_relaxed);
  if (total <= 0) return -1.0;
  // The clamp keeps the fraction at 1 if the file grows after its size was taken.
  return std::clamp(double(job.done.load(std::memory_order_relaxed)) / double(total), 0.0, 1.0);
}

// Units are decimal: 640,000 bytes give "640 KB" and 12,345,678 give "12.3 MB".
QString byteText(qint64 bytes) {
  if (bytes < 1000 * 1000)
    return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1000.0, 'f', 0));
  return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1e6, 'f', 1));
}

}  // namespace pelorin
