// SPDX-License-Identifier: MIT
// Written files have no name until they are whole: unnamed where the file system allows, else a
// named temporary that failures, signals and stopping all remove. Everything happens inside a
// temporary folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

#include "codec/FileAccess.h"
#include "support/Files.h"

namespace pelorin::codec {
namespace {

using test::fileBytes;

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                QDir::Name);
}

mode_t permissions(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Way {
  bool unnamed;
  SaveMode mode;
};

class Temporaries : public testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setUnnamedTemporaries(GetParam().unnamed);
  }
  void TearDown() override { setUnnamedTemporaries(true); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_P(Temporaries, TheFileAppearsWholeUnderItsNameAndNothingElseStays) {
  const QString target = path(QStringLiteral("out.bin"));
  if (GetParam().mode == SaveMode::Replace) {
    ASSERT_TRUE(test::writeBytes(target, "old"));
  }
  OutputFile file;
  ASSERT_TRUE(file.open(target, GetParam().mode).ok());
  file.device().write("new bytes");
  const QStringList whileWriting = entries(dir_.path());
  if (GetParam().unnamed) {
    // Nothing but what was there: an unnamed file is seen by no one.
    EXPECT_EQ(whileWriting.size(), GetParam().mode == SaveMode::Replace ? 1 : 0)
        << whileWriting.join(u' ').toStdString();
  } else {
    EXPECT_EQ(whileWriting.filter(QStringLiteral(".pelorin-")).size(), 1);
  }
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(fileBytes(target), "new bytes");
  EXPECT_EQ(entries(dir_.path()), QStringList{QStringLiteral("out.bin")});
  // The same permissions as any file the user makes.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  if (GetParam().mode == SaveMode::NoReplace) {
    EXPECT_EQ(permissions(target), 0666 & ~mask);
  }
}

TEST_P(Temporaries, AFolderSwappedMeanwhileChangesNothing) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("elsewhere")));
  if (GetParam().mode == SaveMode::Replace) {
    ASSERT_TRUE(test::writeBytes(path(QStringLiteral("out/x.bin")), "old"));
  }
  OutputFile file;
  ASSERT_TRUE(file.open(path(QStringLiteral("out/x.bin")), GetParam().mode).ok());
  file.device().write("whole");
  // The folder is moved away and a link to another put in its place.
  ASSERT_TRUE(QDir(dir_.path()).rename(QStringLiteral("out"), QStringLiteral("moved")));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("out"))));
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(fileBytes(path(QStringLiteral("moved/x.bin"))), "whole");
  EXPECT_EQ(entries(path(QStringLiteral("moved"))), QStringList{QStringLiteral("x.bin")});
  EXPECT_TRUE(entries(path(QStringLiteral("elsewhere"))).isEmpty());
}

TEST_P(Temporaries, RemoveTemporariesLeavesNoName) {
  OutputFile file;
  ASSERT_TRUE(file.open(path(QStringLiteral("out.bin")), GetParam().mode).ok());
  file.device().write("part");
  removeTemporaries();
  EXPECT_TRUE(entries(dir_.path()).isEmpty());
  file.discard();
  EXPECT_TRUE(entries(dir_.path()).isEmpty());
}

// In a process of its own, since a signal ends it and stopping is for good: the exit code says
// what happened.
int stopThenCommit(const QString& folder, bool unnamed) {
  setUnnamedTemporaries(unnamed);
  OutputFile running;
  if (!running.open(folder + QStringLiteral("/running.bin"), SaveMode::NoReplace).ok()) return 3;
  running.device().write("part");
  stopCommits();
  OutputFile later;
  if (later.open(folder + QStringLiteral("/later.bin"), SaveMode::NoReplace).ok()) return 4;
  if (running.commit().ok()) return 5;
  return 0;
}

int signalWhileWriting(const QString& folder, bool unnamed, int signal) {
  setUnnamedTemporaries(unnamed);
  removeTemporariesOnSignals();
  OutputFile file;
  if (!file.open(folder + QStringLiteral("/out.bin"), SaveMode::Replace).ok()) return 3;
  file.device().write(QByteArray(1 << 20, 'x'));
  static_cast<void>(file.device().waitForBytesWritten(0));
  std::raise(signal);
  return 4;  // not reached: the handler ends the process
}

// Ends the process as a kill would, with no clean-up of any kind.
int killedWhileWriting(const QString& folder) {
  OutputFile file;
  if (!file.open(folder + QStringLiteral("/out.bin"), SaveMode::Replace).ok()) return 3;
  file.device().write(QByteArray(1 << 20, 'x'));
  ::_exit(9);
}

TEST_P(Temporaries, NothingStartsOrTakesAFinalNameAfterStopping) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(stopThenCommit(dir_.path(), GetParam().unnamed)), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(entries(dir_.path()).isEmpty()) << entries(dir_.path()).join(u' ').toStdString();
}

TEST_P(Temporaries, ASignalRemovesTheTemporaryAndEndsWith128PlusIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(std::exit(signalWhileWriting(dir_.path(), GetParam().unnamed, signal)),
                testing::ExitedWithCode(128 + signal), "");
    EXPECT_TRUE(entries(dir_.path()).isEmpty()) << signal;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Temporaries,
                         testing::Values(Way{true, SaveMode::NoReplace}, Way{true, SaveMode::Replace},
                                         Way{false, SaveMode::NoReplace}, Way{false, SaveMode::Replace}),
                         [](const testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.unnamed ? "unnamed_" : "named_") +
                                  (info.param.mode == SaveMode::Replace ? "replace" : "new");
                         });

TEST(UnnamedTemporaries, AKilledProcessLeavesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(killedWhileWriting(dir.path())), testing::ExitedWithCode(9), "");
  EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(u' ').toStdString();
}

}  // namespace
}  // namespace pelorin::codec
