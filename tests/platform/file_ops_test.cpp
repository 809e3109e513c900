#include "platform/file_ops.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/test_support.h"

namespace kestrune {
namespace {

// A small tmpfs, so that a move crosses file systems and a copy can run out of
// space. Mounting needs root (CI runs as root); elsewhere the test is skipped.
class Tmpfs {
 public:
  Tmpfs(const std::string& where, const char* size) : path_(where) {
    test::make_dirs(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

std::vector<std::string> entries(const std::string& folder) { return test::list_tree(folder); }

class CrossDeviceSeam {
 public:
  CrossDeviceSeam() { force_cross_device_for_testing(true); }
  ~CrossDeviceSeam() { force_cross_device_for_testing(false); }
};

TEST(CopyNoOverwrite, CopiesWholeAndNeverReplaces) {
  test::TempDir dir;
  const std::string data(3 << 20, 'x');  // larger than one copy chunk
  test::write_file(dir / "a", data);
  ASSERT_TRUE(copy_no_overwrite(dir / "a", dir / "b").ok());
  EXPECT_EQ(test::read_file(dir / "b"), data);

  test::write_file(dir / "c", "keep me");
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
    CrossDeviceSeam seam;
    ASSERT_TRUE(move_no_overwrite(dir / "a", dir / "b").ok());
  }
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_EQ(test::read_file(dir / "b"), std::string(100000, 'm'));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"b"});
}

TEST(MoveNoOverwrite, AcrossARealMountPoint) {
  test::TempDir dir;
  Tmpfs other(dir / "mnt", "size=4m");
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::write_file(dir / "a", std::string(200000, 'q'));
  ASSERT_TRUE(move_no_overwrite(dir / "a", dir / "mnt/a").ok());
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_EQ(test::read_file(dir / "mnt/a"), std::string(200000, 'q'));
}

TEST(CopyNoOverwrite, RunningOutOfSpaceLeavesNoPartialTargetAndTheSourceWhole) {
  test::TempDir dir;
  Tmpfs tiny(dir / "mnt", "size=64k");
  if (!tiny.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string data(500000, 'z');
  test::write_file(dir / "a", data);
  EXPECT_EQ(copy_no_overwrite(dir / "a", dir / "mnt/a").outcome, TransferOutcome::Failed);
  EXPECT_TRUE(entries(dir / "mnt").empty());
  // A move that must copy fails the same way and keeps its source.
  EXPECT_EQ(move_no_overwrite(dir / "a", dir / "mnt/a").outcome, TransferOutcome::Failed);
  EXPECT_TRUE(entries(dir / "mnt").empty());
  EXPECT_EQ(test::read_file(dir / "a"), data);
}

TEST(MakeDirectory, OneLevelAndExistingIsNoError) {
  test::TempDir dir;
  EXPECT_TRUE(make_directory(dir / "x"));
  EXPECT_TRUE(make_directory(dir / "x"));
  EXPECT_FALSE(make_directory(dir / "y/z"));  // the parent must exist
  test::write_file(dir / "f", "");
  EXPECT_FALSE(make_directory(dir / "f"));
}

}  // namespace
}  // namespace kestrune
