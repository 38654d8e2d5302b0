// Session writes on a runtime directory whose file system is full: a small
// tmpfs mounted in a private mount namespace, so nothing leaks out of this
// process. Mounting needs root; without it the test is skipped.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "orvane_session/ipc.h"
#include "orvane_session/store.h"
#include "test_support.h"

namespace orvane_session {
namespace {

constexpr const char* kNoSpace = "No space left on device";

class FullDiskTest : public testing::RuntimeDirTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir());
    if (::unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "needs root (a private mount namespace) to mount a small tmpfs: "
                   << std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
      GTEST_SKIP() << "needs root to mount a small tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) ::umount2(dir().c_str(), MNT_DETACH);
  }

  // Writes a filler file until the file system refuses more.
  void fill() {
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
        break;
      }
      if (n < static_cast<ssize_t>(block.size())) continue;  // the last few bytes fitted
    }
    ::close(fd);
  }

  static WriteCredentialArgs args(const std::string& token, std::int64_t expires_at) {
    WriteCredentialArgs a;
    a.access_token = token;
    a.refresh_token = "r";
    a.expires_at = expires_at;
    a.user_key = "u1:o1";
    a.scopes = {"quilora:code:read"};
    a.updated_by = "full-disk";
    return a;
  }

  bool mounted_ = false;
};

TEST_F(FullDiskTest, FailedWritesAndClearsKeepThePreviousSession) {
  ASSERT_TRUE(write_session_credential(args("before", 1000)));
  const std::string before = testing::slurp(session_path());
  fill();

  // A record larger than any space left: the temporary file cannot be written.
  auto written = write_session_credential(args(std::string(16 * 1024, 'a'), 2000));
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("session io: ")) << written.error();
  EXPECT_NE(written.error().find(kNoSpace), std::string::npos) << written.error();
  EXPECT_EQ(testing::slurp(session_path()), before);
  auto view = read_session_credential();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->access_token, "before");

  // The logout marker cannot be written either: its own error, session kept.
  auto cleared = clear_session_credential();
  ASSERT_FALSE(cleared);
  EXPECT_FALSE(cleared.error().starts_with("session io: ")) << cleared.error();
  EXPECT_NE(cleared.error().find(kNoSpace), std::string::npos) << cleared.error();
  EXPECT_EQ(testing::slurp(session_path()), before);

  // With space again, the next write goes through.
  std::filesystem::remove(file("filler"));
  ASSERT_TRUE(write_session_credential(args("after", 3000)));
  view = read_session_credential();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->access_token, "after");
  EXPECT_FALSE(view->logged_out);
}

}  // namespace
}  // namespace orvane_session
