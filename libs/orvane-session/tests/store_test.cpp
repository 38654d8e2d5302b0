/*
 * Checks what happens to session files on disk: which writes are skipped as stale, which modes and
 * links result, what a failed write leaves behind, and how clearing and reading treat missing or
 * damaged files. Each test works in its own runtime directory and usually prepares an obstacle
 * there before calling the store, often at the temporary name that the write in this process will
 * use. The last two tests run a child process that writes in a loop, and read its file with no
 * lock held to show that replacement is atomic for readers and survives a kill.
 */
#include <signal.h>
#include <unistd.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "loop_record.h"
#include "orvane_session/ipc.h"
#include "orvane_session/lock.h"
#include "orvane_session/store.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::sample_session;

class SessionStoreTest : public testing::RuntimeDirTest {
 protected:
  // The name ends in the process id, so it is the very file that a write from this test process
  // goes through. Tests plant leftovers, links or a directory there.
  [[nodiscard]] std::filesystem::path temp_file() const {
    return temp_path_for(session_path(), static_cast<long>(::getpid()));
  }
};

// Takes the record by value, so the caller's copy is unchanged. The user key and organisation stay
// as they were, which keeps the result with the same user.
Session with(Session s, const std::string& access, const std::string& refresh,
             std::int64_t expires_at, const std::string& by) {
  s.access_token = access;
  s.refresh_token = refresh;
  s.expires_at = expires_at;
  s.updated_by = by;
  return s;
}

TEST_F(SessionStoreTest, StaleWritesOfTheSameUserAreSkipped) {
  const Session stored_k = with(sample_session("K"), "A", "R", 1000, "stored");
  // Without a user key the key is derived from the organisation, here ":o1", which one case below
  // matches with an explicit key.
  Session stored_org_only = stored_k;
  stored_org_only.user_key.reset();
  stored_org_only.org_id = "o1";

  struct Case {
    const char* name;
    std::optional<std::string> stored_text;  // nullopt: no file
    Session written;
    bool kept;
  };
  const std::string k = serialize_session(stored_k);
  // For the same user, a write is skipped if it expires earlier, or if either token differs and
  // the expiry is not later. Against a stored A/R at 1000, A/R at 1000 is written, A2/R at 1000 is
  // skipped and A2/R at 1001 is written. Another user's record replaces the file whatever its
  // expiry, and so does any write over a file that cannot be read as a session.
  const Case cases[] = {
      {"same tokens, earlier expiry", k, with(sample_session("K"), "A", "R", 900, "new"), true},
      {"same tokens, same expiry", k, with(sample_session("K"), "A", "R", 1000, "new"), false},
      {"same tokens, later expiry", k, with(sample_session("K"), "A", "R", 1100, "new"), false},
      {"new access token, same expiry", k, with(sample_session("K"), "A2", "R", 1000, "new"), true},
      {"new refresh token, same expiry", k, with(sample_session("K"), "A", "R2", 1000, "new"),
       true},
      {"new access token, later expiry", k, with(sample_session("K"), "A2", "R", 1001, "new"),
       false},
      {"new tokens, earlier expiry", k, with(sample_session("K"), "A2", "R2", 999, "new"), true},
      {"other user, much earlier expiry", serialize_session(with(stored_k, "A", "R", 5000, "s")),
       with(sample_session("K2"), "A", "R", 1, "new"), false},
      {"user key from orgId matches", serialize_session(stored_org_only),
       with(sample_session(":o1"), "A", "R", 900, "new"), true},
      {"legacy records are one user", serialize_session(with(Session{}, "A", "R", 1000, "s")),
       with(Session{}, "A", "R", 999, "new"), true},
      {"garbage is replaced", "{not json", with(sample_session("K"), "A", "R", -5, "new"), false},
      {"incomplete record is replaced", R"({"version": 1, "accessToken": "A"})",
       with(sample_session("K"), "A", "R", -5, "new"), false},
      {"no file", std::nullopt, with(sample_session("K"), "A", "R", -5, "new"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(clear());
    if (c.stored_text) testing::put(session_path(), *c.stored_text);
    // A skipped write also reports success, so only the file's content tells the two outcomes
    // apart.
    ASSERT_TRUE(write_unlocked(c.written));
    const std::string now = testing::slurp(session_path());
    if (c.kept) {
      EXPECT_EQ(now, *c.stored_text);
    } else {
      EXPECT_EQ(now, serialize_session(c.written));
    }
  }
}

TEST_F(SessionStoreTest, FileIs0600AndDirectory0700WhateverTheUmask) {
  // The umask takes bits away from the mode given when a file or directory is created; under 0777
  // a requested 0600 would end up as 0000. The expected modes therefore have to be set
  // independently of it.
  for (const mode_t mask : {0000, 0022, 0077, 0277, 0777}) {
    SCOPED_TRACE(mask);
    testing::ScopedUmask umask(mask);
    // Removed in each round so that the directory is created anew under the mask being tested.
    std::filesystem::remove_all(dir());
    ASSERT_TRUE(write_unlocked(sample_session()));
    EXPECT_EQ(testing::mode_of(session_path()), 0600u);
    EXPECT_EQ(testing::mode_of(dir()), 0700u);
  }
}

TEST_F(SessionStoreTest, ExistingDirectoryAndLeftoverTemporaryFileGetTheirModesFixed) {
  // With an empty umask, no bit is removed by chance, so the strict modes below have to come from
  // the write itself.
  testing::ScopedUmask umask(0);
  std::filesystem::create_directories(dir());
  ::chmod(dir().c_str(), 0755);
  testing::put(temp_file(), "left over from a crash, much longer than any record would be ....");
  ::chmod(temp_file().c_str(), 0644);

  ASSERT_TRUE(write_unlocked(sample_session()));
  EXPECT_EQ(testing::mode_of(dir()), 0700u);
  EXPECT_EQ(testing::mode_of(session_path()), 0600u);
  EXPECT_FALSE(std::filesystem::exists(temp_file()));
  // Equality with the whole record shows that nothing of the leftover text ended up in the session
  // file.
  EXPECT_EQ(read(), sample_session());
}

TEST_F(SessionStoreTest, MissingAncestorsAreCreated) {
  const auto deep = dir() / "x" / "y" / "s.json";
  ASSERT_TRUE(write_to(deep, sample_session()));
  EXPECT_EQ(read_from(deep).value(), sample_session());
  EXPECT_FALSE(std::filesystem::exists(temp_path_for(deep, static_cast<long>(::getpid()))));
}

TEST_F(SessionStoreTest, FailedWriteLeavesThePreviousFileUntouched) {
  ASSERT_TRUE(write_unlocked(sample_session("u1:o1", 1000)));
  const std::string before = testing::slurp(session_path());
  // A directory at that name makes the open fail even for root, whom missing permission bits would
  // not stop.
  std::filesystem::create_directories(temp_file());  // the temporary file cannot be opened

  // Another user with a later expiry, so the write cannot be skipped as stale and has to reach the
  // failing open.
  auto w = write_unlocked(sample_session("u2:o2", 2000));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), SessionError::Kind::Io);
  EXPECT_EQ(w.error().display().rfind("session io: open ", 0), 0u) << w.error().display();
  EXPECT_EQ(testing::slurp(session_path()), before);
}

TEST_F(SessionStoreTest, ParentThatIsAFileFailsTheWrite) {
  // A regular file stands where the path needs a directory, so the parent can be neither created
  // nor entered.
  testing::put(dir() / "f", "x");
  auto w = write_to(dir() / "f" / "s.json", sample_session());
  ASSERT_FALSE(w);
  EXPECT_NE(w.error().display().find("Not a directory"), std::string::npos) << w.error().display();
}

// Another local user who can plant links in the runtime directory must not
// get the tokens written into a file of their choosing.
TEST_F(SessionStoreTest, LinksAtTheTemporaryOrTheSessionNameAreReplacedNotFollowed) {
  const auto outside = dir().parent_path() / "outside";
  testing::put(outside, "untouched");
  std::filesystem::create_directories(dir());
  // First the link sits at the temporary name, which a plain open for writing would follow into
  // the outside file.
  std::filesystem::create_symlink(outside, temp_file());
  ASSERT_TRUE(write_unlocked(sample_session("u1:o1", 1000)));
  EXPECT_EQ(testing::slurp(outside), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(session_path()));
  EXPECT_EQ(read(), sample_session("u1:o1", 1000));

  // The session file has to go first, since a link cannot be created at a name that exists.
  ASSERT_TRUE(clear());
  std::filesystem::create_symlink(outside, session_path());
  ASSERT_TRUE(write_unlocked(sample_session("u1:o1", 2000)));
  EXPECT_EQ(testing::slurp(outside), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(session_path()));
  EXPECT_EQ(testing::mode_of(session_path()), 0600u);

  for (const auto& marker : {logout_marker_path(), audit_log_path()}) {
    std::filesystem::create_symlink(outside, marker);
  }
  EXPECT_FALSE(clear_session_credential());  // the marker link is refused
  EXPECT_EQ(testing::slurp(outside), "untouched");
}

TEST_F(SessionStoreTest, ARuntimeDirectoryOfAnotherUserIsRefusedAndNothingWritten) {
  // Giving a directory to another user takes root rights, so the test is skipped for ordinary
  // users.
  if (::geteuid() != 0) GTEST_SKIP() << "needs a directory owned by another user";
  std::filesystem::create_directories(dir());
  ASSERT_EQ(::chown(dir().c_str(), 65534, 65534), 0);
  auto w = write_unlocked(sample_session());
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().display(), "session io: unsafe runtime directory " + dir().string() +
                                     ": not owned by the current user");
  WriteCredentialArgs args;
  args.access_token = "A";
  args.refresh_token = "R";
  args.updated_by = "test";
  auto write = write_session_credential(args);
  ASSERT_FALSE(write);
  // These two calls return a plain string as their error, and only its ending is compared.
  EXPECT_TRUE(write.error().ends_with(": not owned by the current user")) << write.error();
  auto cleared = clear_session_credential();
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().ends_with(": not owned by the current user")) << cleared.error();
  // The refusal comes before any output: not even the logout marker or an audit line is left in
  // the directory.
  for (const auto& name : {session_path(), logout_marker_path(), audit_log_path()}) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
}

TEST_F(SessionStoreTest, AFileAboveOneMebibyteIsRefusedAsUnreadable) {
  // Ends inside an open string under an unknown key, which readers ignore. Padding it changes the
  // file's size but not its validity, so size is the only ground for refusal.
  const std::string head = R"({"version": 1, "accessToken": "A", "refreshToken": "R",
      "expiresAt": 1, "updatedAt": 1, "updatedBy": "x", "pad": ")";
  struct Case {
    std::size_t size;
    bool readable;
  };
  // The limit itself is still accepted and one byte more is not; 20u << 20 is 20 MiB, far beyond
  // it.
  for (const Case c : {Case{kMaxSessionFileBytes, true}, Case{kMaxSessionFileBytes + 1, false},
                       Case{20u << 20, false}}) {
    SCOPED_TRACE(c.size);
    // The 2 stands for the closing quote and brace, so the total comes to exactly c.size bytes.
    testing::put(session_path(), head + std::string(c.size - head.size() - 2, 'x') + "\"}");
    ASSERT_EQ(std::filesystem::file_size(session_path()), c.size);
    auto got = read_from(session_path());
    EXPECT_EQ(got.has_value(), c.readable);
    if (!c.readable) {
      EXPECT_EQ(got.error().display(),
                "session io: read " + session_path().string() + ": larger than 1048576 bytes");
    }
  }
}

TEST_F(SessionStoreTest, ClearRemovesTheFileAndAMissingFileIsFine) {
  EXPECT_TRUE(clear());
  EXPECT_FALSE(read());
  ASSERT_TRUE(write_unlocked(sample_session()));
  EXPECT_TRUE(read());
  EXPECT_TRUE(clear());
  EXPECT_FALSE(std::filesystem::exists(session_path()));
  EXPECT_FALSE(read());
  EXPECT_TRUE(clear());

  // A directory in place of the file makes the removal fail, which must be reported, unlike a
  // missing file.
  std::filesystem::create_directories(session_path());  // cannot be unlinked
  auto c = clear();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().display().rfind("session io: remove ", 0), 0u) << c.error().display();
}

TEST_F(SessionStoreTest, ReadOfAnIncompleteFileIsNothingWhileReadFromExplains) {
  testing::put(session_path(), R"({"version": 1, "accessToken": "A", "refreshToken": "R",
      "expiresAt": 1, "updatedBy": "x"})");
  // The same file seen both ways: read() only says there is no session, read_from() names the
  // missing key.
  EXPECT_FALSE(read());
  auto r = read_from(session_path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "session io: missing key `updatedAt`");

  auto missing = read_from(dir() / "absent.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().display().find("No such file or directory"), std::string::npos);
}

// A writer killed at random moments leaves a whole record, old or new, and
// possibly its temporary file, never a torn session file.
TEST_F(SessionStoreTest, WriterKilledAtRandomMomentsNeverLeavesATornFile) {
  // The seed is shown on failure so that the same delays can be run again, though the moment each
  // kill lands still varies.
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 15'000);
  constexpr int kKills = 100;
  for (int i = 0; i < kKills; ++i) {
    Child writer({"write-loop"});
    // From this line on a whole record has to be in place, because a delay of 0 may kill the
    // writer at once and the file is read right after.
    ASSERT_EQ(writer.read_line(), "writing");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    writer.kill(SIGKILL);
    const int status = writer.wait();
    // Confirms that the writer died from the kill; one that had ended by itself would not have
    // been interrupted at all.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "iteration " << i;

    auto left = read_from(session_path());
    ASSERT_TRUE(left) << "iteration " << i << ": " << left.error().display();
    // A file could parse and still mix values of two writes, so the record is also checked for
    // belonging to a single round of the loop.
    ASSERT_TRUE(testing::loop_record_index(*left)) << "iteration " << i << ": torn record";
  }
}

TEST_F(SessionStoreTest, LockFreeReadersSeeOnlyWholeRecordsDuringWrites) {
  Child writer({"write-loop"});
  ASSERT_EQ(writer.read_line(), "writing");
  std::set<long long> seen;
  // Stops at 200 different records or 3000 reads, whichever comes first, so a slow writer cannot
  // keep the test running.
  for (int i = 0; i < 3000 && seen.size() < 200; ++i) {
    auto s = read_from(session_path());
    ASSERT_TRUE(s) << s.error().display();
    auto index = testing::loop_record_index(*s);
    ASSERT_TRUE(index) << "torn record";
    seen.insert(*index);
  }
  EXPECT_GT(seen.size(), 1u);  // the writer was really writing meanwhile
}

}  // namespace
}  // namespace orvane_session
