/*
 * Drives the no-overwrite copy and move and the folder maker on real files in temporary folders.
 * Most tests check the reported outcome together with the bytes at both ends and the folder
 * listing, so a transfer that reports well but loses a source or leaves a stray file still fails.
 * Two switches force rarer paths: a named temporary file, and a move treated as crossing file
 * systems. A switch stays on until set back, so each use must end by clearing it or later tests
 * take the wrong path.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "support/test_support.h"

namespace kestrune {
namespace {

// A small tmpfs, so that a move crosses file systems and a copy can run out of
// space. Mounting needs root (CI runs as root); elsewhere the test is skipped.
class Tmpfs {
 public:
  // The folder is made first because mount needs an existing mount point. A failed mount is only
  // recorded, so each test must ask mounted() before relying on the size limit.
  Tmpfs(const std::string& where, const char* size) : path_(where) {
    test::make_dirs(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
  }
  // Tests declare this after their TempDir, so it is destroyed first and the mount is gone before
  // the folder's own destructor runs. MNT_DETACH lets the unmount succeed even if something below
  // is still open.
  ~Tmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

std::vector<std::string> entries(const std::string& folder) { return test::list_tree(folder); }

// Takes the cross-device path without needing root. The destructor sets false rather than the
// earlier value, so two of these must not nest: the inner one would end the effect for both.
class CrossDeviceSeam {
 public:
  CrossDeviceSeam() { force_cross_device_for_testing(true); }
  ~CrossDeviceSeam() { force_cross_device_for_testing(false); }
};

TEST(CopyNoOverwrite, CopiesWholeAndNeverReplaces) {
  test::TempDir dir;
  // 3 << 20 is 3,145,728 bytes. Every byte is the same, so a lost or doubled chunk shows up as a
  // wrong length.
  const std::string data(3 << 20, 'x');  // larger than one copy chunk
  test::write_file(dir / "a", data);
  ASSERT_TRUE(copy_no_overwrite(dir / "a", dir / "b").ok());
  EXPECT_EQ(test::read_file(dir / "b"), data);

  test::write_file(dir / "c", "keep me");
  // A taken target has an outcome of its own, apart from Failed, so a caller can tell a kept file
  // from an error.
  const auto r = copy_no_overwrite(dir / "a", dir / "c");
  EXPECT_EQ(r.outcome, TransferOutcome::TargetExists);
  EXPECT_EQ(test::read_file(dir / "c"), "keep me");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a", "b", "c"}));  // no leftovers

  EXPECT_EQ(copy_no_overwrite(dir / "missing", dir / "d").outcome, TransferOutcome::Failed);
  EXPECT_FALSE(test::exists(dir / "d"));
}

TEST(CopyNoOverwrite, WithANamedTemporaryFileLeavesNothingBehindEither) {
  force_named_temporary_for_testing(true);
  test::TempDir dir;
  test::write_file(dir / "a", "data");
  test::write_file(dir / "c", "keep me");
  // EXPECT rather than ASSERT while the switch is on: a failed ASSERT would return from the test
  // and skip the line that clears it.
  EXPECT_TRUE(copy_no_overwrite(dir / "a", dir / "b").ok());
  EXPECT_EQ(copy_no_overwrite(dir / "a", dir / "c").outcome, TransferOutcome::TargetExists);
  force_named_temporary_for_testing(false);
  EXPECT_EQ(test::read_file(dir / "b"), "data");
  EXPECT_EQ(test::read_file(dir / "c"), "keep me");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MoveNoOverwrite, RenamesAndNeverReplaces) {
  test::TempDir dir;
  test::write_file(dir / "a", "A");
  test::write_file(dir / "b", "B");
  // A plain rename would silently replace b, so the bytes of both files are checked after the
  // refusal.
  EXPECT_EQ(move_no_overwrite(dir / "a", dir / "b").outcome, TransferOutcome::TargetExists);
  EXPECT_EQ(test::read_file(dir / "a"), "A");
  EXPECT_EQ(test::read_file(dir / "b"), "B");
  ASSERT_TRUE(move_no_overwrite(dir / "a", dir / "c").ok());
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_EQ(test::read_file(dir / "c"), "A");
}

TEST(MoveNoOverwrite, AcrossFileSystemsCopiesThenRemovesTheSource) {
  test::TempDir dir;
  test::write_file(dir / "a", std::string(100000, 'm'));
  {
    // The block limits the seam to the move. Its destructor also runs when the ASSERT returns
    // early.
    CrossDeviceSeam seam;
    ASSERT_TRUE(move_no_overwrite(dir / "a", dir / "b").ok());
  }
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_EQ(test::read_file(dir / "b"), std::string(100000, 'm'));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"b"});
}

TEST(MoveNoOverwrite, AcrossARealMountPoint) {
  test::TempDir dir;
  // A mount below the same TempDir is a separate file system, so here the kernel itself refuses
  // the rename, with no seam involved.
  Tmpfs other(dir / "mnt", "size=4m");
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::write_file(dir / "a", std::string(200000, 'q'));
  ASSERT_TRUE(move_no_overwrite(dir / "a", dir / "mnt/a").ok());
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_EQ(test::read_file(dir / "mnt/a"), std::string(200000, 'q'));
}

TEST(CopyNoOverwrite, RunningOutOfSpaceLeavesNoPartialTargetAndTheSourceWhole) {
  test::TempDir dir;
  // 64k gives 65,536 bytes of room for a file of 500,000, so the copy cannot complete.
  Tmpfs tiny(dir / "mnt", "size=64k");
  if (!tiny.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string data(500000, 'z');
  test::write_file(dir / "a", data);
  EXPECT_EQ(copy_no_overwrite(dir / "a", dir / "mnt/a").outcome, TransferOutcome::Failed);
  EXPECT_TRUE(entries(dir / "mnt").empty());
  // A move that must copy fails the same way and keeps its source.
  EXPECT_EQ(move_no_overwrite(dir / "a", dir / "mnt/a").outcome, TransferOutcome::Failed);
  EXPECT_TRUE(entries(dir / "mnt").empty());
  // The source must survive both failures, so a move may delete it only once the copy is complete.
  EXPECT_EQ(test::read_file(dir / "a"), data);
}

// Sets a file's access and modification times to fixed moments in the past.
void set_times(const std::string& path, time_t atime, time_t mtime) {
  // utimensat takes the access time first, then the modification time. The nanosecond parts are
  // not round, so a transfer keeping only microseconds would turn 123456789 into 123456000 and
  // fail the comparison.
  const struct timespec times[2] = {{atime, 123456789}, {mtime, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Uses EXPECT because ASSERT can only return from a void function. stat follows links, so a link's
// path gives the times of its file.
struct timespec access_time(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_atim;
}

struct timespec modification_time(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

bool same(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct TimesCase {
  const char* what;
  std::function<TransferResult(const std::string&, const std::string&)> transfer;
};

TEST(Transfers, KeepTheModificationAndAccessTimes) {
  const TimesCase cases[] = {
      {"copy", [](const std::string& a, const std::string& b) { return copy_no_overwrite(a, b); }},
      {"copy through a named temporary file",
       [](const std::string& a, const std::string& b) {
         // Cleared again before returning, so the next case in the table starts on the normal
         // path.
         force_named_temporary_for_testing(true);
         auto r = copy_no_overwrite(a, b);
         force_named_temporary_for_testing(false);
         return r;
       }},
      {"move across file systems",
       [](const std::string& a, const std::string& b) {
         CrossDeviceSeam seam;
         return move_no_overwrite(a, b);
       }},
      {"move within one file system",
       [](const std::string& a, const std::string& b) { return move_no_overwrite(a, b); }},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::write_file(dir / "a", std::string(70000, 't'));
    set_times(dir / "a", 1000000000, 1100000000);
    // Read back rather than taken from the constants, so the comparison uses what the file system
    // stored. It must happen before the transfer, since reading the source can update its access
    // time.
    const auto atime = access_time(dir / "a");
    const auto mtime = modification_time(dir / "a");
    ASSERT_TRUE(c.transfer(dir / "a", dir / "b").ok()) << c.what;
    // Times are compared before the contents, because reading b could change its access time.
    EXPECT_TRUE(same(modification_time(dir / "b"), mtime)) << c.what;
    EXPECT_TRUE(same(access_time(dir / "b"), atime)) << c.what;
    EXPECT_EQ(test::read_file(dir / "b"), std::string(70000, 't')) << c.what;
  }
}

TEST(MoveNoOverwrite, ASymbolicLinkIsPlacedAsACopyOfItsFileAndOnlyTheLinkGoes) {
  for (const bool relative : {true, false}) {
    test::TempDir dir;
    test::make_dirs(dir / "music");
    test::make_dirs(dir / "links");
    test::make_dirs(dir / "dest");
    test::write_file(dir / "music/song.mp3", "the music");
    set_times(dir / "music/song.mp3", 1000000000, 1100000000);
    // A relative link resolves from its own folder. dest is a sibling of links, so a link moved as
    // it stands would still lead to the music; reading the target proves little, and the lstat
    // checks make the difference.
    const std::string pointed = relative ? "../music/song.mp3" : dir / "music/song.mp3";
    ASSERT_EQ(::symlink(pointed.c_str(), (dir / "links/song.mp3").c_str()), 0);

    ASSERT_TRUE(move_no_overwrite(dir / "links/song.mp3", dir / "dest/song.mp3").ok());
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "dest/song.mp3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a regular file, not a link";
    EXPECT_EQ(test::read_file(dir / "dest/song.mp3"), "the music");
    EXPECT_TRUE(same(st.st_mtim, modification_time(dir / "music/song.mp3")));
    EXPECT_NE(::lstat((dir / "links/song.mp3").c_str(), &st), 0) << "the link is removed";
    EXPECT_EQ(test::read_file(dir / "music/song.mp3"), "the music") << "its file is untouched";
  }
}

TEST(MoveNoOverwrite, ADanglingSymbolicLinkFailsAndStays) {
  test::TempDir dir;
  ASSERT_EQ(::symlink("gone.mp3", (dir / "link.mp3").c_str()), 0);
  const auto r = move_no_overwrite(dir / "link.mp3", dir / "placed.mp3");
  EXPECT_EQ(r.outcome, TransferOutcome::Failed);
  EXPECT_NE(r.message.find("link"), std::string::npos) << r.message;
  struct stat st {};
  // lstat looks at the link itself; stat would fail here whether or not the link remained.
  EXPECT_EQ(::lstat((dir / "link.mp3").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(::lstat((dir / "placed.mp3").c_str(), &st), 0);
}

// Opening a FIFO for reading normally waits for a writer, so a transfer that did not refuse it
// early could hang here instead of failing.
TEST(Transfers, RefuseFifosSocketsAndDevicesGivenDirectly) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = dir / "socket.mp3";
  // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero,
  // which the zeroed addr already holds.
  ASSERT_LT(sock_path.size(), sizeof(addr.sun_path));
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  // bind is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  std::vector<std::string> specials = {"fifo.mp3", "socket.mp3"};
  // A device node needs root; elsewhere the other two kinds stand for it.
  if (::mknod((dir / "device.mp3").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    specials.push_back("device.mp3");
  }
  test::make_dirs(dir / "dest");
  for (const auto& name : specials) {
    for (const bool copy : {true, false}) {
      const auto r = copy ? copy_no_overwrite(dir / name, dir / ("dest/" + name))
                          : move_no_overwrite(dir / name, dir / ("dest/" + name));
      EXPECT_EQ(r.outcome, TransferOutcome::Failed) << name << (copy ? " copy" : " move");
      EXPECT_NE(r.message.find("not a file"), std::string::npos) << name << ": " << r.message;
      struct stat st {};
      EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0) << name << " stays";
    }
  }
  ::close(sock);
  EXPECT_TRUE(entries(dir / "dest").empty());
}

TEST(MakeDirectory, OneLevelAndExistingIsNoError) {
  test::TempDir dir;
  EXPECT_TRUE(make_directory(dir / "x"));
  EXPECT_TRUE(make_directory(dir / "x"));
  EXPECT_FALSE(make_directory(dir / "y/z"));  // the parent must exist
  test::write_file(dir / "f", "");
  // An existing name counts as success only when it is a folder, so a caller that gets true can
  // place files below it.
  EXPECT_FALSE(make_directory(dir / "f"));
}

}  // namespace
}  // namespace kestrune
