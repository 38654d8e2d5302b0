/*
 * Tests how session changes are detected, first as a plain comparison of two optional records and
 * then through a running watcher. In the watcher tests a record is written to the runtime
 * directory, the watcher notices the difference on its own thread, and its callback stores the
 * change in an Events object that the test thread polls. Where a record is written before the
 * watcher starts, it serves as the baseline and is not reported. Successive writes are separated
 * by a wait for the previous report, because a polling watcher could otherwise see only the last
 * state.
 */
#include <dirent.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "orvane_session/ipc.h"
#include "orvane_session/store.h"
#include "orvane_session/watch.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using namespace std::chrono_literals;
using testing::sample_session;

// Takes the record by value, so the caller's original stays intact and a table row can build its
// variant in one expression.
Session changed(Session s, const std::function<void(Session&)>& edit) {
  edit(s);
  return s;
}

// An absent expected value means no report. In a SessionChange the flag is true when the user key
// differs, including to or from no session, and false when the user stays and only credentials
// differ.
TEST(SessionChange, ComparesUserKeysAndCredentialsOnly) {
  const Session a = sample_session("u1:o1", 1000);
  struct Case {
    const char* name;
    std::optional<Session> previous, current;
    std::optional<SessionChange> expected;
  };
  const Case cases[] = {
      {"nothing before or after", std::nullopt, std::nullopt, std::nullopt},
      {"a session appears", std::nullopt, a, SessionChange{"u1:o1", true}},
      {"the session disappears", a, std::nullopt, SessionChange{std::nullopt, true}},
      {"the same record", a, a, std::nullopt},
      {"only the time and writer change", a,
       changed(a,
               [](Session& s) {
                 // Bookkeeping fields do not count as a change, so rewriting the same credentials
                 // stays silent.
                 s.updated_at = 9;
                 s.updated_by = "cli";
                 s.version = 3;
               }),
       std::nullopt},
      {"the raw user key changes, the derived one does not",
       changed(a,
               [](Session& s) {
                 s.user_key = "";
                 s.org_id = "o1";
               }),
       changed(a,
               [](Session& s) {
                 // The raw keys of the two records differ while the org id is the same. Expecting
                 // no change shows that the comparison uses the derived key.
                 s.user_key = ":o1";
                 s.org_id = "o1";
               }),
       std::nullopt},
      {"another user signs in", a, sample_session("u2:o1", 1000), SessionChange{"u2:o1", true}},
      {"a refresh of the same user", a,
       changed(a,
               [](Session& s) {
                 s.access_token = "A2";
                 s.expires_at = 2000;
               }),
       SessionChange{"u1:o1", false}},
      {"a new refresh token", a, changed(a, [](Session& s) { s.refresh_token = "R2"; }),
       SessionChange{"u1:o1", false}},
      {"an id token appears", a, changed(a, [](Session& s) { s.id_token = ""; }),
       SessionChange{"u1:o1", false}},
      {"the id token goes", changed(a, [](Session& s) { s.id_token = "I"; }), a,
       SessionChange{"u1:o1", false}},
      {"the expiry alone", a, changed(a, [](Session& s) { s.expires_at = 1001; }),
       SessionChange{"u1:o1", false}},
      {"the organisation id", a, changed(a, [](Session& s) { s.org_id = "o2"; }),
       SessionChange{"u1:o1", false}},
      {"scopes reordered",
       changed(a,
               [](Session& s) {
                 s.scopes = {"x", "y"};
               }),
       changed(a,
               [](Session& s) {
                 // Scopes are compared as an ordered list, so the same two entries swapped still
                 // count as a credential change.
                 s.scopes = {"y", "x"};
               }),
       SessionChange{"u1:o1", false}},
      {"a scope added", a, changed(a, [](Session& s) { s.scopes.push_back("z"); }),
       SessionChange{"u1:o1", false}},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
    // failed.
    EXPECT_EQ(session_change(c.previous, c.current), c.expected) << c.name;
  }
}

// What a callback received, safe to read from the test thread.
class Events {
 public:
  // The returned callback holds a bare this pointer, so the Events object must outlive the
  // watcher. The tests declare it before the watcher, which is therefore destroyed first.
  SessionChangeCallback callback() {
    return [this](const std::optional<std::string>& key, bool identity) {
      std::lock_guard lock(mutex_);
      seen_.push_back({key, identity});
    };
  }
  [[nodiscard]] std::vector<SessionChange> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits until `count` changes have arrived and returns them.
  [[nodiscard]] std::vector<SessionChange> wait_for(std::size_t count) const {
    (void)testing::eventually([&] { return seen().size() >= count; });
    // The timeout result is dropped on purpose: the caller compares the returned list, so a
    // failure shows what did arrive. The list may hold more than count entries, which exposes
    // surplus reports already made.
    return seen();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SessionChange> seen_;
};

class SessionWatcherTest : public testing::RuntimeDirTest {
 protected:
  // Short, to keep the tests quick; let_it_look then sleeps 4 * 40 = 160 ms.
  static constexpr auto kInterval = 40ms;
  // Long enough for the watcher to have read the file at least twice.
  static void let_it_look() { std::this_thread::sleep_for(kInterval * 4); }

  // A failed ASSERT leaves only this helper, not the test that called it; the test is still marked
  // as failed.
  void write(const Session& s) { ASSERT_TRUE(write_unlocked(s)); }
};

TEST_F(SessionWatcherTest, ReportsChangesMadeByAnotherProcess) {
  write(sample_session("u1:o1"));
  Events events;
  auto watcher = SessionWatcher::start(kInterval, events.callback());
  ASSERT_TRUE(watcher);

  // The child inherits the runtime directory variable, so it writes the file being watched here.
  // The JSON travels as a single argument with no shell between, so it needs no further quoting.
  testing::Child other({"write-credential",
                        R"({"accessToken": "a", "refreshToken": "r", "expiresAt": 5,
                            "scopes": [], "updatedBy": "cli", "userKey": "u9:o9"})"});
  // The helper prints "ok" only after its write has returned, so a missing event cannot be blamed
  // on a slow child.
  ASSERT_EQ(other.read_line(), "ok");
  // The record stored before start() is the baseline: one change only.
  EXPECT_EQ(events.wait_for(1), (std::vector<SessionChange>{{"u9:o9", true}}));
}

TEST_F(SessionWatcherTest, ReportsRefreshSignOutAndSignInButNotRewrites) {
  const Session a = sample_session("u1:o1", 1000);
  write(a);
  Events events;
  auto watcher = SessionWatcher::start(kInterval, events.callback());
  ASSERT_TRUE(watcher);

  write(changed(a, [](Session& s) {
    s.updated_at = 777;
    s.updated_by = "again";
  }));
  // Silence can only be checked by giving the watcher time to look; asserting at once would pass
  // without proving anything.
  let_it_look();
  EXPECT_TRUE(events.seen().empty());

  write(changed(a, [](Session& s) {
    s.access_token = "A2";
    s.expires_at = 2000;
  }));
  // Waiting here keeps the refresh and the sign-out apart. If both fell between two looks at the
  // file, the watcher could go straight from u1:o1 to no session and report one change.
  ASSERT_EQ(events.wait_for(1).size(), 1u);
  ASSERT_TRUE(clear_session_credential());
  ASSERT_EQ(events.wait_for(2).size(), 2u);
  write(sample_session("u2:o2"));
  EXPECT_EQ(events.wait_for(3),
            (std::vector<SessionChange>{{"u1:o1", false}, {std::nullopt, true}, {"u2:o2", true}}));
}

TEST_F(SessionWatcherTest, UnreadableFileIsReportedLikeASignOut) {
  write(sample_session("u1:o1"));
  Events events;
  auto watcher = SessionWatcher::start(kInterval, events.callback());
  ASSERT_TRUE(watcher);

  // Cuts the JSON off inside a string, so it cannot be parsed and the watcher treats it as no
  // session.
  testing::put(session_path(), R"({"version": 1, "accessToken": "trunc)");
  ASSERT_EQ(events.wait_for(1).size(), 1u);
  write(sample_session("u1:o1"));
  // The same user counts as a new identity the second time, because the comparison is now against
  // no session: u1:o1 to none, then none to u1:o1.
  EXPECT_EQ(events.wait_for(2),
            (std::vector<SessionChange>{{std::nullopt, true}, {"u1:o1", true}}));
}

TEST_F(SessionWatcherTest, KeepsWatchingAfterTheCallbackThrows) {
  std::mutex mutex;
  int calls = 0;
  auto watcher = SessionWatcher::start(kInterval, [&](const auto&, bool) {
    std::lock_guard lock(mutex);
    // The counter rises before the throw, so the test sees the first call even though it fails.
    // Reaching 2 proves the exception did not end the watcher.
    if (++calls == 1) throw std::runtime_error("listener gone");
  });
  ASSERT_TRUE(watcher);
  write(sample_session("u1:o1"));
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard l(mutex);
    return calls == 1;
  }));
  write(sample_session("u2:o2"));
  EXPECT_TRUE(testing::eventually([&] {
    std::lock_guard l(mutex);
    return calls == 2;
  }));
}

TEST_F(SessionWatcherTest, StopsWithoutWaitingOutTheInterval) {
  const auto start = std::chrono::steady_clock::now();
  {
    // The inner scope destroys the watcher before the clock is read again. With a 10 minute
    // interval, finishing under 5 s is possible only if destruction interrupts the wait.
    auto watcher = SessionWatcher::start(10min, [](const auto&, bool) {});
    ASSERT_TRUE(watcher);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Linux lists each thread of the process as a directory under /proc/self/task, with the thread's
// name in its comm file.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST_F(SessionWatcherTest, SpawnedWatcherRunsOnItsNamedThread) {
  // The thread never ends, so its callback owns what it reports to.
  auto events = std::make_shared<Events>();
  // The report callback holds only a bare pointer to the Events object; capturing the shared_ptr
  // beside it keeps that object alive after the test returns.
  spawn_session_watcher(
      kInterval, [events, report = events->callback()](const std::optional<std::string>& key,
                                                       bool identity) { report(key, identity); });
  // Linux keeps at most 15 characters of a thread name plus the terminator, so a longer constant
  // must be cut to match.
  const std::string expected = std::string(kWatcherThreadName).substr(0, 15);
  EXPECT_TRUE(testing::eventually([&] {
    const auto names = thread_names();
    return std::find(names.begin(), names.end(), expected) != names.end();
  }));
  write(sample_session("u5:o5"));
  EXPECT_EQ(events->wait_for(1), (std::vector<SessionChange>{{"u5:o5", true}}));
}

}  // namespace
}  // namespace orvane_session
