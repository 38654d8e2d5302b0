// The backend request helper, reached the way local tools reach it: kind "api"
// through the control server, and directly for contexts without a token.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "../src/engine/charset.h"
#include "daemon_fixture.h"
#include "orvane_cmd/engine/api_http.h"
#include "orvane_session/store.h"
#include "test_http_server.h"

namespace orvane_cmd::testing {
namespace {

using daemon::Json;
using orvane_test::CannedResponse;
using orvane_test::RecordedRequest;
using orvane_test::TestHttpServer;
namespace api = engine::api_http;

// The query is cut off before matching, so "/api/v1/codes?page=1" is answered like
// "/api/v1/codes"; without a '?' find gives npos and substr keeps the whole target. A path outside
// the list gets a 500 that repeats the target, so a wrongly built URL shows up in the failure
// output.
CannedResponse backend_answer(const RecordedRequest& req) {
  std::string path = req.target.substr(0, req.target.find('?'));
  if (path == "/api/v1/codes") return {200, "application/json", R"({"items":[1]})"};
  if (path == "/api/v1/text") return {201, "text/plain", "ok"};
  if (path == "/api/v1/missing") return {404, "application/json", R"({"message": "x"})"};
  if (path == "/api/v1/echo") return {200, "application/json", req.body};
  // These four bytes are 中文 in GBK and are not valid UTF-8, so the forwarding test gets the right
  // text only if the charset parameter is honoured.
  if (path == "/api/v1/gbk") return {200, "text/plain; charset=GBK", "\xD6\xD0\xCE\xC4"};
  return {500, "", "unexpected " + req.target};
}

class ApiForwardingTest : public DaemonTest {
 protected:
  // Credentials are set after the server is running, which works because serve() was given the
  // same auth_ store. The base ends in "/" on purpose: joined with "/codes" it must still reach
  // the backend as "/api/v1/codes", without a doubled slash.
  void SetUp() override {
    start();
    ASSERT_TRUE(auth_->set(daemon::UserAuth{"user-token", backend_.base_url() + "/", "o1"}));
  }
  TestHttpServer backend_{backend_answer};
};

struct ForwardCase {
  const char* name;
  std::string method;
  std::string path;
  Json body;
  // Status of the control server's answer, not the backend's: the "/missing" row expects 400
  // although the backend sent 404, and the 404 survives only inside the error text.
  long status;
  Json answer;
  std::string backend_target;  // empty: the request must not reach the backend
};

// Each row is posted to the control server, then checked from both ends: the answer the client
// got, and the request the backend recorded or did not record.
TEST_F(ApiForwardingTest, ForwardsAndAnswersAsTheTableSays) {
  const std::vector<ForwardCase> cases = {
      {"leading slash", "GET", "/codes", nullptr, 200, {{"items", {1}}}, "/api/v1/codes"},
      {"no leading slash", "GET", "codes", nullptr, 200, {{"items", {1}}}, "/api/v1/codes"},
      {"several slashes and a query",
       "GET",
       "//codes?page=1",
       nullptr,
       200,
       {{"items", {1}}},
       "/api/v1/codes?page=1"},
      {"text answer", "GET", "/text", nullptr, 200, {{"raw", "ok"}}, "/api/v1/text"},
      {"error status with JSON",
       "GET",
       "/missing",
       nullptr,
       400,
       {{"error", R"(HTTP 404 Not Found: {"message":"x"})"}},
       "/api/v1/missing"},
      {"answer in GBK", "GET", "/gbk", nullptr, 200, {{"raw", "中文"}}, "/api/v1/gbk"},
      {"empty method", "", "/codes", nullptr, 400, {{"error", "非法 HTTP method: "}}, ""},
      {"method with a space",
       "GE T",
       "/codes",
       nullptr,
       400,
       {{"error", "非法 HTTP method: GE T"}},
       ""},
      {"lower-case method is an extension method",
       "get",
       "/codes",
       nullptr,
       200,
       {{"items", {1}}},
       "/api/v1/codes"},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend keeps its log across rows, so each row is judged by growth from this count and
    // not by the total.
    size_t before = backend_.requests().size();
    auto response =
        control({{"kind", "api"}, {"method", c.method}, {"path", c.path}, {"body", c.body}});
    EXPECT_EQ(response.status, c.status);
    // Parsing without exceptions turns an answer that is not JSON into a discarded value, which
    // fails the comparison and prints the raw body instead of throwing out of the loop.
    EXPECT_EQ(Json::parse(response.body, nullptr, false), c.answer) << response.body;
    auto seen = backend_.requests();
    if (c.backend_target.empty()) {
      EXPECT_EQ(seen.size(), before);
    } else {
      // Has to be fatal: seen.back() below would be undefined on an empty log, and with no growth
      // it would check the previous row's request.
      ASSERT_EQ(seen.size(), before + 1);
      EXPECT_EQ(seen.back().target, c.backend_target);
      // The method travels as written: "get" must arrive as "get", not as "GET".
      EXPECT_EQ(seen.back().method, c.method);
      EXPECT_EQ(seen.back().header("authorization"), "Bearer user-token");
    }
  }
}

// Compares a request with a body to one whose "body" key is absent. The first must arrive as
// compact JSON with its content type, the second with neither a body nor a content type.
TEST_F(ApiForwardingTest, SendsTheBodyAsJsonOnlyWhenThereIsOne) {
  auto response =
      control({{"kind", "api"}, {"method", "POST"}, {"path", "echo"}, {"body", {{"n", 1}}}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(Json::parse(response.body), (Json{{"n", 1}}));
  control({{"kind", "api"}, {"method", "POST"}, {"path", "echo"}});
  auto seen = backend_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"n":1})");
  EXPECT_EQ(seen[1].header("content-type"), "");
  EXPECT_EQ(seen[1].body, "");
}

// Clearing the store that SetUp filled must take effect on the running server, with the same text
// as when nobody ever signed in.
TEST_F(ApiForwardingTest, WithdrawnCredentialsRefuseAgain) {
  ASSERT_TRUE(auth_->set(std::nullopt));
  auto response = control({{"kind", "api"}, {"method", "GET"}, {"path", "codes"}});
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(Json::parse(response.body), (Json{{"error", daemon::kNoDesktopAuth}}));
}

TEST_F(ApiForwardingTest, UnreachableBackendNamesTheUrl) {
  // Taking the URL from a server that is then destroyed gives a well-formed loopback address on a
  // port that was free a moment ago and where nothing is expected to listen.
  std::string dead_base;
  {
    TestHttpServer gone{backend_answer};
    dead_base = gone.base_url();
  }
  ASSERT_TRUE(auth_->set(daemon::UserAuth{"t", dead_base, std::nullopt}));
  auto response = control({{"kind", "api"}, {"method", "GET"}, {"path", "codes"}});
  EXPECT_EQ(response.status, 400);
  std::string error = Json::parse(response.body).value("error", "");
  // Only the prefix is compared, since what follows is the transport's own error text. The URL in
  // it is the normalized one, with "/api/v1" added to the bare base.
  EXPECT_TRUE(error.starts_with("HTTP 失败 [" + dead_base + "/api/v1/codes]: ")) << error;
}

// A backend that sends the head of an answer and hangs up in the body.
class CutOffBackend {
 public:
  // Binding and listening finish before the constructor returns, so a client may connect at once:
  // the connection waits in the backlog until the thread accepts it.
  explicit CutOffBackend(std::string answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one, which getsockname reads
    // back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Serves exactly one connection and then ends, so each request under test needs its own
    // CutOffBackend. The request is read but not parsed, and closing right after the send is what
    // cuts the body short.
    thread_ = std::thread([this] {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buf[4096];
      (void)::recv(client, buf, sizeof buf, 0);
      (void)::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  ~CutOffBackend() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above wakes an accept that is still waiting, so this join also returns when no
    // client ever came. The descriptor is closed only after the join, because the thread uses fd_
    // until then.
    thread_.join();
    ::close(fd_);
  }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string answer_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Both answers promise 100 body bytes and deliver fewer, 17 in the first and 12 in the second.
// What the caller sees depends on the status that had already arrived.
TEST_F(ApiForwardingTest, AnAnswerCutOffInItsBodyKeepsItsStatus) {
  const std::string head = "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n";
  {
    // With an error status the partial body is still worth reporting: it does not parse as JSON,
    // so it is wrapped as "raw" behind "HTTP 502 Bad Gateway".
    CutOffBackend backend("HTTP/1.1 502 Bad Gateway\r\n" + head + R"({"message":"upstr)");
    ASSERT_TRUE(auth_->set(daemon::UserAuth{"t", backend.base(), std::nullopt}));
    auto response = control({{"kind", "api"}, {"method", "GET"}, {"path", "codes"}});
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(Json::parse(response.body).value("error", ""),
              R"(HTTP 502 Bad Gateway: {"raw":"{\"message\":\"upstr"})");
  }
  {
    // With a success status half a body must not pass for a result, so the call ends as a
    // transport failure that names the URL.
    CutOffBackend backend("HTTP/1.1 200 OK\r\n" + head + R"({"items":[1,)");
    ASSERT_TRUE(auth_->set(daemon::UserAuth{"t", backend.base(), std::nullopt}));
    auto response = control({{"kind", "api"}, {"method", "GET"}, {"path", "codes"}});
    EXPECT_EQ(response.status, 400);
    EXPECT_TRUE(
        Json::parse(response.body).value("error", "").starts_with("HTTP 失败 [" + backend.base()))
        << response.body;
  }
}

TEST_F(ApiForwardingTest, EmptyApiBaseUsesTheDefaultBase) {
  // An optional lets the server be built inside the try block and still live for the rest of the
  // test.
  std::optional<TestHttpServer> fixed;
  try {
    // The default base has a fixed port, so unlike the other backends this one cannot take
    // whichever is free. A failed bind throws, and the test is skipped instead of failing.
    fixed.emplace(backend_answer, 4100);
  } catch (const std::system_error& e) {
    GTEST_SKIP() << "port 4100 is taken on this machine: " << e.what();
  }
  ASSERT_TRUE(auth_->set(daemon::UserAuth{"user-token", "", std::nullopt}));
  auto response = control({{"kind", "api"}, {"method", "GET"}, {"path", "codes"}});
  EXPECT_EQ(response.status, 200) << response.body;
  auto seen = fixed->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v1/codes");
}

// Contexts without a token of their own take the shared session's.
class SessionTokenTest : public ::testing::Test {
 protected:
  // dir_ is declared before env_, so its path already exists here. Reordering the two members
  // would read a directory that is not constructed yet.
  SessionTokenTest() : env_("ORVANE_SESSION_RUNTIME_DIR", (dir_.path() / "runtime").string()) {}

  // Writes a session that expires valid_for_ms from now; the tests choose this margin to land on
  // either side of the renewal threshold.
  void store(std::string access, std::int64_t valid_for_ms) {
    orvane_session::Session s;
    s.access_token = std::move(access);
    s.refresh_token = "r1";
    s.expires_at = orvane_session::now_ms() + valid_for_ms;
    s.updated_at = orvane_session::now_ms();
    s.updated_by = "test";
    ASSERT_TRUE(orvane_session::write_unlocked(s));
  }

  // Calls the helper directly, without a control server, and blocks until the coroutine on
  // runtime_ has finished.
  std::expected<Json, std::string> call(const std::string& path) {
    registry::CommandCtx ctx{"", backend_.base_url(), "", "cli"};
    return runtime_.run(api::http(ctx, "GET", path, nullptr));
  }

  TempDir dir_;
  ScopedEnv env_;
  Runtime runtime_;
  // Answers the refresh route itself and hands everything else to backend_answer, so renewal and
  // the real request land in one log, where their order can be checked.
  TestHttpServer backend_{[](const RecordedRequest& req) -> CannedResponse {
    if (req.target == "/api/v1/auth/refresh") {
      return {200, "application/json", R"({"access_token":"renewed","expires_in":7200})"};
    }
    return backend_answer(req);
  }};
};

// 120 seconds of remaining life count as fresh: the log holds one request and no refresh.
TEST_F(SessionTokenTest, FreshSessionTokenIsSent) {
  store("session-token", 120'000);
  auto answer = call("codes");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  auto seen = backend_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer session-token");
}

// The session still has 10 seconds left but already counts as stale, so renewal happens ahead of
// expiry. The refresh must come first and the real request must carry the new token.
TEST_F(SessionTokenTest, StaleSessionIsRenewedFirst) {
  store("old", 10'000);
  auto answer = call("codes");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  auto seen = backend_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/v1/auth/refresh");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer renewed");
  // The renewed token must also be written back, or later readers of the shared session would
  // still find "old".
  EXPECT_EQ(orvane_session::read()->access_token, "renewed");
}

// Nothing was stored in the fresh directory, so the call must fail with the session's own error
// text before any request goes out.
TEST_F(SessionTokenTest, NoSessionIsTheSessionErrorText) {
  auto answer = call("codes");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "无本地会话凭证(请先在桌面端登录)");
  EXPECT_TRUE(backend_.requests().empty());
}

TEST(NormalizeBase, ShapesBases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://h/x/", "http://h/x/api/v1"},
      {"http://h/api/v1//", "http://h/api/v1"},
      {"http://h", "http://h/api/v1"},
      {"http://h/api/v1", "http://h/api/v1"},
      {"", "/api/v1"},
      {"///", "/api/v1"},
      {"http://h/api/v2", "http://h/api/v2/api/v1"},
  };
  for (const auto& [base, expected] : cases) EXPECT_EQ(api::normalize_base(base), expected) << base;
}

TEST(StatusText, NumberAndReasonPhrase) {
  EXPECT_EQ(api::status_text(401), "401 Unauthorized");
  EXPECT_EQ(api::status_text(404), "404 Not Found");
  EXPECT_EQ(api::status_text(422), "422 Unprocessable Entity");
  // A code without a reason phrase still yields number and text, so messages built from it keep
  // their shape.
  EXPECT_EQ(api::status_text(599), "599 <unknown status code>");
}

// Every row encodes the same character, U+4E2D, in a different way. The UTF-8 mark row is labelled
// latin1, which proves that the mark beats the label.
TEST(DecodeText, FollowsByteOrderMarkThenCharset) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"plain UTF-8", "application/json", "\xE4\xB8\xAD"},
      {"UTF-8 mark", "text/plain; charset=latin1", "\xEF\xBB\xBF\xE4\xB8\xAD"},
      {"UTF-16LE mark", "", std::string("\xFF\xFE\x2D\x4E", 4)},
      {"UTF-16BE mark", "", std::string("\xFE\xFF\x4E\x2D", 4)},
      {"GB18030 label", "text/plain; charset=\"gb18030\"", "\xD6\xD0"},
  };
  for (const auto& [name, content_type, bytes] : cases) {
    EXPECT_EQ(engine::decode_text(bytes, content_type), "中") << name;
  }
  // A byte that is invalid in UTF-8 becomes U+FFFD (EF BF BD) and the text around it survives. The
  // literals are split because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(engine::decode_text("a\xFF"
                                "b",
                                ""),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(engine::decode_text("caf\xE9", "text/plain; charset=ISO-8859-1"), "caf\xC3\xA9");
  // An unknown charset name must not fail the decoding; plain ASCII comes through unchanged.
  EXPECT_EQ(engine::decode_text("x", "text/plain; charset=no-such-charset"), "x");
}

}  // namespace
}  // namespace orvane_cmd::testing
