// Cross-origin requests with credentials: only allowed origins are echoed.
#include <gtest/gtest.h>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

// Checks which origins get the CORS headers, on plain requests, preflights, error answers and
// event streams. The first test starts a server with one extra allowed origin and sends each
// origin through a POST and then an OPTIONS request. The second uses the default settings and
// looks at answers that could easily miss the headers: a 401 and an open stream. An allowed origin
// must come back literally, because browsers reject a wildcard when credentials are involved.
TEST(Cors, AllowedOriginsAreEchoedWithCredentials) {
  auto s = PlatformServer::start({.extra_args = {"--allow-origin", "http://localhost:9999"}});
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  struct Case {
    std::string origin;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"orvane://app", true},
                                         {"http://localhost:5113", true},
                                         {"http://127.0.0.1:5113", true},
                                         {"http://localhost:9999", true},
                                         {"https://evil.example", false},
                                         {"orvane://app.evil", false},
                                         {"null", false}}) {
    const auto res = server->api("POST", "/auth/logout", {.headers = {{"Origin", c.origin}}});
    // A foreign origin is still served with 200. Only the headers are left out, and it is the
    // browser that then withholds the answer from the page.
    EXPECT_EQ(res.status, 200);
    if (c.allowed) {
      EXPECT_EQ(res.header("access-control-allow-origin"), c.origin);
      EXPECT_EQ(res.header("access-control-allow-credentials"), "true");
      EXPECT_EQ(res.header("access-control-expose-headers"), "Content-Disposition");
    } else {
      EXPECT_FALSE(res.header("access-control-allow-origin")) << c.origin;
      EXPECT_FALSE(res.header("access-control-allow-credentials")) << c.origin;
    }

    // The preflight carries no token, as browsers send none with it, so it must be answered before
    // any sign-in check.
    const auto pre = server->api("OPTIONS", "/users/me",
                                 {.headers = {{"Origin", c.origin},
                                              {"Access-Control-Request-Method", "PATCH"},
                                              {"Access-Control-Request-Headers",
                                               "authorization,x-enterprise-id,content-type"}}});
    if (c.allowed) {
      EXPECT_EQ(pre.status, 204) << c.origin;
      EXPECT_EQ(pre.header("access-control-allow-origin"), c.origin);
      EXPECT_EQ(pre.header("access-control-allow-credentials"), "true");
      // A missing header becomes an empty string, so each search below fails with a clear message.
      const auto methods = pre.header("access-control-allow-methods").value_or("");
      for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        EXPECT_NE(methods.find(m), std::string::npos) << m;
      const auto headers = pre.header("access-control-allow-headers").value_or("");
      for (const char* h : {"Authorization", "X-Enterprise-Id", "Content-Type"})
        EXPECT_NE(headers.find(h), std::string::npos) << h;
    } else {
      // Unlike the plain request above, a preflight from a foreign origin is refused outright.
      EXPECT_EQ(pre.status, 403) << c.origin;
      EXPECT_FALSE(pre.header("access-control-allow-origin")) << c.origin;
    }
  }
}

TEST(Cors, FailuresAndStreamsCarryTheHeadersToo) {
  auto s = PlatformServer::start();
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  // Without them a browser would hide the status and message from the page.
  const auto res = server->api("GET", "/users/me", {.headers = {{"Origin", "orvane://app"}}});
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.header("access-control-allow-origin"), "orvane://app");
  const auto token = server->access_token("viewer");
  // The token goes in the query because a browser's EventSource cannot set an Authorization
  // header.
  auto stream = server->open_stream("/notifications/stream?access_token=" + token,
                                    {.headers = {{"Origin", "http://127.0.0.1:5113"}}});
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ(stream->status(), 200);
  // The map's at throws when the header is absent, which also fails the test.
  EXPECT_EQ(stream->headers().at("access-control-allow-origin"), "http://127.0.0.1:5113");
  EXPECT_EQ(stream->headers().at("access-control-allow-credentials"), "true");
}

}  // namespace
}  // namespace platform_dev::testing
