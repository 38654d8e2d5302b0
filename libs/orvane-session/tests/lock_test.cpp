/*
 * Checks the session lock between processes and within one. Child processes hold or request the
 * lock and report by lines on a pipe, while a Waiter thread waits for it in this process. The
 * tests cover waiting, timeouts, the death of a holder, moved locks, inheritance by children, and
 * the directory and file behind the lock. Upper time limits are tied to the poll interval, mostly
 * with some slack.
 */
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "orvane_session/lock.h"
#include "orvane_session/store.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Child;

// Slack on top of one poll interval for a busy machine.
constexpr auto kSlack = 450ms;

// The steady clock counts from one origin for the whole machine on Linux, so these values can be
// compared with times printed by a child process.
long long steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Waits in a thread of this process, which is the second process here.
class Waiter {
 public:
  explicit Waiter(std::uint64_t timeout_ms)
      : thread_([this, timeout_ms] {
          auto lock = SessionLock::acquire_with_timeout(timeout_ms);
          // Taken as soon as the attempt ends, even a failed one, so check got() before using the
          // time.
          acquired_ns_ = steady_ns();
          got_ = lock.has_value();
          // Set last, so whoever sees done() as true also finds the other two values in place.
          done_ = true;
        }) {}
  // The thread uses this object's members and has to end before they go away. The lock itself is
  // released when the thread's function returns.
  ~Waiter() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] bool got() const { return got_; }
  [[nodiscard]] long long acquired_ns() const { return acquired_ns_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> got_{false};
  std::atomic<long long> acquired_ns_{0};
  // Declared last because members are built in this order: the thread starts at once and writes to
  // the atomics above.
  std::thread thread_;
};

class SessionLockTest : public testing::RuntimeDirTest {
 protected:
  // A child that holds the lock until told to release it.
  std::unique_ptr<Child> start_holder() {
    auto child = std::make_unique<Child>(std::vector<std::string>{"hold-lock", "-"});
    // Waiting for this line makes sure the child has the lock before the test goes on.
    EXPECT_EQ(child->read_line(), "locked");
    return child;
  }
};

TEST_F(SessionLockTest, SecondProcessWaitsAndGetsTheLockWithinOnePollOfRelease) {
  auto holder = start_holder();
  auto busy = SessionLock::try_acquire();
  // Two layers: the outer result tells whether the attempt could be made, the inner one whether it
  // got the lock. A busy lock is not an error.
  ASSERT_TRUE(busy);
  EXPECT_FALSE(*busy);

  Waiter waiter(30'000);
  std::this_thread::sleep_for(150ms);  // a few polls
  EXPECT_FALSE(waiter.done());

  holder->write_line("release");
  auto released = holder->read_line();
  ASSERT_TRUE(released && released->rfind("released ", 0) == 0) << released.value_or("<none>");
  // "released " is nine characters long; what follows is the child's own time of release.
  const long long released_ns = std::stoll(released->substr(9));
  waiter.join();
  ASSERT_TRUE(waiter.got());
  const auto delay = std::chrono::nanoseconds(waiter.acquired_ns() - released_ns);
  EXPECT_LT(delay, kLockPollInterval + kSlack)
      << std::chrono::duration_cast<std::chrono::milliseconds>(delay).count() << " ms";
}

TEST_F(SessionLockTest, HolderKilledWithSigkillReleasesAtOnce) {
  auto holder = start_holder();
  holder->kill(SIGKILL);
  // Waits until the process is gone, since the single attempt below has no second chance.
  holder->wait();
  auto lock = SessionLock::try_acquire();  // a single attempt, no waiting
  ASSERT_TRUE(lock) << lock.error().display();
  EXPECT_TRUE(*lock);
}

// Here the waiter is already polling when the holder dies, so up to one interval may pass before
// it notices.
TEST_F(SessionLockTest, WaiterGetsTheLockOfAKilledHolderOnItsNextPoll) {
  auto holder = start_holder();
  Waiter waiter(30'000);
  std::this_thread::sleep_for(100ms);
  const long long killed_ns = steady_ns();
  holder->kill(SIGKILL);
  waiter.join();
  ASSERT_TRUE(waiter.got());
  EXPECT_LT(std::chrono::nanoseconds(waiter.acquired_ns() - killed_ns), kLockPollInterval + kSlack);
}

TEST_F(SessionLockTest, ZeroTimeoutMakesOneAttemptWithoutSleeping) {
  {
    // Kept in its own block so that the lock is free again before the holder asks for it.
    auto free_lock = SessionLock::acquire_with_timeout(0);
    EXPECT_TRUE(free_lock);
  }
  auto holder = start_holder();
  // A single sleep would take a whole poll interval; the quickest of three
  // tries tells that none slept even on a loaded machine.
  auto quickest = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    EXPECT_FALSE(SessionLock::acquire_with_timeout(0));
    quickest = std::min(quickest, Clock::now() - start);
  }
  EXPECT_LT(quickest, kLockPollInterval);
}

TEST_F(SessionLockTest, GivesUpAtTheDeadlineWhileHeldElsewhere) {
  auto holder = start_holder();
  const auto start = Clock::now();
  EXPECT_FALSE(SessionLock::acquire_with_timeout(300));
  // Only the lower bound is checked; a loaded machine may well return later.
  EXPECT_GE(Clock::now() - start, 300ms);
}

TEST_F(SessionLockTest, IsNotReentrantAndExcludesOtherProcesses) {
  {
    auto lock = SessionLock::acquire_with_timeout(0);
    ASSERT_TRUE(lock);
    // A second request from the same process is refused like one from outside, so code that holds
    // the lock must not ask for it again.
    EXPECT_FALSE(SessionLock::acquire_with_timeout(120));
    Child other({"acquire", "0"});
    EXPECT_EQ(other.read_line(), "none");

    // The lock moves to the new object and must stay held meanwhile. It becomes free at the end of
    // the block, as the last child shows.
    SessionLock moved = std::move(*lock);
    Child still({"acquire", "0"});
    EXPECT_EQ(still.read_line(), "none");
  }
  Child after({"acquire", "0"});
  EXPECT_EQ(after.read_line(), "acquired");
}

// An inherited copy would keep the lock held after this process died.
TEST_F(SessionLockTest, ChildrenStartedWhileHoldingDoNotInheritIt) {
  auto lock = SessionLock::acquire_with_timeout(0);
  ASSERT_TRUE(lock);
  Child child({"wait"});
  ASSERT_EQ(child.read_line(), "waiting");
  // Linux lists a process's open files here as links; none of the child's may lead to the lock
  // file.
  const auto fds = std::filesystem::path("/proc") / std::to_string(child.pid()) / "fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    // An entry that cannot be read gives an empty path, which differs from the lock's, so it does
    // not fail the check.
    std::error_code ec;
    EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec), lock_path()) << entry.path();
  }
}

TEST_F(SessionLockTest, CreatesTheMissingDirectoryAndLeavesTheLockFileEmpty) {
  ASSERT_FALSE(std::filesystem::exists(dir()));
  for (int i = 0; i < 50; ++i) {
    auto lock = SessionLock::try_acquire();
    ASSERT_TRUE(lock && *lock);
    if (i == 25) {
      // A session write in the middle of the rounds must neither disturb the lock nor put anything
      // into its file.
      ASSERT_TRUE(write_unlocked(testing::sample_session()));
    }
  }
  const auto file = dir() / "orvane-session.lock";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(SessionLockTest, NestedMissingDirectoriesAreCreated) {
  testing::ScopedEnv nested("ORVANE_SESSION_RUNTIME_DIR", (dir() / "a" / "b").string());
  auto lock = SessionLock::try_acquire();
  ASSERT_TRUE(lock && *lock);
  EXPECT_TRUE(std::filesystem::exists(dir() / "a" / "b" / "orvane-session.lock"));
}

TEST_F(SessionLockTest, AnUnusableDirectoryIsAnErrorOnceAndBusyUntilTheDeadline) {
  testing::put(dir() / "file", "not a directory");
  // The directory would have to be created below a regular file, which the system refuses.
  testing::ScopedEnv below_file("ORVANE_SESSION_RUNTIME_DIR", (dir() / "file" / "rt").string());
  auto attempt = SessionLock::try_acquire();
  ASSERT_FALSE(attempt);
  EXPECT_EQ(attempt.error().kind(), SessionError::Kind::Io);
  EXPECT_NE(attempt.error().display().find("Not a directory"), std::string::npos)
      << attempt.error().display();

  const auto start = Clock::now();
  // The timed call does not pass that error on: it keeps trying until the deadline and then
  // reports no lock, as if it were held elsewhere.
  EXPECT_FALSE(SessionLock::acquire_with_timeout(150));
  EXPECT_GE(Clock::now() - start, 150ms);
}

TEST_F(SessionLockTest, HugeTimeoutDoesNotOverflowTheDeadline) {
  // Adding this many milliseconds to the current time would overflow the clock's range. The lock
  // is free, so the call should return at once.
  auto lock = SessionLock::acquire_with_timeout(UINT64_MAX);
  EXPECT_TRUE(lock);
}

}  // namespace
}  // namespace orvane_session
