// SPDX-License-Identifier: MIT
// Every input the fuzzers kept, tests/fuzz-regressions/<format>/*: the reader returns a status
// for each, and for PNG both of its ways give the same outcome and picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "codec/PngReader.h"
#include "support/PngBytes.h"

namespace pelorin::codec {
namespace {

// Replays stored fuzz inputs from a directory fixed at build time and checks how the PNG reader
// treats each of them. regressionFiles lists one format's folder in name order, and readBytes runs
// a given reader function over bytes held in memory. The second test takes readPng's result as the
// yardstick, then holds both the libpng way and the read by file path to it. Other formats are
// only checked here for having inputs at all.
const QString kRegressions = QStringLiteral(PELORIN_FUZZ_REGRESSIONS_DIR);

QStringList regressionFiles(const QString& format) {
  QStringList files;
  const QDir dir(kRegressions + u'/' + format);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) files << dir.filePath(name);
  return files;
}

// The reader comes in as a function pointer, so both ways start from an identical fresh buffer at
// position 0.
Outcome readBytes(Outcome (*reader)(QIODevice&, QImage*), const QByteArray& bytes, QImage* picture) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return reader(buffer, picture);
}

TEST(FuzzRegressions, EveryFolderHoldsInputs) {
  const QStringList formats = QDir(kRegressions).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  EXPECT_TRUE(formats.contains(QStringLiteral("png")));
  for (const QString& format : formats)
    EXPECT_FALSE(regressionFiles(format).isEmpty()) << format.toStdString();
}

TEST(FuzzRegressions, EveryPngInputGetsOneOutcomeFromBothWays) {
  const QStringList files = regressionFiles(QStringLiteral("png"));
  // With no files the loop would pass without decoding anything, so an empty list is a failure.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& path : files) {
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QImage picture;
    const Outcome outcome = readBytes(readPng, bytes, &picture);
    EXPECT_EQ(outcome.ok(), !picture.isNull());
    if (outcome.ok()) {
      EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    }
    QImage reference;
    const Outcome referenceOutcome = readBytes(detail::readPngWithLibpng, bytes, &reference);
    EXPECT_EQ(referenceOutcome.status, outcome.status);
    EXPECT_EQ(referenceOutcome.detail, outcome.detail);
    // Two null images compare equal, so this line also covers inputs that both ways refuse.
    EXPECT_EQ(reference, picture);
    // And from a file by its path.
    QImage byPath;
    EXPECT_EQ(DCReadPNG(path, &byPath).status, outcome.status);
    EXPECT_EQ(byPath, picture);
  }
}

}  // namespace
}  // namespace pelorin::codec
