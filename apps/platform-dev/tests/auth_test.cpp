// Sign-in, refresh, sign-out and the product access check, over real HTTP.
#include <gtest/gtest.h>

#include <thread>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

class Auth : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = PlatformServer::start();
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
  }
  std::unique_ptr<PlatformServer> server;
};

std::string cookie_value(const Response& res, const std::string& name) {
  for (const auto& c : res.set_cookies)
    if (c.starts_with(name + "=")) return c.substr(name.size() + 1, c.find(';') - name.size() - 1);
  return {};
}

TEST_F(Auth, SignInAnswersTheTokenSetAndASignedAccessToken) {
  const auto res = server->sign_in("operator");
  ASSERT_EQ(res.status, 200) << res.body;
  const auto body = res.json_body();
  for (const char* key : {"access_token", "refresh_token", "id_token", "org_id"})
    EXPECT_TRUE(body[key].is_string() && !body[key].get<std::string>().empty()) << key;
  EXPECT_EQ(body["expires_in"], 3600);
  EXPECT_EQ(body["org_id"], "ent-demo");
  const auto scopes = body["scopes"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(scopes.begin(), scopes.end(), "launcher:quilora:read"), scopes.end());
  EXPECT_NE(std::find(scopes.begin(), scopes.end(), "quilora:code:create"), scopes.end());

  const auto payload = jwt_payload(body["access_token"]);
  EXPECT_EQ(payload["sub"], "usr-demo-operator");
  EXPECT_EQ(payload["org_id"], "ent-demo");
  EXPECT_EQ(payload["organization_roles"], json::array({"owner"}));
  EXPECT_EQ(payload["scopes"], body["scopes"]);
  EXPECT_GT(payload["exp"].get<std::int64_t>(), payload["iat"].get<std::int64_t>());

  // The refresh cookie is the same token, kept away from scripts.
  EXPECT_EQ(cookie_value(res, "orvane_refresh"), body["refresh_token"]);
  ASSERT_EQ(res.set_cookies.size(), 1u);
  EXPECT_NE(res.set_cookies[0].find("HttpOnly"), std::string::npos);
}

TEST_F(Auth, AccountsHaveTheirOwnScopeSets) {
  struct Case {
    std::string user;
    bool launcher, create, read, admin;
  };
  for (const auto& c : std::vector<Case>{{"operator", true, true, true, false},
                                         {"viewer", true, false, true, false},
                                         {"outsider", false, false, false, false},
                                         {"admin", true, true, true, true}}) {
    const auto res = server->sign_in(c.user);
    ASSERT_EQ(res.status, 200) << c.user << res.body;
    const auto scopes = res.json_body()["scopes"].get<std::vector<std::string>>();
    auto has = [&](const char* s) {
      return std::find(scopes.begin(), scopes.end(), s) != scopes.end();
    };
    EXPECT_EQ(has("launcher:quilora:read"), c.launcher) << c.user;
    EXPECT_EQ(has("quilora:code:create"), c.create) << c.user;
    EXPECT_EQ(has("quilora:code:read"), c.read) << c.user;
    EXPECT_EQ(has("platform:admin"), c.admin) << c.user;
    if (c.user == "viewer") {
      for (const auto& s : scopes) EXPECT_TRUE(s.ends_with(":read")) << s;
    }
  }
}

TEST_F(Auth, SignInFailuresSayWhatIsWrong) {
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string message;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"wrong password",
       R"({"companyName":"demo","username":"operator","password":"nope","productId":"quilora"})",
       401, "密码错误"},
      {"unknown user", R"({"companyName":"demo","username":"ghost","password":"demo-pass-123"})",
       401, "密码错误"},
      {"unknown company",
       R"({"companyName":"nobody","username":"operator","password":"demo-pass-123"})", 401,
       "密码错误"},
      {"company enforcing single sign-on",
       R"({"companyName":"sso-demo","username":"operator","password":"demo-pass-123"})", 403,
       "SSO"},
      {"no company", R"({"username":"operator","password":"demo-pass-123"})", 400, "companyName"},
      {"empty user", R"({"companyName":"demo","username":"  ","password":"x"})", 400, "username"},
      {"no password", R"({"companyName":"demo","username":"operator"})", 400, "password"},
      {"password not text", R"({"companyName":"demo","username":"operator","password":5})", 400,
       "password"},
      {"not JSON", "companyName=demo", 400, "JSON"},
      {"not an object", "[1,2]", 400, "JSON"},
  };
  for (const auto& c : cases) {
    const auto res = server->api("POST", "/auth/headless-login", {}, c.body);
    EXPECT_EQ(res.status, c.status) << c.name << ": " << res.body;
    const auto body = res.json_body();
    ASSERT_TRUE(body.is_object() && body["message"].is_string()) << c.name << ": " << res.body;
    EXPECT_NE(body["message"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << res.body;
  }
}

TEST_F(Auth, CompanyAndUserAreTrimmedButThePasswordIsNot) {
  auto s = PlatformServer::start({.password = "  spaced pw "});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)->sign_in("  operator ", "  spaced pw ", " demo ").status, 200);
  EXPECT_EQ((*s)->sign_in("operator", "spaced pw").status, 401);
}

TEST_F(Auth, RefreshRotatesAndTheOldTokenIsDead) {
  const auto first = server->sign_in("viewer").json_body();
  const auto refreshed =
      server->api_json("POST", "/auth/refresh", {{"refreshToken", first["refresh_token"]}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const auto second = refreshed.json_body();
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  EXPECT_EQ(second["org_id"], "ent-demo");
  EXPECT_EQ(jwt_payload(second["access_token"])["sub"], "usr-demo-viewer");
  EXPECT_EQ(server->api("GET", "/users/me", {.token = second["access_token"]}).status, 200);

  const auto reused =
      server->api_json("POST", "/auth/refresh", {{"refreshToken", first["refresh_token"]}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_TRUE(reused.json_body()["message"].is_string());
  // The new one still works once.
  EXPECT_EQ(
      server->api_json("POST", "/auth/refresh", {{"refreshToken", second["refresh_token"]}}).status,
      200);
  EXPECT_EQ(server->api_json("POST", "/auth/refresh", {{"refreshToken", "rt_made_up"}}).status,
            401);
  EXPECT_EQ(server->api("POST", "/auth/refresh", {}, "{}").status, 401);
}

TEST_F(Auth, ConcurrentRefreshesWithOneTokenSpendItOnce) {
  const std::string token = server->sign_in("operator").json_body()["refresh_token"];
  std::vector<int> statuses(8);
  {
    std::vector<std::jthread> callers;
    for (auto& status : statuses)
      callers.emplace_back([&, s = &status] {
        *s = server->api_json("POST", "/auth/refresh", {{"refreshToken", token}}).status;
      });
  }
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 7);
}

TEST_F(Auth, RefreshFallsBackToTheCookie) {
  const auto login = server->sign_in("operator");
  const auto cookie = "orvane_refresh=" + cookie_value(login, "orvane_refresh");
  const auto res = server->api("POST", "/auth/refresh", {.headers = {{"Cookie", cookie}}}, "{}");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(cookie_value(res, "orvane_refresh"), res.json_body()["refresh_token"]);
  // An empty body works too (and the cookie has been spent).
  EXPECT_EQ(server->api("POST", "/auth/refresh", {.headers = {{"Cookie", cookie}}}).status, 401);
}

TEST_F(Auth, RefreshSwitchesToAnotherEnterpriseOfTheUser) {
  const auto login = server->sign_in("operator").json_body();
  const auto res = server->api_json(
      "POST", "/auth/refresh",
      {{"refreshToken", login["refresh_token"]}, {"organizationId", "ent-demo-labs"}});
  ASSERT_EQ(res.status, 200) << res.body;
  const auto body = res.json_body();
  EXPECT_EQ(body["org_id"], "ent-demo-labs");
  EXPECT_EQ(jwt_payload(body["access_token"])["organization_roles"], json::array({"viewer"}));
  const auto me = server->api("GET", "/users/me", {.token = body["access_token"]}).json_body();
  EXPECT_EQ(me["organizationId"], "ent-demo-labs");

  // An enterprise the user is not in is refused, and the token is not spent.
  const auto viewer = server->sign_in("viewer").json_body();
  const auto refused = server->api_json(
      "POST", "/auth/refresh",
      {{"refreshToken", viewer["refresh_token"]}, {"organizationId", "ent-demo-labs"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(
      server->api_json("POST", "/auth/refresh", {{"refreshToken", viewer["refresh_token"]}}).status,
      200);
}

TEST_F(Auth, LogoutRevokesTheCookiesTokenAndAlwaysAnswersEmpty) {
  const auto login = server->sign_in("operator");
  const auto token = cookie_value(login, "orvane_refresh");
  const auto out =
      server->api("POST", "/auth/logout", {.headers = {{"Cookie", "orvane_refresh=" + token}}});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.json_body(), json::object());
  EXPECT_EQ(server->api_json("POST", "/auth/refresh", {{"refreshToken", token}}).status, 401);

  for (const auto& cookie : {std::string(), std::string("orvane_refresh=unknown")}) {
    Options o;
    if (!cookie.empty()) o.headers = {{"Cookie", cookie}};
    const auto res = server->api("POST", "/auth/logout", o);
    EXPECT_EQ(res.status, 200) << cookie;
    EXPECT_EQ(res.json_body(), json::object()) << cookie;
  }
}

TEST_F(Auth, ProductAccessNeedsTheProductRight) {
  struct Case {
    std::string user, product;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"operator", "quilora", 200},
                                         {"viewer", "quilora", 200},
                                         {"admin", "quilora", 200},
                                         {"admin", "other", 200},
                                         {"outsider", "quilora", 403},
                                         {"operator", "other", 403}}) {
    const auto res = server->api("GET", "/platform/products/" + c.product + "/access",
                                 {.token = server->access_token(c.user)});
    EXPECT_EQ(res.status, c.status) << c.user << " " << c.product << ": " << res.body;
    if (c.status == 200) {
      EXPECT_EQ(res.json_body()["productId"], c.product);
      EXPECT_EQ(res.json_body()["authorized"], true);
    }
  }
  EXPECT_EQ(server->api("GET", "/platform/products/quilora/access").status, 401);
}

TEST_F(Auth, SingleSignOnStatusAndHandOff) {
  struct Status {
    std::string company;
    bool enforced;
  };
  for (const auto& c :
       std::vector<Status>{{"demo", false}, {"sso-demo", true}, {"nobody", false}}) {
    const auto res = server->api("GET", "/auth/sso/enforce-status?company=" + c.company);
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json_body()["enforced"], c.enforced) << c.company;
  }
  EXPECT_EQ(server->api("GET", "/auth/sso/enforce-status?company=sso-demo").json_body()["provider"],
            "feishu");

  struct HandOff {
    std::string query;
    int status;
  };
  for (const auto& c : std::vector<HandOff>{
           {"/auth/sso/feishu/authorize?returnTo=orvane%3A%2F%2Fapp&slug=demo", 302},
           {"/auth/sso/wecom/authorize?returnTo=http%3A%2F%2F127.0.0.1%3A5113%2Flogin", 302},
           {"/auth/sso/dingtalk/authorize?returnTo=https%3A%2F%2Fevil.example", 400},
           {"/auth/sso/dingtalk/authorize?returnTo=orvane%3A%2F%2Fapp.evil.example", 400},
           {"/auth/sso/dingtalk/authorize", 400},
           {"/auth/sso/other/authorize?returnTo=orvane%3A%2F%2Fapp", 404}}) {
    const auto res = server->api("GET", c.query);
    EXPECT_EQ(res.status, c.status) << c.query << ": " << res.body;
    if (c.status == 302) {
      const auto location = res.header("location").value_or("");
      EXPECT_TRUE(location == "orvane://app" || location == "http://127.0.0.1:5113/login")
          << location;
    }
  }
}

}  // namespace
}  // namespace platform_dev::testing
