// The built `orvane` binary, run as a person or a script would run it.

#include <gtest/gtest.h>

#include "daemon_fixture.h"
#include "orvane_session/store.h"
#include "test_http_server.h"
#include "test_process.h"

namespace orvane_cli {
namespace {

using nlohmann::json;
using orvane_session::testing::ScopedEnv;
using orvane_session::testing::TempDir;
using orvane_test::CannedResponse;
using orvane_test::RecordedRequest;
using orvane_test::TestHttpServer;

// Callers list only the words after `orvane`; the path of the built binary is put in front here.
// The input is what the command reads from standard input.
orvane_test::Finished orvane(std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), ORVANE_CLI);
  return orvane_test::run(args, input);
}

// Counts newline characters, so text without a final newline comes out one lower than the lines a
// reader sees.
size_t lines(const std::string& text) {
  return static_cast<size_t>(std::ranges::count(text, '\n'));
}

// Every failure: status 1 and exactly one line on standard error.
void expect_failure(const orvane_test::Finished& r, const std::string& error_part) {
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find(error_part), std::string::npos) << r.err;
}

// A private runtime directory and home for each test.
class CliTest : public ::testing::Test {
 protected:
  CliTest()
      : runtime_env_("ORVANE_SESSION_RUNTIME_DIR", (dir_.path() / "runtime").string()),
        home_env_("HOME", (dir_.path() / "home").string()) {}

  // Writes a session straight to the store, without the binary. The expiry is relative to now:
  // 600'000 is ten minutes, which the tests treat as fresh, and 1'000 is one second, treated as
  // stale. The refresh token `refresh-1` is the one the logout test expects to see revoked.
  void store(const std::string& access, std::int64_t valid_for_ms) {
    orvane_session::Session s;
    s.access_token = access;
    s.refresh_token = "refresh-1";
    s.expires_at = orvane_session::now_ms() + valid_for_ms;
    s.user_key = "u1:o1";
    s.updated_at = orvane_session::now_ms();
    s.updated_by = "test";
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(orvane_session::write_unlocked(s));
  }

  // Must stay above the two environment members: members are constructed in declaration order, and
  // both of those read dir_.path().
  TempDir dir_;
  ScopedEnv runtime_env_;
  ScopedEnv home_env_;
};

struct UsageCase {
  std::vector<std::string> args;
  int exit_code;
  std::string out_part;  // in stdout (exit 0) or stderr (exit 1)
};

// None of these cases needs a session, a backend or a running app. Even the JSON errors come
// first, since the handlers parse BODY, PAYLOAD, --args and --body before they contact anything.
TEST_F(CliTest, UsageHelpAndArgumentErrors) {
  const std::vector<UsageCase> cases = {
      {{}, 1, "usage: orvane COMMAND"},
      {{"--help"}, 0, "commands:"},
      {{"frob"}, 1, "unknown command `frob`"},
      {{"session", "--help"}, 0, "usage: orvane session [options]"},
      {{"session", "write", "--help"}, 0, "usage: orvane session write"},
      {{"logout", "--help"}, 0, "usage: orvane logout"},
      {{"token", "--help"}, 0, "backend API base (default " ORVANE_API_BASE ";"},
      {{"--help"}, 0, "use the backend at " ORVANE_API_BASE "\n"},
      {{"--version"}, 0, "orvane " ORVANE_VERSION "\n"},
      {{"api", "GET", "/x", "--help"}, 0, "usage: orvane api [options] METHOD PATH [BODY]"},
      {{"control", "--help"}, 0, "--body JSON"},
      {{"emit", "--help"}, 0, "usage: orvane emit EVENT [PAYLOAD]"},
      {{"status", "--help"}, 0, "usage: orvane status"},
      {{"token", "--bogus"}, 1, "unknown option --bogus for `orvane token`"},
      {{"token", "--api-base"}, 1, "--api-base needs a value (URL)"},
      {{"session", "--show-tokens=yes"}, 1, "--show-tokens takes no value"},
      {{"emit"}, 1, "`orvane emit` needs EVENT [PAYLOAD]"},
      {{"emit", "a", "1", "2"}, 1, "too many arguments for `orvane emit`: 2"},
      {{"emit", "e", "{bad"}, 1, "PAYLOAD is not valid JSON"},
      {{"api", "GET", "/x", "{bad"}, 1, "BODY is not valid JSON"},
      {{"control", "emit", "--args", "{"}, 1, "--args is not valid JSON"},
      {{"control", "api", "--body=[1,"}, 1, "--body is not valid JSON"},
  };
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // Shows the joined command line in a failure message, so the case that broke can be told from
    // the others.
    SCOPED_TRACE(shown);
    auto r = orvane(c.args);
    if (c.exit_code == 0) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_NE(r.out.find(c.out_part), std::string::npos) << r.out;
    } else {
      expect_failure(r, c.out_part);
    }
  }
}

// Follows one session through several runs of the binary. The steps depend on their order, because
// each run sees what the earlier ones left on disk.
TEST_F(CliTest, SessionWriteShowAndLogout) {
  auto r = orvane({"session"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "null\n");

  // The input has no scopes and no updatedBy, so the checks below see the defaults that
  // run_session_write fills in.
  r = orvane({"session", "write"},
             R"({"accessToken":"access-0123456789","refreshToken":"refresh-0123456789",)"
             R"("expiresAt":9000000000000,"orgId":"o1","userKey":"u1:o1"})");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  r = orvane({"session"});
  ASSERT_EQ(r.exit_code, 0);
  json view = json::parse(r.out);
  // Shortening keeps the first six and last four characters, so `access-0123456789` becomes
  // `access`, an ellipsis and `6789`. In the refresh token the first six letters are `refres`.
  EXPECT_EQ(view["accessToken"], "access…6789");
  EXPECT_EQ(view["refreshToken"], "refres…6789");
  EXPECT_EQ(view["updatedBy"], "cli");
  EXPECT_EQ(view["scopes"], json::array());
  EXPECT_EQ(view["loggedOut"], false);
  // Searches the whole output, so the full token may not turn up under another key either.
  EXPECT_EQ(r.out.find("access-0123456789"), std::string::npos);

  r = orvane({"session", "--show-tokens"});
  EXPECT_EQ(json::parse(r.out)["accessToken"], "access-0123456789");

  r = orvane({"logout", "--api-base", "http://127.0.0.1:1"});  // nobody there to revoke it
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["loggedOut"], true);
  // Signing out leaves a record behind: a later `session` prints an object whose updatedBy is
  // `logout`, not null as before the first write.
  EXPECT_EQ(json::parse(orvane({"session"}).out)["updatedBy"], "logout");
}

// The cases move through the stages of the command: JSON syntax, the object check, the decoding of
// single fields, and finally the write, which is refused because the expected session is not the
// stored one.
TEST_F(CliTest, SessionWriteRefusesBadInput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "standard input is not valid JSON"},
      {"[]", "standard input must hold a JSON object"},
      {R"({"refreshToken":"r","expiresAt":1})",
       "invalid args `accessToken` for command `session write`: command session write missing "
       "required key accessToken"},
      {R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5})",
       "invalid args `expiresAt` for command `session write`: "},
      {R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":null})",
       "invalid args `scopes` for command `session write`: "},
      {R"({"accessToken":"a","refreshToken":"r","expiresAt":1,)"
       R"("expectedSession":{"accessToken":"someone else's"}})",
       "session changed"},
  };
  for (const auto& [input, error] : cases) {
    SCOPED_TRACE(input);
    expect_failure(orvane({"session", "write"}, input), error);
  }
  // Checked after all the cases, so no refused input may have created the session file, not even
  // the last one, which got as far as the write.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "runtime" / "orvane-session.json"));
}

TEST_F(CliTest, StatusReportsTheSessionWithoutTheApp) {
  store("fresh-token", 600'000);
  auto r = orvane({"status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json status = json::parse(r.out);
  EXPECT_EQ(status["session"]["present"], true);
  EXPECT_EQ(status["session"]["fresh"], true);
  EXPECT_EQ(status["session"]["userKey"], "u1:o1");
  // No control server is started in this fixture, yet the command exits 0 and reports the server
  // as not answering.
  EXPECT_EQ(status["controlServer"]["answering"], false);

  // The far ends of the time range are reported, not wrapped around (another
  // user key, so the stale-write rule lets the older expiry in).
  r = orvane({"session", "write"},
             R"({"accessToken":"a","refreshToken":"r","expiresAt":-9223372036854775808})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = orvane({"status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  status = json::parse(r.out);
  EXPECT_EQ(status["session"]["fresh"], false);
  // The lowest 64-bit expiry minus the current time lies below the type's range, so the clamped
  // minimum is expected. A wrapped result would be a large positive number and would make the
  // session look fresh.
  EXPECT_EQ(status["session"]["expiresInMs"], std::numeric_limits<std::int64_t>::min());
}

// Adds a local backend with canned answers: a refresh returns the token `renewed`, one path
// returns 404, and other paths echo the method, authorization header and body, so a test can see
// what the binary sent.
class CliBackendTest : public CliTest {
 protected:
  TestHttpServer backend_{[](const RecordedRequest& req) -> CannedResponse {
    if (req.target == "/api/v1/auth/refresh") {
      return {200, "application/json", R"({"access_token":"renewed","expires_in":3600})"};
    }
    if (req.target == "/api/v1/missing") return {404, "application/json", R"({"message":"x"})"};
    return {200, "application/json",
            json{{"method", req.method}, {"auth", req.header("authorization")}, {"body", req.body}}
                .dump()};
  }};
};

TEST_F(CliBackendTest, TokenPrintsOnlyTheToken) {
  store("fresh-token", 600'000);
  auto r = orvane({"token", "--api-base", backend_.base_url()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "fresh-token\n");
  // With ten minutes left the stored token is printed as it is; the empty request list shows that
  // no renewal was attempted.
  EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(CliBackendTest, TokenRenewsAStaleSession) {
  store("stale-token", 1'000);
  // Covers the `--api-base=URL` form together with a trailing slash. The base must still come out
  // as one that leads to `/api/v1/auth/refresh`, or the canned refresh answer would not be given.
  auto r = orvane({"token", "--api-base=" + backend_.base_url() + "/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "renewed\n");
  // The renewed token has to be saved as well as printed, so that the next command finds it in the
  // shared session.
  EXPECT_EQ(orvane_session::read()->access_token, "renewed");
}

TEST_F(CliBackendTest, TokenWithoutSessionFails) {
  // The text comes from get_valid_token, and run_token passes it on unaltered.
  expect_failure(orvane({"token", "--api-base", backend_.base_url()}),
                 "无本地会话凭证(请先在桌面端登录)");
}

TEST_F(CliBackendTest, LogoutRevokesTheRefreshTokenBeforeClearing) {
  store("fresh-token", 600'000);
  auto r = orvane({"logout", "--api-base", backend_.base_url()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(json::parse(r.out)["loggedOut"], true);
  auto sent = backend_.requests();
  // Exactly one request is expected, and the checks below take it apart; `refresh-1` is the value
  // store() put in the session.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/api/v1/auth/logout");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(json::parse(sent[0].body), (json{{"refreshToken", "refresh-1"}}));
  // The refresh token in the body is the only credential: the access token is not sent along.
  EXPECT_EQ(sent[0].header("authorization"), "");

  // Signed out already: nothing left to revoke.
  ASSERT_EQ(orvane({"logout", "--api-base", backend_.base_url()}).exit_code, 0);
  // Still the one request from before: with no refresh token left, run_logout skips the backend.
  EXPECT_EQ(backend_.requests().size(), 1u);
}

// Covers the two ways revocation can fail, an error status and no connection at all. Both must end
// in a local sign-out and exit status 0.
TEST_F(CliTest, LogoutSignsOutLocallyWhenTheBackendFails) {
  TestHttpServer failing{[](const RecordedRequest&) { return CannedResponse{503, "", ""}; }};
  std::string gone_base;
  {
    // Destroyed at the end of this block, which leaves an address where nothing should be
    // listening any more.
    TestHttpServer gone{[](const RecordedRequest&) { return CannedResponse{}; }};
    gone_base = gone.base_url();
  }
  for (const auto& [base, reason] :
       {std::pair{failing.base_url(), std::string("HTTP 503")},
        std::pair{gone_base, "HTTP 失败 [" + gone_base + "/api/v1/auth/logout]: "}}) {
    SCOPED_TRACE(base);
    // Stored again for each base, because the previous logout cleared the session and there would
    // be nothing to revoke.
    store("fresh-token", 600'000);
    auto r = orvane({"logout", "--api-base", base});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The failed revocation is a one-line warning on standard error, although the command itself
    // succeeds.
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("backend sign-out failed (signed out locally): " + reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(json::parse(r.out)["loggedOut"], true);
    // read() gives no session after a sign-out, while the printed view above still reports
    // loggedOut.
    EXPECT_FALSE(orvane_session::read());
  }
}

TEST_F(CliBackendTest, ApiUsesTheSessionTokenAndParsesTheBody) {
  store("fresh-token", 600'000);
  // The option stands after three positionals, and BODY goes out in the same compact form it was
  // typed in.
  auto r = orvane({"api", "POST", "/echo", R"({"n":1})", "--api-base", backend_.base_url()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json answer = json::parse(r.out);
  EXPECT_EQ(answer["method"], "POST");
  EXPECT_EQ(answer["auth"], "Bearer fresh-token");
  EXPECT_EQ(answer["body"], R"({"n":1})");

  // This path has no leading slash, unlike `/echo` above; both forms reach the backend below
  // `/api/v1`.
  expect_failure(orvane({"api", "GET", "missing", "--api-base", backend_.base_url()}),
                 R"(HTTP 404 Not Found: {"message":"x"})");
  // An empty METHOD is still a word, so it satisfies the count in parse_args and is refused only
  // when the request is made.
  expect_failure(orvane({"api", "", "codes", "--api-base", backend_.base_url()}),
                 "非法 HTTP method: ");
}

// Against a control server started here the way the app starts it.
class CliControlTest : public orvane_cmd::testing::DaemonTest {
 protected:
  // home_ belongs to the base class, which is constructed first, so its path can be used here.
  CliControlTest() : runtime_env_("ORVANE_SESSION_RUNTIME_DIR", (home_.path() / "rt").string()) {}
  ScopedEnv runtime_env_;
};

TEST_F(CliControlTest, EmitAndControlReachTheApp) {
  start();
  auto r = orvane({"emit", "app:custom", R"({"a":1})"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out), (json{{"ok", true}}));

  // Options follow the positional in a different order from the help text; the request keys come
  // out the same.
  r = orvane({"control", "emit", "--args", "[1,2]", "--target", "t2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;

  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].target, "app:custom");
  // The inner braces make a pair with a string key, which nlohmann reads as the object {"a":1};
  // json{1, 2} below is the array [1,2].
  EXPECT_EQ(calls[0].args, (json{{"a", 1}}));
  EXPECT_EQ(calls[1].target, "t2");
  EXPECT_EQ(calls[1].args, (json{1, 2}));
}

TEST_F(CliControlTest, RefusalsPrintTheBodyAndFail) {
  start();
  auto r = orvane({"control", "invoke", "--target", "reload"});
  expect_failure(r, "the app answered 400: refused invoke reload");
  // The app's body is on standard output even though the command failed, so a script can still
  // read the reason as JSON.
  EXPECT_EQ(json::parse(r.out), (json{{"error", "refused invoke reload"}}));

  // No session has been stored in this test, so the app refuses the backend call for want of a
  // signed-in user.
  r = orvane({"control", "api", "--method", "GET", "--path", "/x"});
  expect_failure(r, "桌面端未登录(无当前用户凭证)");
  EXPECT_EQ(json::parse(r.out), (json{{"error", "桌面端未登录(无当前用户凭证)"}}));
}

TEST_F(CliControlTest, StatusReportsSessionAndServer) {
  start();
  auto r = orvane({"status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json status = json::parse(r.out);
  EXPECT_EQ(status["session"]["present"], false);
  EXPECT_EQ(status["controlServer"]["answering"], true);
  // Holds whatever status the ping receives, as long as it is not 401.
  EXPECT_EQ(status["controlServer"]["tokenAccepted"], true);
  EXPECT_EQ(status["controlServer"]["port"], port_);
  EXPECT_TRUE(status["controlServer"]["roundTripMs"].is_number());
}

// Two different failures: first no endpoint has been written, because start() is not called, then
// one exists but names a port where nobody listens.
TEST_F(CliControlTest, MissingOrStaleEndpointFails) {
  expect_failure(orvane({"emit", "x"}), "no control endpoint of the desktop app (is it running?)");
  std::string dead_port;
  {
    // Used only to obtain a port number that was free a moment ago; it closes with the block.
    TestHttpServer gone{[](const RecordedRequest&) { return CannedResponse{}; }};
    dead_port = std::to_string(gone.port());
  }
  ASSERT_TRUE(orvane_cmd::daemon::write_endpoint("quilora", std::stoi(dead_port), "t"));
  expect_failure(orvane({"emit", "x"}), "127.0.0.1:" + dead_port + " is not answering");
  // The same dead endpoint that makes `emit` fail is only a reported fact for `status`, which
  // exits 0.
  auto r = orvane({"status"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(json::parse(r.out)["controlServer"]["answering"], false);
}

}  // namespace
}  // namespace orvane_cli
