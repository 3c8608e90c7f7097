// SPDX-License-Identifier: MIT
// Outputs that must not be written through: FIFOs, sockets, dangling links; names taken meanwhile;
// full and read-only file systems. Everything is made inside a temporary folder of the test's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>

#include "codec/FileAccess.h"
#include "fixtures/TestPictures.h"
#include "save/PictureWriter.h"
#include "support/Files.h"

using namespace pelorin;
using codec::Status;

namespace {

using pelorin::test::fileBytes;

// ASSERT_TRUE returns from the function it stands in, so a failed write ends this helper but not
// the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(test::writeBytes(path, bytes)); }

// Encodes into memory with the same default settings the tests pass to savePictureFile, so a file
// compared with this checks the file handling and not the encoder.
QByteArray bmpOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writePicture(image, {}, buffer).ok());
  return bytes;
}

// The fixture object is built anew for each test, so every test starts in an empty folder, which
// QTemporaryDir removes with its contents at the end.
class HostileOutput : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with paths from a
  // folder that was not created.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // The POSIX calls need the name as bytes in the file system's encoding. The array returned is a
  // temporary, so constData() may be used only within the same full expression unless the array is
  // stored first.
  QByteArray bytes(const QString& name) const { return QFile::encodeName(path(name)); }
  // QDir counts FIFOs, sockets and dangling links as System entries and leaves them out without
  // that flag; Hidden brings in dot files, such as a leftover temporary file could be. Sorting by
  // name lets whole lists be compared.
  QStringList entries(const QString& sub = {}) const {
    return QDir(sub.isEmpty() ? dir_.path() : path(sub))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  }
  // bind() creates the entry in the folder, and closing the descriptor does not remove it, so a
  // socket file with no listener stays behind for the test.
  void makeSocket(const QString& name) {
    const QByteArray where = bytes(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is strict so that one byte of sun_path stays free: the address was zeroed
    // above, and that byte ends the copied name, which is copied without its terminator.
    ASSERT_LT(size_t(where.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, where.constData(), size_t(where.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  QTemporaryDir dir_;
  const QImage picture_ = test::photoLikePicture(40, 30);
};

TEST_F(HostileOutput, SpecialTargetsAreRefusedAndLeftAlone) {
  ASSERT_EQ(::mkfifo(bytes(QStringLiteral("fifo")).constData(), 0600), 0);
  makeSocket(QStringLiteral("socket"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
  // A link planted towards a place where the saver would create a file.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("folder/planted.bmp")), path(QStringLiteral("dangling"))));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo")), path(QStringLiteral("to-fifo"))));
  // The two links point at each other, so resolving either one never reaches a file. The first can
  // be made before its target exists because a symbolic link only stores a name.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("loop-b")), path(QStringLiteral("loop-a"))));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("loop-a")), path(QStringLiteral("loop-b"))));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("to-folder"))));
  writeFile(path(QStringLiteral("plain")), "data");
  // Taken once everything is in place; nine cases in two modes make eighteen refused saves, after
  // which the folder must still list the same names.
  const QStringList before = entries();
  // The last two cases have an unusable parent, one absent and one a regular file, and both must
  // come back as NotFound.
  const struct {
    const char* name;
    Status status;
  } cases[] = {
      {"fifo", Status::NotWritableTarget},     {"socket", Status::NotWritableTarget},
      {"dangling", Status::NotWritableTarget}, {"to-fifo", Status::NotWritableTarget},
      {"loop-a", Status::NotWritableTarget},   {"folder", Status::IsFolder},
      {"to-folder", Status::IsFolder},         {"missing/out.bmp", Status::NotFound},
      {"plain/out.bmp", Status::NotFound},
  };
  for (const auto& c : cases) {
    // The expected status is the same in both modes: with NoReplace an existing FIFO or folder is
    // still reported by its kind, not as Exists.
    for (const SaveMode mode : {SaveMode::Replace, SaveMode::NoReplace}) {
      SCOPED_TRACE(std::string(c.name) + (mode == SaveMode::Replace ? " replace" : " no-replace"));
      EXPECT_EQ(savePictureFile(picture_, {}, path(QString::fromLatin1(c.name)), mode).status, c.status);
    }
  }
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(entries(QStringLiteral("folder")).isEmpty()) << "nothing created through the dangling link";
  // Equal names alone would not show a FIFO or socket swapped for a regular file, so the types are
  // checked too. lstat looks at the entry itself without following links.
  struct stat st {};
  ASSERT_EQ(::lstat(bytes(QStringLiteral("fifo")).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(bytes(QStringLiteral("socket")).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(HostileOutput, ALinkToARegularFileIsFollowed) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("real")));
  writeFile(path(QStringLiteral("real/target.bmp")), "old");
  ASSERT_TRUE(QFile::link(path(QStringLiteral("real/target.bmp")), path(QStringLiteral("link.bmp"))));
  // NoReplace judges by what the link leads to: the target exists, so the save is refused and its
  // old bytes stay.
  EXPECT_EQ(savePictureFile(picture_, {}, path(QStringLiteral("link.bmp")), SaveMode::NoReplace).status,
            Status::Exists);
  EXPECT_EQ(fileBytes(path(QStringLiteral("real/target.bmp"))), "old");
  // No mode is given here, and the save succeeds over an existing file, so the default is to
  // replace.
  ASSERT_TRUE(savePictureFile(picture_, {}, path(QStringLiteral("link.bmp"))).ok());
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.bmp"))).isSymLink()) << "the link itself stays";
  EXPECT_EQ(fileBytes(path(QStringLiteral("real/target.bmp"))), bmpOf(picture_));
  // Both folders are listed, since a temporary file could be left beside the link as well as
  // beside its target.
  EXPECT_EQ(entries(QStringLiteral("real")), QStringList{QStringLiteral("target.bmp")});
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("link.bmp"), QStringLiteral("real")}));
}

TEST_F(HostileOutput, ANameTooLongIsSaidSo) {
  // Each n takes one byte, so this name has 300 + 4 = 304 bytes, above the usual limit of 255,
  // while the second name has 251 + 4 = 255 and just fits.
  const QString name = QString(300, u'n') + QStringLiteral(".bmp");
  EXPECT_EQ(savePictureFile(picture_, {}, path(name)).status, Status::NameTooLong);
  // A name just within the limit works: the temporary file's name does not grow from it.
  const QString longest = QString(251, u'n') + QStringLiteral(".bmp");
  EXPECT_TRUE(savePictureFile(picture_, {}, path(longest), SaveMode::NoReplace).ok());
  EXPECT_EQ(entries(), QStringList{longest});
}

TEST_F(HostileOutput, ANameThatAppearsMeanwhile) {
  const QString target = path(QStringLiteral("out.bmp"));
  for (const SaveMode mode : {SaveMode::NoReplace, SaveMode::Replace}) {
    SCOPED_TRACE(mode == SaveMode::Replace ? "replace" : "no-replace");
    // The first round ends with the other writer's file in place; without this removal the second
    // round would not start from a free name.
    QFile::remove(target);
    codec::OutputFile file;
    ASSERT_TRUE(file.open(target, mode).ok());
    ASSERT_TRUE(writePicture(picture_, {}, file.device()).ok());
    // The name was free when open() looked, so only commit() can notice this file. NoReplace must
    // then give way to it, while Replace overwrites it.
    writeFile(target, "someone else's");
    const codec::Outcome committed = file.commit();
    if (mode == SaveMode::NoReplace) {
      EXPECT_EQ(committed.status, Status::Exists);
      EXPECT_EQ(fileBytes(target), "someone else's");
    } else {
      EXPECT_TRUE(committed.ok());
      EXPECT_EQ(fileBytes(target), bmpOf(picture_));
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("out.bmp")}) << "no temporary file left";
  }
}

// Both opens succeed because nothing has the name yet. The winner is the first to commit, not the
// first to open, which is why second commits before first here.
TEST_F(HostileOutput, OfTwoSavesToOneNewNameExactlyOneWins) {
  const QString target = path(QStringLiteral("race.bmp"));
  // A different picture, so the bytes in the file show which save won.
  const QImage other = test::flatPicture(20, 20);
  codec::OutputFile first;
  codec::OutputFile second;
  ASSERT_TRUE(first.open(target, SaveMode::NoReplace).ok());
  ASSERT_TRUE(second.open(target, SaveMode::NoReplace).ok());
  ASSERT_TRUE(writePicture(picture_, {}, first.device()).ok());
  ASSERT_TRUE(writePicture(other, {}, second.device()).ok());
  EXPECT_TRUE(second.commit().ok());
  EXPECT_EQ(first.commit().status, Status::Exists);
  EXPECT_EQ(fileBytes(target), bmpOf(other));
  EXPECT_EQ(entries(), QStringList{QStringLiteral("race.bmp")});
}

TEST_F(HostileOutput, AnUncommittedFileLeavesNothing) {
  {
    codec::OutputFile file;
    // The file goes out of scope without commit(), so its destructor has to clear away whatever
    // open() created, and the target name must never appear.
    ASSERT_TRUE(file.open(path(QStringLiteral("never.bmp")), SaveMode::Replace).ok());
    file.device().write("partial");
  }
  EXPECT_TRUE(entries().isEmpty());
}

// A small file system of our own inside the temporary folder; skipped where mounting is not allowed.
class MountedOutput : public HostileOutput {
 protected:
  // Returns false when the folder or the mount cannot be made, and the tests then skip. A mount is
  // recorded only after it succeeded, so TearDown undoes no others.
  bool mountTmpfs(const QString& name, const char* options, unsigned long flags = 0) {
    if (!QDir(dir_.path()).mkdir(name)) return false;
    if (::mount("tmpfs", bytes(name).constData(), "tmpfs", flags, options) != 0) return false;
    mounted_.push_back(bytes(name));
    return true;
  }
  // Runs before the fixture's members are destroyed, so the mounts are gone when dir_ removes its
  // folder. MNT_DETACH detaches a mount even if something in it is still open.
  void TearDown() override {
    for (const QByteArray& where : mounted_) ::umount2(where.constData(), MNT_DETACH);
  }
  std::vector<QByteArray> mounted_;
};

TEST_F(MountedOutput, AFullDiskIsNoSpaceAndLeavesNothing) {
  if (!mountTmpfs(QStringLiteral("small"), "size=64k,mode=0755"))
    GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(errno);
  const QString target = path(QStringLiteral("small/big.bmp"));
  for (const auto& settings : {SaveSettings{.SaveFormat = 0, .SaveLevel = 0, .SaveProgressive = 0},
                               SaveSettings{.SaveFormat = 1, .SaveLevel = 1, .SaveProgressive = 0},
                               SaveSettings{.SaveFormat = 2, .SaveLevel = 100, .SaveProgressive = 0}}) {
    SCOPED_TRACE(int(settings.SaveFormat));
    // Noise does not compress: far more than 64 KiB in every format.
    EXPECT_EQ(savePictureFile(test::photoLikePicture(400, 400), settings, target).status, Status::NoSpace);
    // Partial output has to be removed after each failure, also because leftovers would take space
    // from the next format's round.
    EXPECT_TRUE(entries(QStringLiteral("small")).isEmpty());
  }
  // Success after three failed saves shows that their space was given back.
  EXPECT_TRUE(savePictureFile(test::flatPicture(8, 8), {}, target).ok()) << "a small one still fits";
}

TEST_F(MountedOutput, AReadOnlyFileSystemIsSaidSo) {
  // The mount itself is read-only, so the save cannot create any file there, whatever the folder's
  // permission bits say.
  if (!mountTmpfs(QStringLiteral("readonly"), "size=64k", MS_RDONLY))
    GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(errno);
  EXPECT_EQ(savePictureFile(picture_, {}, path(QStringLiteral("readonly/out.bmp"))).status,
            Status::ReadOnlyFileSystem);
  EXPECT_TRUE(entries(QStringLiteral("readonly")).isEmpty());
}

TEST_F(HostileOutput, AFolderThatMayNotBeWrittenIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("locked")));
  // Mode 0555 keeps the search permission, so the path can still be reached and only creating a
  // file in it is refused.
  ASSERT_EQ(::chmod(bytes(QStringLiteral("locked")).constData(), 0555), 0);
  // EXPECT rather than ASSERT, so that the permissions are restored below even when this check
  // fails.
  EXPECT_EQ(savePictureFile(picture_, {}, path(QStringLiteral("locked/out.bmp"))).status,
            Status::PermissionDenied);
  ::chmod(bytes(QStringLiteral("locked")).constData(), 0755);
}

}  // namespace
