// The checks every signed route gets: token, enterprise header, scopes.
#include <gtest/gtest.h>

#include <thread>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

std::unique_ptr<PlatformServer> start_or_fail(StartOptions o = {}) {
  auto s = PlatformServer::start(std::move(o));
  EXPECT_TRUE(s) << s.error();
  return s ? std::move(*s) : nullptr;
}

TEST(Access, AnExpiredAccessTokenIsRefused) {
  auto server = start_or_fail({.extra_args = {"--access-ttl", "1"}});
  ASSERT_TRUE(server);
  const auto login = server->sign_in("operator").json_body();
  EXPECT_EQ(login["expires_in"], 1);
  const std::string token = login["access_token"];
  // Expiry has a resolution of one second: poll until it has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Response res;
  while (std::chrono::steady_clock::now() < deadline) {
    res = server->api("GET", "/users/me", {.token = token});
    if (res.status != 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.json_body()["message"], "访问令牌已过期");
  // The refresh token still gives a new one.
  const auto fresh =
      server->api_json("POST", "/auth/refresh", {{"refreshToken", login["refresh_token"]}});
  EXPECT_EQ(fresh.status, 200);
}

TEST(Access, ATokenSignedWithAnotherFoldersKeyIsRefused) {
  auto a = start_or_fail();
  auto b = start_or_fail();
  ASSERT_TRUE(a && b);
  const auto token = a->access_token("operator");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(a->api("GET", "/users/me", {.token = token}).status, 200);
  const auto res = b->api("GET", "/users/me", {.token = token});
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.json_body()["message"], "访问令牌无效");
}

TEST(Access, MissingOrMalformedCredentialsAreRefused) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  const auto token = server->access_token("operator");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  for (const auto& c : std::vector<Case>{
           {"no header", {}},
           {"other scheme", {{"Authorization", "Basic " + token}}},
           {"garbage", {{"Authorization", "Bearer abc.def.ghi"}}},
           {"truncated", {{"Authorization", "Bearer " + token.substr(0, token.size() - 3)}}}}) {
    const auto res = server->api("GET", "/users/me", {.headers = c.headers});
    EXPECT_EQ(res.status, 401) << c.name;
  }
  // Only the event stream takes the token from the query string.
  EXPECT_EQ(server->api("GET", "/users/me?access_token=" + token).status, 401);
}

TEST(Access, TheEnterpriseHeaderMustNameAnEnterpriseOfTheUser) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  struct Case {
    std::string user, enterprise;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"operator", "ent-demo", 200},
                                         {"operator", "ent-demo-labs", 200},
                                         {"viewer", "ent-demo-labs", 403},
                                         {"viewer", "ent-unknown", 403},
                                         {"admin", "ent-demo-labs", 200},
                                         {"admin", "ent-unknown", 403}}) {
    const auto res = server->api(
        "GET", "/users/me", {.token = server->access_token(c.user), .enterprise = c.enterprise});
    EXPECT_EQ(res.status, c.status) << c.user << " " << c.enterprise << ": " << res.body;
    if (c.status == 200) {
      EXPECT_EQ(res.json_body()["organizationId"], c.enterprise);
    }
  }
}

TEST(Access, ARouteDeclaringScopesRefusesOthers) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  const json note = {{"companyName", "demo"},
                     {"username", "viewer"},
                     {"title", "t"},
                     {"body", "b"},
                     {"type", "system.test"}};
  for (const auto* user : {"operator", "viewer", "outsider"}) {
    const auto res =
        server->api_json("POST", "/dev/notifications", note, {.token = server->access_token(user)});
    EXPECT_EQ(res.status, 403) << user;
    EXPECT_NE(res.json_body()["message"].get<std::string>().find("platform:admin"),
              std::string::npos);
  }
  EXPECT_EQ(
      server->api_json("POST", "/dev/notifications", note, {.token = server->access_token("admin")})
          .status,
      201);
  // Scopes count in the enterprise of the request: the operator is only a
  // viewer in the second one.
  const auto token = server->access_token("operator");
  EXPECT_EQ(server->api("GET", "/users/me", {.token = token, .enterprise = "ent-demo-labs"})
                .json_body()["roles"],
            json::array({"viewer"}));
}

TEST(Access, UnknownPathsMethodsAndOversizedBodies) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  auto res = server->api("GET", "/no/such/thing");
  EXPECT_EQ(res.status, 404);
  EXPECT_TRUE(res.json_body()["message"].is_string());
  EXPECT_EQ(http_request(server->port(), "GET", "/elsewhere").status, 404);
  res = server->api("PUT", "/auth/headless-login", {}, "{}");
  EXPECT_EQ(res.status, 405);
  res = server->api("POST", "/auth/headless-login", {}, std::string(5 * 1024 * 1024, 'x'));
  EXPECT_EQ(res.status, 413);
  // The server is still there.
  EXPECT_EQ(server->sign_in("operator").status, 200);
}

TEST(Access, AreasNotBuiltYetAnswerAnEmptyListToSignedReads) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  const auto token = server->access_token("operator");
  struct Case {
    std::string method, path;
    bool signed_in;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"GET", "/quilora/credentials", true, 200},
                                         {"GET", "/quilora/devportal/api-keys", true, 200},
                                         {"GET", "/quilora/credentials", false, 401},
                                         {"POST", "/quilora/credentials", true, 405},
                                         {"GET", "/quilora/credentialsx", true, 404},
                                         // the codes area has routes: its unknown paths stay 404
                                         {"GET", "/quilora/codes/T1/nowhere/else", true, 404}}) {
    const auto res =
        server->api(c.method, c.path, {.token = c.signed_in ? token : std::string()}, "");
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path << ": " << res.body;
    // Every listed area is served by now: its reads answer lists of their own.
    if (c.status == 200) {
      EXPECT_TRUE(res.json_body().is_array()) << c.path;
    }
  }
}

TEST(Access, TheLogNamesRequestsButNeverTokens) {
  auto server = start_or_fail();
  ASSERT_TRUE(server);
  const auto login = server->sign_in("operator").json_body();
  const std::string token = login["access_token"];
  (void)server->api("GET", "/users/me", {.token = token});
  auto stream = server->open_stream("/notifications/stream?access_token=" + token);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE(stream->next_of_kind("unread"));
  ASSERT_EQ(server->stop(), 0);
  const auto log = server->log();
  EXPECT_NE(log.find("GET /api/v1/users/me 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/v1/notifications/stream 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(login["refresh_token"].get<std::string>()), std::string::npos);
  EXPECT_EQ(log.find(kDemoPassword), std::string::npos);
  EXPECT_EQ(log.find("access_token"), std::string::npos);
}

}  // namespace
}  // namespace platform_dev::testing
