/*
 * Exercises the read, write and clear commands for the session credential against real files. A
 * table of steps drives the sign-in and sign-out states, guards included, and compares the
 * resulting view and files with the expected state. Other tests cover the stored fields, the audit
 * log, a lock held by another process, and failures forced by putting directories where files
 * belong. The state lives in the session file and the logout marker, and the tests look at both.
 */
#include <unistd.h>

#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "orvane_session/ipc.h"
#include "orvane_session/json.h"
#include "orvane_session/store.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both tokens are derived from the user, so records of different users differ in tokens as well as
// in key. The org id stays "o1" whatever the key says.
WriteCredentialArgs args_for(const std::string& user, std::int64_t expires_at = 10'000) {
  WriteCredentialArgs a;
  a.access_token = "access-" + user;
  a.refresh_token = "refresh-" + user;
  a.expires_at = expires_at;
  a.org_id = "o1";
  a.user_key = user;
  a.scopes = {"quilora:code:read"};
  a.updated_by = "test";
  return a;
}

// Copies the four values a guard compares, so a guard made from a fresh read matches the stored
// record.
SessionWriteGuard guard_of(const SessionReadView& v) {
  return {v.access_token, v.refresh_token, v.user_key, v.updated_at};
}

class CredentialTest : public testing::RuntimeDirTest {};

// Steps of the state-machine table.
enum class Op {
  Write,             // no guard
  WriteNullGuard,    // a guard of four nulls
  WriteSeenGuard,    // a guard taken from the current read
  WriteOlderGuard,   // the current read's guard with an earlier "updatedAt"
  WriteGuardNoTime,  // the current read's guard without "updatedAt"
  Clear,
  OtherToolWrites,  // another program writes the file directly
};

struct Step {
  Op op;
  std::string user;        // whose record a write carries
  std::string error = {};  // "" when the step succeeds
};

// Empty means neither a record nor a sign-out is known, and a read yields nothing. SignedOut means
// the marker exists without a session file. SignedIn needs the session file, whether or not a
// marker lies beside it.
enum class State { Empty, SignedIn, SignedOut };

struct MachineCase {
  const char* name;
  std::vector<Step> steps;
  State state;
  std::string user = {};  // for SignedIn
};

// Carries out one step and checks its result. A failed ASSERT in here leaves only this function;
// the remaining steps of the case still run.
void run(const Step& step) {
  SCOPED_TRACE(step.user);
  WriteCredentialArgs args = args_for(step.user);
  // Read before the step acts, so the guards below describe the state that the write is going to
  // meet.
  const auto seen = read_session_credential();
  std::expected<void, std::string> result;
  switch (step.op) {
    case Op::Write:
      result = write_session_credential(args);
      break;
    case Op::WriteNullGuard:
      args.expected_session = SessionWriteGuard{};
      result = write_session_credential(args);
      break;
    case Op::WriteSeenGuard:
    case Op::WriteOlderGuard:
    case Op::WriteGuardNoTime:
      ASSERT_TRUE(seen);
      args.expected_session = guard_of(*seen);
      // One less than the stored time is enough to refuse the write, as the other three values
      // still match.
      if (step.op == Op::WriteOlderGuard) args.expected_session->updated_at = seen->updated_at - 1;
      // An unset time is not a wildcard: the table expects this guard to be refused although the
      // tokens and the key agree.
      if (step.op == Op::WriteGuardNoTime) args.expected_session->updated_at.reset();
      result = write_session_credential(args);
      break;
    case Op::Clear:
      result = clear_session_credential();
      break;
    case Op::OtherToolWrites: {
      // Goes straight to the store, past the lock, the guard and the marker. A marker left by an
      // earlier clear therefore stays beside the new file.
      Session s = testing::sample_session(step.user, 10'000);
      ASSERT_TRUE(write_unlocked(s));
      return;
    }
  }
  if (step.error.empty()) {
    EXPECT_TRUE(result) << result.error();
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), step.error);
  }
}

TEST_F(CredentialTest, StateMachineOfWritesGuardsAndClears) {
  const std::string changed(kSessionChanged);
  // Three rules meet in this table. A guard must match what a read shows, so four nulls pass only
  // while nothing is known: after a clear they are refused, since a sign-out is a state of its
  // own. A write without a guard goes through in either case. A session file beats the marker:
  // Clear followed by OtherToolWrites for u3:o3 reads as u3:o3 signed in.
  const std::vector<MachineCase> cases = {
      {"nothing yet", {}, State::Empty},
      {"write without guard signs in", {{Op::Write, "u1:o1"}}, State::SignedIn, "u1:o1"},
      {"null guard seeds an empty directory",
       {{Op::WriteNullGuard, "u1:o1"}},
       State::SignedIn,
       "u1:o1"},
      {"clear from empty signs out", {{Op::Clear, ""}}, State::SignedOut},
      {"clear signs out", {{Op::Write, "u1:o1"}, {Op::Clear, ""}}, State::SignedOut},
      {"null guard after a sign-out is refused",
       {{Op::Write, "u1:o1"}, {Op::Clear, ""}, {Op::WriteNullGuard, "u1:o1", changed}},
       State::SignedOut},
      {"write without guard lifts a sign-out",
       {{Op::Write, "u1:o1"}, {Op::Clear, ""}, {Op::Write, "u2:o1"}},
       State::SignedIn,
       "u2:o1"},
      {"guard of the seen record passes",
       {{Op::Write, "u1:o1"}, {Op::WriteSeenGuard, "u2:o1"}},
       State::SignedIn,
       "u2:o1"},
      {"null guard over a record is refused",
       {{Op::Write, "u1:o1"}, {Op::WriteNullGuard, "u2:o1", changed}},
       State::SignedIn,
       "u1:o1"},
      {"guard with an older updatedAt is refused",
       {{Op::Write, "u1:o1"}, {Op::WriteOlderGuard, "u2:o1", changed}},
       State::SignedIn,
       "u1:o1"},
      {"guard without updatedAt is refused",
       {{Op::Write, "u1:o1"}, {Op::WriteGuardNoTime, "u2:o1", changed}},
       State::SignedIn,
       "u1:o1"},
      {"another tool's record wins over the marker",
       {{Op::Clear, ""}, {Op::OtherToolWrites, "u3:o3"}},
       State::SignedIn,
       "u3:o3"},
      {"a seen guard passes over another tool's record after a sign-out",
       {{Op::Clear, ""}, {Op::OtherToolWrites, "u3:o3"}, {Op::WriteSeenGuard, "u4:o1"}},
       State::SignedIn,
       "u4:o1"},
      {"two clears in a row",
       {{Op::Write, "u1:o1"}, {Op::Clear, ""}, {Op::Clear, ""}},
       State::SignedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the directory itself, so each case starts without a session file or a marker, and
    // its first write or clear has to create the directory again.
    std::filesystem::remove_all(dir());
    for (const auto& step : c.steps) run(step);

    const auto view = read_session_credential();
    switch (c.state) {
      case State::Empty:
        EXPECT_FALSE(view);
        // An absent view becomes JSON null, not an empty object.
        EXPECT_EQ(to_json(view), nullptr);
        break;
      case State::SignedIn:
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->logged_out);
        EXPECT_EQ(view->user_key, c.user);
        EXPECT_TRUE(std::filesystem::exists(session_path()));
        break;
      case State::SignedOut:
        ASSERT_TRUE(view);
        // The view is a fixed value: nothing of the former user, such as key or tokens, may show
        // through.
        EXPECT_EQ(*view, signed_out_view());
        EXPECT_FALSE(std::filesystem::exists(session_path()));
        EXPECT_TRUE(std::filesystem::exists(logout_marker_path()));
        break;
    }
  }
}

TEST_F(CredentialTest, ViewsSerialiseWithTheirKeysInOrder) {
  Session s = testing::sample_session("", 1234);
  s.org_id = "o1";
  s.id_token.reset();
  s.updated_at = 99;
  // Compared as whole text because the order of the keys is part of what is checked. Absent
  // optional values are written as null, not left out.
  EXPECT_EQ(dump_compact(to_json(view_of(s))),
            R"({"loggedOut":false,"accessToken":"A","refreshToken":"R","idToken":null,)"
            R"("expiresAt":1234,"orgId":"o1","userKey":":o1","scopes":["quilora:code:read"],)"
            R"("updatedBy":"desktop","updatedAt":99})");
  EXPECT_EQ(dump_compact(to_json(signed_out_view())),
            R"({"loggedOut":true,"accessToken":"","refreshToken":"","idToken":null,)"
            R"("expiresAt":0,"orgId":null,"userKey":"","scopes":[],"updatedBy":"logout",)"
            R"("updatedAt":0})");
  s.id_token = "I";
  // The org id is still "o1" here, so the result shows that a stored user key is used as it is and
  // not rebuilt from the org.
  s.user_key = "u:o";
  const auto json = to_json(view_of(s));
  EXPECT_EQ(json["idToken"], "I");
  EXPECT_EQ(json["userKey"], "u:o");
}

TEST_F(CredentialTest, WriteStoresVersionOneAndTheTimeBeforeTheLock) {
  // The old record belongs to another user, so its expiry plays no part and the write replaces it.
  // Its version 7 must not carry over.
  testing::put(session_path(), R"({"version": 7, "accessToken": "old", "refreshToken": "R",
      "expiresAt": 1, "updatedAt": 1, "updatedBy": "x", "userKey": "other"})");
  // The times taken before and after the call bracket the stored one, which avoids relying on an
  // exact clock value.
  const auto before = now_ms();
  WriteCredentialArgs args = args_for("u1:o1");
  args.id_token.reset();
  args.org_id.reset();
  ASSERT_TRUE(write_session_credential(args));
  const auto after = now_ms();
  auto stored = read();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, 1u);
  EXPECT_GE(stored->updated_at, before);
  EXPECT_LE(stored->updated_at, after);
  EXPECT_EQ(stored->access_token, "access-u1:o1");
  // Unlike in the views, an unset org id is left out of the file altogether.
  EXPECT_EQ(testing::slurp(session_path()).find("orgId"), std::string::npos);
}

TEST_F(CredentialTest, GuardUserKeyMatchesTheDerivedKeyOfTheStoredRecord) {
  Session s = testing::sample_session("", 1000);
  s.user_key.reset();
  s.org_id = "o1";
  ASSERT_TRUE(write_unlocked(s));
  WriteCredentialArgs args = args_for("u1:o1", 2000);
  // The stored record has no user key, so the guard has to carry the derived one: an empty user, a
  // colon and the org, ":o1". A guard comparing the raw field would refuse this write.
  args.expected_session = SessionWriteGuard{"A", "R", ":o1", s.updated_at};
  EXPECT_TRUE(write_session_credential(args));
  EXPECT_EQ(read()->user_key, "u1:o1");
}

TEST_F(CredentialTest, SkippedStaleWriteStillSucceedsAndLiftsTheSignOut) {
  ASSERT_TRUE(clear_session_credential());
  ASSERT_TRUE(write_unlocked(testing::sample_session("u1:o1", 5000)));  // another tool
  const std::string stored = testing::slurp(session_path());
  // Same user, but expiring at 4000 against the stored 5000, so the store keeps its record and
  // still reports success. The command then goes on to remove the marker.
  WriteCredentialArgs args = args_for("u1:o1", 4000);
  ASSERT_TRUE(write_session_credential(args));
  EXPECT_EQ(testing::slurp(session_path()), stored);
  EXPECT_FALSE(std::filesystem::exists(logout_marker_path()));
}

// Returns the parsed lines of the audit log and, on request, their raw text. A line that does not
// parse makes value() throw, which fails the test.
std::vector<nlohmann::ordered_json> audit_lines(std::vector<std::string>* raw = nullptr) {
  std::istringstream in(testing::slurp(audit_log_path()));
  std::vector<nlohmann::ordered_json> out;
  for (std::string line; std::getline(in, line);) {
    if (raw) raw->push_back(line);
    out.push_back(parse_strict(line).value());
  }
  return out;
}

TEST_F(CredentialTest, EachClearWritesTheMarkerAndOneAuditLine) {
  // With nothing masked out, the modes checked at the end are the ones the code asks for and do
  // not depend on the caller's umask.
  testing::ScopedUmask umask(0);
  ASSERT_TRUE(write_session_credential(args_for("u1:o1")));
  const auto before = now_ms();
  ASSERT_TRUE(clear_session_credential());
  // The second clear finds no session file, yet it must succeed and add a line of its own.
  ASSERT_TRUE(clear_session_credential());
  const auto after = now_ms();

  std::vector<std::string> raw;
  const auto lines = audit_lines(&raw);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Printing the parsed line again has to give the same bytes, which rules out extra spaces or
    // trailing text.
    EXPECT_EQ(raw[i], dump_compact(lines[i]));  // compact, nothing else on the line
    std::vector<std::string> keys;
    for (const auto& [k, v] : lines[i].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"at", "event", "pid", "process"}));
    EXPECT_EQ(lines[i]["event"], "explicit_logout");
    EXPECT_EQ(lines[i]["pid"], ::getpid());
    EXPECT_EQ(lines[i]["process"], "orvane_session_ipc_test");
    EXPECT_GE(lines[i]["at"].get<std::int64_t>(), before);
    EXPECT_LE(lines[i]["at"].get<std::int64_t>(), after);
  }
  const std::string marker = testing::slurp(logout_marker_path());
  // The marker holds the time of the latest clear, the same number as in the last audit line.
  EXPECT_EQ(marker, std::to_string(lines[1]["at"].get<std::int64_t>()));
  // Both clears may fall within one millisecond, so equal times are allowed.
  EXPECT_GE(lines[1]["at"].get<std::int64_t>(), lines[0]["at"].get<std::int64_t>());

  EXPECT_EQ(testing::mode_of(audit_log_path()), 0600u);
  EXPECT_EQ(testing::mode_of(logout_marker_path()), 0666u);  // not a credential
}

TEST_F(CredentialTest, LockHeldElsewhereMakesWriteAndClearBusyAfterFiveSeconds) {
  ASSERT_TRUE(write_session_credential(args_for("u1:o1")));
  const std::string before = testing::slurp(session_path());
  testing::Child holder({"hold-lock", "-"});  // holds until told: longer than 5 s
  ASSERT_EQ(holder.read_line(), "locked");

  const auto start = Clock::now();
  // Both commands are measured from one common start, so a command that had to wait for the other
  // would show up as too slow.
  auto timed = [start](auto command) {
    auto result = command();
    return std::make_pair(result, Clock::now() - start);
  };
  // Run at the same time, the two waits take about five seconds together instead of ten. The write
  // is for a new user, so the store would accept it; an unchanged file shows that the lock stopped
  // it.
  auto write = std::async(std::launch::async, timed,
                          [] { return write_session_credential(args_for("u2:o2", 99'999)); });
  auto clear = std::async(std::launch::async, timed, [] { return clear_session_credential(); });
  for (auto* pending : {&write, &clear}) {
    auto [result, took] = pending->get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kSessionLockBusy);
    // The lower bound proves that the command waited its full time; the upper one leaves three
    // seconds for a slow machine.
    EXPECT_GE(took, 5000ms);
    EXPECT_LT(took, 8000ms);
  }
  holder.write_line("release");
  // A busy command must leave no trace: the same bytes in the session file, no marker and no audit
  // line.
  EXPECT_EQ(testing::slurp(session_path()), before);
  EXPECT_FALSE(std::filesystem::exists(logout_marker_path()));
  EXPECT_FALSE(std::filesystem::exists(audit_log_path()));
}

TEST_F(CredentialTest, WriteWaitsForAShortHoldOfAnotherProcess) {
  // No release is sent, so the hold has to end by itself before the write gives up.
  testing::Child holder({"hold-lock", "300"});
  ASSERT_EQ(holder.read_line(), "locked");
  EXPECT_TRUE(write_session_credential(args_for("u1:o1")));
  EXPECT_EQ(read_session_credential()->user_key, "u1:o1");
}

TEST_F(CredentialTest, FailuresReportTheirCauseAndKeepTheState) {
  // The store cannot write: "session io: ..."; the marker stays.
  ASSERT_TRUE(clear_session_credential());
  // A directory at the temporary name can neither be unlinked nor opened for writing, so the store
  // fails in its open step.
  std::filesystem::create_directories(temp_path_for(session_path(), ::getpid()));
  auto w = write_session_credential(args_for("u1:o1"));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().rfind("session io: open ", 0), 0u) << w.error();
  EXPECT_TRUE(std::filesystem::exists(logout_marker_path()));
  std::filesystem::remove(temp_path_for(session_path(), ::getpid()));

  // The marker cannot be written: its own error text, the session kept.
  ASSERT_TRUE(write_session_credential(args_for("u1:o1")));
  // The marker is written before the session file is deleted. When that first step fails, the user
  // is still signed in.
  std::filesystem::create_directories(logout_marker_path());
  auto c = clear_session_credential();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().rfind("open " + logout_marker_path().string() + ": ", 0), 0u) << c.error();
  EXPECT_TRUE(read());
  std::filesystem::remove(logout_marker_path());

  // The session file cannot be deleted: "session io: ...", the marker written.
  ASSERT_TRUE(clear());
  // With an entry inside, the session path is a directory that unlink refuses. The marker is
  // already written by then, while the audit line is only added once the deletion has worked.
  std::filesystem::create_directories(session_path() / "x");
  auto c2 = clear_session_credential();
  ASSERT_FALSE(c2);
  EXPECT_EQ(c2.error().rfind("session io: remove ", 0), 0u) << c2.error();
  EXPECT_TRUE(std::filesystem::exists(logout_marker_path()));
  EXPECT_EQ(audit_lines().size(), 1u);  // only the first, successful clear
}

// The empty expectedSession is a guard of four nulls. It passes because this test starts with no
// record and no marker.
TEST_F(CredentialTest, AnotherProcessWritesThroughTheSameCommands) {
  testing::Child writer({"write-credential",
                         R"({"accessToken": "a", "refreshToken": "r", "expiresAt": 5,
                             "scopes": [], "updatedBy": "cli", "userKey": "u9:o9",
                             "expectedSession": {}})"});
  EXPECT_EQ(writer.read_line(), "ok");
  auto view = read_session_credential();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->user_key, "u9:o9");
  EXPECT_EQ(view->updated_by, "cli");
}

}  // namespace
}  // namespace orvane_session
