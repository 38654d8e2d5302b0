/*
 * Exercises check_private_dir and make_private_tree on real directories, since the results depend
 * on ownership and mode bits. Each test gets a fresh temporary root from the fixture, which
 * removes it with its contents afterwards. The expected outcome of the foreign-owner test is the
 * same for root and ordinary users, but its setup differs.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "orvane_base/private_dir.h"

namespace orvane_base {
namespace {

namespace fs = std::filesystem;

class PrivateDirTest : public ::testing::Test {
 protected:
  PrivateDirTest() {
    // mkdtemp replaces the X characters in place, so it needs a writable string and returns a
    // pointer into it.
    std::string pattern = (fs::temp_directory_path() / "orvane-base-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~PrivateDirTest() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PrivateDirTest, AcceptsOnlyDirectoriesOfTheUserThatOthersCannotWrite) {
  ASSERT_EQ(::chmod(root_.c_str(), 0700), 0);
  EXPECT_TRUE(check_private_dir(root_));
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  EXPECT_TRUE(check_private_dir(root_));  // readable is fine, the files are 0600
  // Group write, other write and both together: one such bit is enough for a refusal.
  for (mode_t mode : {0770, 0707, 0777}) {
    ASSERT_EQ(::chmod(root_.c_str(), mode), 0);
    auto checked = check_private_dir(root_);
    ASSERT_FALSE(checked) << std::oct << mode;
    EXPECT_EQ(checked.error(), root_.string() + ": writable by other users");
  }
  ASSERT_EQ(::chmod(root_.c_str(), 0700), 0);
  auto missing = check_private_dir(root_ / "none");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(PrivateDirTest, RefusesADirectoryOfAnotherUser) {
  fs::path other = root_;
  // Only a privileged process can give a directory away, so root makes one owned by 65534 and
  // other users fall back to "/".
  if (::geteuid() == 0) {
    other = root_ / "nobody";
    fs::create_directory(other);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
  } else {
    other = "/";  // owned by root
  }
  auto checked = check_private_dir(other);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), other.string() + ": not owned by the current user");
}

// lstat describes a link itself instead of its target. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What an earlier version left world-readable is closed too.
TEST_F(PrivateDirTest, MakesATreePrivateWithoutFollowingLinks) {
  const fs::path data = root_ / "share" / "app";
  fs::create_directories(data / "localstorage");
  const fs::path stored = data / "localstorage" / "app_0.localstorage-wal";
  const fs::path outside = root_ / "outside";
  for (const auto& file : {stored, outside}) {
    std::ofstream(file) << "refresh token";
    // Set explicitly because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  }
  ASSERT_EQ(::chmod((data / "localstorage").c_str(), 0755), 0);
  // The link lies inside the tree but its target does not, so the target must still be 0644 at the
  // end.
  fs::create_symlink(outside, data / "link");

  ASSERT_TRUE(make_private_tree(data));
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(stored), 0600u);
  EXPECT_EQ(mode_of(outside), 0644u);

  const fs::path fresh = root_ / "cache" / "app";
  ASSERT_TRUE(make_private_tree(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);
  // A regular file as a path component makes creating anything beneath it fail, even for root.
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(make_private_tree(root_ / "file" / "below"));
}

}  // namespace
}  // namespace orvane_base
