/*
 * Pins down the session record and its JSON file: what a reader accepts or refuses, the exact text
 * a writer produces, how the user key and freshness are derived, the error texts, and where the
 * runtime files live. The constant kFull and the record from full_session() are two forms of the
 * same data, so reading and writing are checked against one pair. File tests put text at
 * session_path() and read it back, record tests work in memory, and path tests change environment
 * variables within nested scopes, whose order decides which setting is in force.
 */
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <functional>

#include <gtest/gtest.h>

#include "orvane_session/session.h"
#include "orvane_session/store.h"
#include "test_support.h"

namespace orvane_session {
namespace {

using testing::RuntimeDirTest;
using testing::ScopedEnv;

// Serves both as input for the reader and as the expected output of the writer, byte for byte. Key
// order, the two-space indent and the lack of a final newline are therefore part of the check.
constexpr const char* kFull = R"({
  "version": 1,
  "accessToken": "A",
  "refreshToken": "R",
  "idToken": "I",
  "expiresAt": 1000,
  "orgId": "o1",
  "userKey": "u1:o1",
  "scopes": [
    "s1",
    "s2"
  ],
  "updatedAt": 500,
  "updatedBy": "desktop"
})";

// Has to match kFull value by value. The version is not set here, so the comparison also relies on
// a new Session starting at version 1.
Session full_session() {
  Session s;
  s.access_token = "A";
  s.refresh_token = "R";
  s.id_token = "I";
  s.expires_at = 1000;
  s.org_id = "o1";
  s.user_key = "u1:o1";
  s.scopes = {"s1", "s2"};
  s.updated_at = 500;
  s.updated_by = "desktop";
  return s;
}

// The minimum a reader needs, with `extra` spliced in after the first key.
std::string minimal_with(const std::string& extra) {
  // A non-empty extra has to begin with a comma, since it lands right after the version's value.
  // The optional keys and scopes are left out, so a case can add them without making a duplicate.
  return R"({"version": 1)" + extra +
         R"(, "accessToken": "A", "refreshToken": "R", "expiresAt": 1000,
            "updatedAt": 500, "updatedBy": "desktop"})";
}

// A case either inspects the record that was read or names a piece of the refusal. A refused case
// should set error_part, because the default empty string is found in every message.
struct FileCase {
  const char* name;
  std::string text;
  std::function<void(const Session&)> check;  // null: the file must be refused
  const char* error_part = "";                // part of the refusal's message
};

class SessionFileTest : public RuntimeDirTest {};

TEST_F(SessionFileTest, ReadsAndRefusesFilesAsTheFormatSays) {
  // Number cases sit on the edges of their types: 4294967295 is the largest 32-bit version and
  // 4294967296 is refused; 9223372036854775807 is the largest time and one more is refused. The
  // notation counts too, so 1.0 and 1e3 fail although their values are whole. Unknown keys are
  // skipped, yet their contents are still checked for duplicates, valid UTF-8 and depth.
  const std::vector<FileCase> cases = {
      {"full record", kFull, [](const Session& s) { EXPECT_EQ(s, full_session()); }},
      {"keys in another order",
       R"({"updatedBy": "cli", "updatedAt": 2, "scopes": [], "expiresAt": 3,
           "refreshToken": "R", "accessToken": "A", "version": 1})",
       [](const Session& s) {
         EXPECT_EQ(s.updated_by, "cli");
         EXPECT_EQ(s.expires_at, 3);
       }},
      {"missing scopes read as none", minimal_with(""),
       [](const Session& s) { EXPECT_TRUE(s.scopes.empty()); }},
      {"null optionals are absent",
       minimal_with(R"(, "idToken": null, "orgId": null, "userKey": null)"),
       [](const Session& s) {
         // A null optional reads the same as a missing key, unlike null for accessToken or scopes,
         // which is an error.
         EXPECT_FALSE(s.id_token);
         EXPECT_FALSE(s.org_id);
         EXPECT_FALSE(s.user_key);
       }},
      {"empty strings are values", minimal_with(R"(, "idToken": "", "orgId": "")"),
       [](const Session& s) {
         // The comparison holds only if the optional has a value, so this tells an empty string
         // from an absent one.
         EXPECT_EQ(s.id_token, "");
         EXPECT_EQ(s.org_id, "");
       }},
      {"any version is accepted", R"({"version": 7, "accessToken": "A", "refreshToken": "R",
          "expiresAt": 1, "updatedAt": 1, "updatedBy": "x"})",
       [](const Session& s) { EXPECT_EQ(s.version, 7u); }},
      {"unknown keys are ignored",
       minimal_with(R"(, "future": {"nested": [1, 2.5, null]}, "other": "x")"),
       [](const Session& s) { EXPECT_EQ(s.access_token, "A"); }},
      {"negative and extreme times",
       R"({"version": 4294967295, "accessToken": "A", "refreshToken": "R",
           "expiresAt": -9223372036854775808, "updatedAt": 9223372036854775807,
           "updatedBy": "x"})",
       [](const Session& s) {
         EXPECT_EQ(s.version, 4294967295u);
         EXPECT_EQ(s.expires_at, INT64_MIN);
         EXPECT_EQ(s.updated_at, INT64_MAX);
       }},
      {"missing updatedBy",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R", "expiresAt": 1,
           "updatedAt": 1})",
       nullptr, "missing key `updatedBy`"},
      {"missing updatedAt",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R", "expiresAt": 1,
           "updatedBy": "x"})",
       nullptr, "missing key `updatedAt`"},
      {"duplicate key", minimal_with(R"(, "accessToken": "B")"), nullptr,
       "duplicate key `accessToken`"},
      {"duplicate key inside an unknown value", minimal_with(R"(, "x": [{"k": 1, "k": 2}])"),
       nullptr, "duplicate key `k`"},
      {"expiry above int64",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R",
           "expiresAt": 9223372036854775808, "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `expiresAt`: expected a signed 64-bit integer"},
      {"expiry beyond 64 bits",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R",
           "expiresAt": 123456789012345678901234567890, "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `expiresAt`"},
      {"expiry with a fraction",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R", "expiresAt": 1.0,
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "found floating-point number"},
      {"expiry with an exponent",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R", "expiresAt": 1e3,
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `expiresAt`"},
      {"expiry as a string",
       R"({"version": 1, "accessToken": "A", "refreshToken": "R", "expiresAt": "1",
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "found a string"},
      {"negative version",
       R"({"version": -1, "accessToken": "A", "refreshToken": "R", "expiresAt": 1,
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `version`"},
      {"version above 32 bits",
       R"({"version": 4294967296, "accessToken": "A", "refreshToken": "R", "expiresAt": 1,
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `version`"},
      {"null access token",
       R"({"version": 1, "accessToken": null, "refreshToken": "R", "expiresAt": 1,
           "updatedAt": 1, "updatedBy": "x"})",
       nullptr, "key `accessToken`: expected a string, found null"},
      {"null scopes", minimal_with(R"(, "scopes": null)"), nullptr, "key `scopes`"},
      {"scope that is not a string", minimal_with(R"(, "scopes": ["a", 1])"), nullptr, "element 1"},
      {"not an object", "[1]", nullptr, "expected a session object"},
      {"trailing garbage", std::string(kFull) + "x", nullptr, "parse error"},
      {"truncated", std::string(kFull).substr(0, 40), nullptr, "parse error"},
      {"empty file", "", nullptr, "parse error"},
      {"invalid UTF-8", minimal_with(", \"x\": \"\xff\""), nullptr, "not valid UTF-8"},
      {"unknown value nested 200 000 deep",
       minimal_with(", \"x\": " + std::string(200'000, '[') + std::string(200'000, ']')), nullptr,
       "nesting deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written to the default path, so that read_from() and read() below look at the same file.
    testing::put(session_path(), c.text);
    auto got = read_from(session_path());
    if (c.check) {
      ASSERT_TRUE(got) << got.error().display();
      c.check(*got);
      // read() has to agree with read_from() on whether there is a session; it just gives nothing
      // where the other gives a reason.
      EXPECT_TRUE(read());
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind(), SessionError::Kind::Io);
      EXPECT_NE(got.error().display().find(c.error_part), std::string::npos)
          << got.error().display();
      // A result of 0 from rfind with start 0 means the text begins with this prefix.
      EXPECT_EQ(got.error().display().rfind("session io: ", 0), 0u);
      EXPECT_FALSE(read());
    }
  }
}

TEST_F(SessionFileTest, WritesThePrettyFormInWriterOrder) {
  ASSERT_TRUE(write_unlocked(full_session()));
  EXPECT_EQ(testing::slurp(session_path()), kFull);

  // Absent optionals lose their key altogether, while empty scopes are still written as an empty
  // list. The version is written as held in the record, not reset to 1.
  Session bare = full_session();
  bare.id_token.reset();
  bare.org_id.reset();
  bare.user_key.reset();
  bare.scopes.clear();
  bare.version = 7;
  EXPECT_EQ(serialize_session(bare), R"({
  "version": 7,
  "accessToken": "A",
  "refreshToken": "R",
  "expiresAt": 1000,
  "scopes": [],
  "updatedAt": 500,
  "updatedBy": "desktop"
})");
}

TEST_F(SessionFileTest, ANullIdTokenIsWrittenBackWithoutTheKey) {
  testing::put(session_path(), minimal_with(R"(, "idToken": null, "orgId": null)"));
  auto s = read_from(session_path());
  ASSERT_TRUE(s);
  // The copy goes to another path, so the text examined below can only come from the writer and
  // not from the file put there by hand.
  ASSERT_TRUE(write_to(dir() / "copy.json", *s));
  const std::string text = testing::slurp(dir() / "copy.json");
  EXPECT_EQ(text.find("idToken"), std::string::npos) << text;
  EXPECT_EQ(text.find("orgId"), std::string::npos) << text;
  // Searching for the bare word also catches a null written for userKey, which the source text
  // leaves out.
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
}

TEST(SessionRecord, RoundTripKeepsEveryValue) {
  Session s = full_session();
  // Mixes characters that JSON must escape (quote, backslash, newline, tab and the control byte 1)
  // with multi-byte UTF-8, which has to come back unchanged.
  s.access_token = "中文 \"quoted\" \\ \n\t\x01";
  s.expires_at = INT64_MIN;
  s.updated_at = -1;
  s.scopes = {"", "a:b:c"};
  auto back = parse_session(serialize_session(s));
  // The error of parse_session() is streamed directly, whereas that of read_from() needs
  // display().
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(SessionRecord, UserKeyFollowsUserKeyThenOrgIdThenLegacy) {
  struct Case {
    std::optional<std::string> user_key, org_id;
    std::string expected;
  };
  // An empty string counts as absent at both steps. With user key "" and organisation "o1" the
  // first step is passed over and the result is ":o1"; with both empty it is the fixed legacy key.
  // The leading colon keeps the place of the missing user part.
  const Case cases[] = {
      {"u1:o1", "o1", "u1:o1"},
      {"u1:o1", std::nullopt, "u1:o1"},
      {"", "o1", ":o1"},
      {std::nullopt, "o1", ":o1"},
      {"", "", "__legacy__"},
      {std::nullopt, "", "__legacy__"},
      {std::nullopt, std::nullopt, "__legacy__"},
  };
  for (const auto& c : cases) {
    Session s;
    s.user_key = c.user_key;
    s.org_id = c.org_id;
    EXPECT_EQ(user_key_of(s), c.expected)
        << c.user_key.value_or("<none>") << " / " << c.org_id.value_or("<none>");
  }
}

TEST(SessionRecord, FreshWhileMoreThanThirtySecondsRemain) {
  struct Case {
    std::int64_t expires_at, now;
    bool fresh;
  };
  // The margin is strict: 1'030'001 - 1'000'000 leaves 30'001 ms and is fresh, exactly 30'000 is
  // not. The rows with INT64_MIN and INT64_MAX cover differences that do not fit in int64, such as
  // INT64_MAX minus -1'000'000, where a wrapped result would turn the answer round.
  const Case cases[] = {
      {1'030'001, 1'000'000, true},  {1'030'000, 1'000'000, false}, {1'000'000, 1'000'000, false},
      {0, 1'000'000, false},         {INT64_MIN, 1'000'000, false}, {INT64_MAX, 1'000'000, true},
      {INT64_MAX, -1'000'000, true}, {INT64_MIN, INT64_MAX, false},
  };
  for (const auto& c : cases) {
    Session s;
    s.expires_at = c.expires_at;
    EXPECT_EQ(is_fresh_at(s, c.now), c.fresh) << c.expires_at << " at " << c.now;
  }
  Session s;
  // is_fresh() reads the clock itself, so the values stay well away from the 30 s edge: 60 s and
  // 20 s leave room for a slow run.
  s.expires_at = now_ms() + 60'000;
  EXPECT_TRUE(is_fresh(s));
  s.expires_at = now_ms() + 20'000;
  EXPECT_FALSE(is_fresh(s));
}

TEST(SessionRecord, NowIsTheWallClockInMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto now = now_ms();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Both bounds include equality, since all three readings may fall in the same millisecond.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(SessionRecord, ErrorsDisplayTheirFixedTexts) {
  EXPECT_EQ(SessionError::io("disk full").display(), "session io: disk full");
  EXPECT_EQ(SessionError::no_session().display(), "无本地会话凭证(请先在桌面端登录)");
  EXPECT_EQ(SessionError::refresh_busy().display(), "凭证续期中,稍后重试");
  EXPECT_EQ(SessionError::refresh_failed("refresh HTTP 401 Unauthorized").display(),
            "续期失败: refresh HTTP 401 Unauthorized");
  EXPECT_EQ(SessionError::io("x").kind(), SessionError::Kind::Io);
  // message() gives the bare detail, without the prefix that display() puts before it.
  EXPECT_EQ(SessionError::refresh_failed("y").message(), "y");
}

TEST(RuntimeDir, ComesFromTheVariableOrTheHomeDirectory) {
  {
    ScopedEnv env("ORVANE_SESSION_RUNTIME_DIR", "/tmp/s");
    EXPECT_EQ(runtime_dir(), "/tmp/s");
    EXPECT_EQ(session_path(), "/tmp/s/orvane-session.json");
    EXPECT_EQ(lock_path(), "/tmp/s/orvane-session.lock");
    EXPECT_EQ(logout_marker_path(), "/tmp/s/orvane-session.logout");
    EXPECT_EQ(audit_log_path(), "/tmp/s/orvane-session.audit.jsonl");
  }
  {
    ScopedEnv env("ORVANE_SESSION_RUNTIME_DIR", "");
    // An empty variable is taken as it stands and does not fall back to the home directory, so the
    // session path becomes relative to the working directory. An empty HOME is treated differently
    // below.
    EXPECT_EQ(runtime_dir(), "");
    EXPECT_EQ(session_path(), "orvane-session.json");
  }
  // Stays in force to the end of the test, as the HOME cases matter only while this variable is
  // unset.
  ScopedEnv unset("ORVANE_SESSION_RUNTIME_DIR", std::nullopt);
  {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(runtime_dir(), "/home/someone/.orvane/runtime");
  }
  const passwd* pw = ::getpwuid(::getuid());
  // The directory is copied into a string because later getpwuid calls may overwrite the record
  // behind pw. A user without an entry gives a null pointer, and then the base is the current
  // directory.
  const std::string base = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : ".";
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv home("HOME", value);  // empty counts as unset
    EXPECT_EQ(runtime_dir(), std::filesystem::path(base) / ".orvane" / "runtime");
  }
}

TEST(RuntimeDir, TemporaryFileReplacesTheExtension) {
  // Only the last extension gives way to "tmp" and the number; a name without one just gets them
  // appended. The directory part stays the same, so the temporary file sits beside its target.
  EXPECT_EQ(temp_path_for("/r/orvane-session.json", 42), "/r/orvane-session.tmp.42");
  EXPECT_EQ(temp_path_for("/r/plain", 7), "/r/plain.tmp.7");
  EXPECT_EQ(temp_path_for("rel.json", 1), "rel.tmp.1");
}

}  // namespace
}  // namespace orvane_session
