// SPDX-License-Identifier: MIT
// Every input under tests/fuzz-regressions is read through readPicture, with the outcome its name
// names, and keeps the reader's contract.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "codec/CodecLimits.h"
#include "fixtures/TestPictures.h"
#include "load/ReadPicture.h"
#include "support/OutcomeText.h"

using namespace pelorin;
using codec::Status;

namespace {

// The outcome written into a name, as in "cut.incomplete.gif"; false when the name has none.
bool namedStatus(const QString& fileName, Status* status) {
  const QStringList parts = fileName.split(u'.');
  // A name needs at least three parts: "cut.gif" has two, so it names no outcome and *status stays
  // unset.
  if (parts.size() < 3) return false;
  static const std::pair<const char*, Status> names[] = {{"ok", Status::Ok},
                                                         {"incomplete", Status::Incomplete},
                                                         {"truncated", Status::Truncated},
                                                         {"corrupt", Status::Corrupt},
                                                         {"toolarge", Status::TooLarge},
                                                         {"notpicture", Status::NotPicture},
                                                         {"unsupported", Status::Unsupported},
                                                         {"nomemory", Status::NoMemory},
                                                         {"nopicturedata", Status::NoPictureData}};
  // The part before the last one counts, so "a.b.truncated.bmp" gives Truncated however many dots
  // come first. The match is exact in case, and a word outside the table gives false.
  for (const auto& [name, value] : names)
    if (parts.at(parts.size() - 2) == QLatin1String(name)) {
      *status = value;
      return true;
    }
  return false;
}

TEST(FuzzRegressions, EveryKeptInputReadsAsItShould) {
  const QString root = QStringLiteral(PELORIN_TEST_SOURCE_DIR "/../fuzz-regressions");
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  int count = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    // Notes are skipped before the count, so a folder holding only .md files still fails the check
    // at the end.
    if (path.endsWith(QStringLiteral(".md"))) continue;
    ++count;
    SCOPED_TRACE(QDir(root).relativeFilePath(path).toStdString());
    const PictureRead read = readPicture(path);
    // The fuzzers read from memory, which Qt's readers treat apart from files.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer buffer;
    buffer.setData(file.readAll());
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Both reads must keep the contract: a picture exactly when ok(), opaque RGB32, and within
    // kMaxPixels. An input with no outcome in its name is still held to this.
    for (const PictureRead& each : {read, readPicture(buffer)}) {
      EXPECT_EQ(each.outcome.ok(), !each.picture.isNull());
      if (each.outcome.ok()) {
        EXPECT_EQ(each.picture.format(), QImage::Format_RGB32);
        // Widened before multiplying, since a product such as 65536 * 65536 does not fit in int.
        EXPECT_LE(qint64(each.picture.width()) * each.picture.height(), codec::kMaxPixels);
        EXPECT_TRUE(test::allOpaque(each.picture)) << "every pixel carries the top byte 0xFF";
      }
    }
    Status expected;
    // Only the read from the path is compared with the named outcome; the buffer's status may
    // differ without failing.
    if (namedStatus(QFileInfo(path).fileName(), &expected)) {
      EXPECT_EQ(read.outcome.status, expected) << test::describe(read.outcome.detail);
    }
  }
  // An absent or empty folder gives the iterator nothing, and the loop alone would then pass.
  EXPECT_GT(count, 0) << "the kept inputs are missing";
}

}  // namespace
