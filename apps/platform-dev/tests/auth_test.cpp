// Sign-in, refresh, sign-out and the product access check, over real HTTP.
#include <gtest/gtest.h>

#include <thread>

#include "support/platform_server.h"

namespace platform_dev::testing {
namespace {

// Checks sign-in, token refresh, sign-out, single sign-on hand-off and product access against a
// server started afresh for each test. Sign-in yields an access token for the API and a refresh
// token that is sent both in the body and as a cookie; many tests follow that refresh token to see
// whether a call has spent it. The fresh server matters because spent tokens and counted failures
// would otherwise change the answers of the next test.
class Auth : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = PlatformServer::start();
    // A fatal failure here keeps the test body from running, so the tests can use the server
    // without checking it.
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
  }
  std::unique_ptr<PlatformServer> server;
};

std::string cookie_value(const Response& res, const std::string& name) {
  // Cuts the value out between "name=" and the first semicolon. For "orvane_refresh=abc; HttpOnly"
  // the name has 14 characters and the semicolon is at 18, so 18 - 14 - 1 = 3 characters are taken
  // from position 15. Without a semicolon the rest of the text is taken; without a matching cookie
  // the result is empty.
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
  // The token and the answer must name the same scopes, so that what a client shows agrees with
  // what the token carries.
  EXPECT_EQ(payload["scopes"], body["scopes"]);
  EXPECT_GT(payload["exp"].get<std::int64_t>(), payload["iat"].get<std::int64_t>());

  // The refresh cookie is the same token, kept away from scripts.
  EXPECT_EQ(cookie_value(res, "orvane_refresh"), body["refresh_token"]);
  // Exactly one cookie is set, which also makes the index in the next check valid.
  ASSERT_EQ(res.set_cookies.size(), 1u);
  EXPECT_NE(res.set_cookies[0].find("HttpOnly"), std::string::npos);
}

// The flags stand for four scopes in the order they are checked below. Signing in succeeds even
// for the outsider, who holds none of them: rights are a separate question from the password.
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
      // The viewer is held to a stricter rule than the four flags: every scope it has must end in
      // ":read".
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
  // A wrong password, an unknown user and an unknown company share one status and one message, so
  // the answer does not tell which names exist. Incomplete requests are 400 and name the field at
  // fault.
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
    // The body is sent as raw text, since some cases are not valid JSON and could not be built as
    // an object.
    const auto res = server->api("POST", "/auth/headless-login", {}, c.body);
    EXPECT_EQ(res.status, c.status) << c.name << ": " << res.body;
    const auto body = res.json_body();
    // Stops the test here if the message is not text, because reading it as a string in the next
    // check would throw.
    ASSERT_TRUE(body.is_object() && body["message"].is_string()) << c.name << ": " << res.body;
    EXPECT_NE(body["message"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << res.body;
  }
}

TEST_F(Auth, CompanyAndUserAreTrimmedButThePasswordIsNot) {
  // Needs a server of its own, whose password begins and ends with spaces. The padded company and
  // user are accepted, while the same password without its outer spaces is refused.
  auto s = PlatformServer::start({.password = "  spaced pw "});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)->sign_in("  operator ", "  spaced pw ", " demo ").status, 200);
  EXPECT_EQ((*s)->sign_in("operator", "spaced pw").status, 401);
}

// A refresh token is good for one use, and each use hands out its successor.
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

  // The reuse is tried before the new token is spent. The success that follows shows that
  // presenting the dead token does not revoke the one that replaced it.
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
  // With neither a token in the body nor a cookie the answer is 401, as for a token nobody issued.
  EXPECT_EQ(server->api("POST", "/auth/refresh", {}, "{}").status, 401);
}

TEST_F(Auth, ConcurrentRefreshesWithOneTokenSpendItOnce) {
  const std::string token = server->sign_in("operator").json_body()["refresh_token"];
  // Sized up front so that the pointers given to the threads stay valid. Each thread writes only
  // its own element, so no lock is needed.
  std::vector<int> statuses(8);
  {
    // The inner block ends the life of these threads, and a jthread joins when it is destroyed.
    // All eight answers are therefore written before they are counted.
    std::vector<std::jthread> callers;
    for (auto& status : statuses)
      callers.emplace_back([&, s = &status] {
        *s = server->api_json("POST", "/auth/refresh", {{"refreshToken", token}}).status;
      });
  }
  // Checking and spending the token must be one indivisible step: of eight calls one gets 200 and
  // seven get 401. Two successes would mean that two callers had both found it unspent.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 7);
}

TEST_F(Auth, RefreshFallsBackToTheCookie) {
  const auto login = server->sign_in("operator");
  const auto cookie = "orvane_refresh=" + cookie_value(login, "orvane_refresh");
  // The body is valid JSON but names no token, so the cookie is used. The successor has to arrive
  // in a new cookie as well as in the body.
  const auto res = server->api("POST", "/auth/refresh", {.headers = {{"Cookie", cookie}}}, "{}");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(cookie_value(res, "orvane_refresh"), res.json_body()["refresh_token"]);
  // An empty body works too (and the cookie has been spent).
  EXPECT_EQ(server->api("POST", "/auth/refresh", {.headers = {{"Cookie", cookie}}}).status, 401);
}

TEST_F(Auth, RefreshSwitchesToAnotherEnterpriseOfTheUser) {
  // The operator belongs to two enterprises with different roles. Naming the other one while
  // refreshing moves the session there, and the new token must carry the role held there, "viewer"
  // and not "owner".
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
  // Membership has to be checked before the token is spent; otherwise a refused switch would also
  // end the session the user still has.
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
  // The token was sent only as a cookie at sign-out, and it is now refused in a body too, so it
  // was revoked on the server and not just dropped from the browser.
  EXPECT_EQ(server->api_json("POST", "/auth/refresh", {{"refreshToken", token}}).status, 401);

  // Having no cookie, or one the server does not know, is not an error: signing out answers 200
  // and an empty object either way.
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
  // The administrator opens even a product called "other", while the operator needs a right for
  // the product in question and has it only for quilora.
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
  // Without a token the answer is 401; 403 is kept for a known user who lacks the right.
  EXPECT_EQ(server->api("GET", "/platform/products/quilora/access").status, 401);
}

TEST_F(Auth, SingleSignOnStatusAndHandOff) {
  struct Status {
    std::string company;
    bool enforced;
  };
  // An unknown company is reported as not enforcing, with status 200, so the route does not reveal
  // that the name is unknown.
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
      // The address must come back decoded once and otherwise unchanged.
      const auto location = res.header("location").value_or("");
      EXPECT_TRUE(location == "orvane://app" || location == "http://127.0.0.1:5113/login")
          << location;
    }
  }
}

TEST_F(Auth, TheHandOffTargetCannotAddHeadersOrLeaveTheAllowedOrigins) {
  struct Case {
    std::string return_to;  // percent-encoded as the query carries it
    bool allowed;
  };
  // The query is decoded once before it is judged. "%252F" becomes "%2F", a proper escape, and
  // passes, while "%25zz" becomes "%zz" and is refused. Upper case in the scheme and host is
  // accepted, but the port must match in full: 51130 begins with 5113 and still fails, as does
  // leaving the port out. An at sign would turn "localhost:5113" into user information in front of
  // another host.
  for (const auto& c : std::vector<Case>{
           {"orvane%3A%2F%2Fapp%2F", true},
           {"ORVANE%3A%2F%2FAPP%2Fcallback%3Fa%3D1%23top", true},
           {"http%3A%2F%2Flocalhost%3A5113%2Flogin%3Fnext%3D%252F", true},
           // a header and a body smuggled in after a line break
           {"orvane%3A%2F%2Fapp%2F%0D%0ASet-Cookie%3A%20orvane_refresh%3Dx%0D%0A%0D%0Abody", false},
           {"orvane%3A%2F%2Fapp%2F%0Ax", false},
           {"orvane%3A%2F%2Fapp%2F%00", false},
           {"http%3A%2F%2Flocalhost%3A5113%40evil.example%2F", false},
           {"http%3A%2F%2Flocalhost%3A51130%2F", false},
           {"http%3A%2F%2Flocalhost%2F", false},
           {"https%3A%2F%2Flocalhost%3A5113%2F", false},
           {"orvane%3A%2F%2Fapp%5C%40evil.example", false},
           {"orvane%3A%2F%2Fapp%2F%20x", false},
           {"orvane%3A%2F%2Fapp%2F%25zz", false},
           {"%2F%2Fevil.example", false},
       }) {
    const auto res = server->api("GET", "/auth/sso/feishu/authorize?returnTo=" + c.return_to);
    EXPECT_EQ(res.status, c.allowed ? 302 : 400) << c.return_to << ": " << res.body;
    EXPECT_TRUE(res.set_cookies.empty()) << c.return_to;
    // A refusal must not carry a location header at all, since a client could follow it.
    EXPECT_EQ(res.header("location").has_value(), c.allowed) << c.return_to;
    if (!c.allowed) {
      EXPECT_TRUE(res.json_body()["message"].is_string()) << res.body;
    }
  }
}

TEST_F(Auth, OnlyAnAccessTokenInItsOwnSpellingOpensTheApi) {
  const auto login = server->sign_in("operator").json_body();
  const std::string access = login["access_token"];
  const std::string id = login["id_token"];
  ASSERT_EQ(server->api("GET", "/users/me", {.token = access}).status, 200);
  // The id token is signed in but is not meant for the API. The other three are the valid access
  // token with "=" added at the end or in front of the signature. A lenient base64 decoder would
  // read the same bytes from them, so the spelling itself has to be checked.
  for (const auto& bad :
       {id, access + "=", access + "==",
        access.substr(0, access.rfind('.')) + ".=" + access.substr(access.rfind('.') + 1)}) {
    const auto res = server->api("GET", "/users/me", {.token = bad});
    EXPECT_EQ(res.status, 401) << bad;
    // The stream takes its token from the query and not from a header, so the same refusals are
    // checked on that way in too.
    const auto stream = server->open_stream("/notifications/stream?access_token=" + bad);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->status(), 401) << bad;
  }
}

TEST_F(Auth, JsonRoutesRefuseBodiesOfOtherTypes) {
  const auto login = server->sign_in("operator");
  const std::string refresh = login.json_body()["refresh_token"];
  const std::string cookie = "orvane_refresh=" + cookie_value(login, "orvane_refresh");
  const std::string sign_in =
      R"({"companyName":"demo","username":"operator","password":"demo-pass-123"})";
  // Holds the same refresh token as the cookie, so a single request that got through would spend
  // it and make the last check fail.
  const std::string by_body = json{{"refreshToken", refresh}}.dump();
  // What a page on another site can send without a preflight.
  for (const auto& type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data",
                           "", "application/jsonx", "text/json"}) {
    for (const auto& [path, body] :
         std::vector<std::pair<std::string, std::string>>{{"/auth/headless-login", sign_in},
                                                          {"/auth/refresh", by_body},
                                                          {"/auth/logout", by_body}}) {
      // The cookie goes along each time. The type must be checked before the cookie is looked at,
      // or a refused sign-out could still revoke the token.
      const auto res =
          server->api("POST", path, {.content_type = type, .headers = {{"Cookie", cookie}}}, body);
      EXPECT_EQ(res.status, 415) << path << " as " << type << ": " << res.body;
      EXPECT_TRUE(res.set_cookies.empty()) << path << " as " << type;
    }
  }
  // Nothing was signed in, refreshed or revoked: the token still works once.
  const auto ok = server->api("POST", "/auth/refresh",
                              {.content_type = "Application/JSON; charset=utf-8"}, by_body);
  EXPECT_EQ(ok.status, 200) << ok.body;
}

TEST_F(Auth, TheRefreshCookieIsHonouredOnlyForTheConsolesOrigins) {
  const auto login = server->sign_in("operator");
  const std::string cookie = "orvane_refresh=" + cookie_value(login, "orvane_refresh");
  // Covers both routes that act on the cookie alone. The refusals must leave the token unspent,
  // because the console's own origin uses the same cookie successfully right after the loop.
  for (const char* path : {"/auth/refresh", "/auth/logout"}) {
    // A page on another local port sends the cookie and an empty body.
    const auto res = server->api(
        "POST", path, {.headers = {{"Cookie", cookie}, {"Origin", "http://localhost:8081"}}});
    EXPECT_EQ(res.status, 403) << path << ": " << res.body;
    EXPECT_TRUE(res.set_cookies.empty()) << path;
  }
  const auto own = server->api("POST", "/auth/refresh",
                               {.headers = {{"Cookie", cookie}, {"Origin", "orvane://app"}}});
  EXPECT_EQ(own.status, 200) << own.body;
}

// Compares the fastest refusal for a wrong password with the fastest for an unknown user and for
// an unknown company. If an unknown name were refused without the password work, its time would be
// far shorter.
TEST_F(Auth, UnknownNamesTakeAsLongAsWrongPasswords) {
  // Minimums of interleaved tries: load only ever adds time, to every kind.
  // Each name fails at most twice, under any failure limit.
  using Clock = std::chrono::steady_clock;
  // Four accounts over eight rounds give two failures each, below the five that lock an account.
  // The three kinds of attempt add up to 24 failures, below the 30 that lock the address.
  const std::vector<std::string> accounts = {"operator", "viewer", "outsider", "admin"};
  Clock::duration known = Clock::duration::max(), unknown_user = known, unknown_company = known;
  for (int i = 0; i < 8; ++i) {
    const auto n = std::to_string(i);
    // The third element points at the running minimum for that kind of attempt. Taking all three
    // kinds in each round lets changes in machine load fall on them alike.
    for (auto [user, company, fastest] :
         {std::tuple{accounts[i % 4], std::string("demo"), &known},
          std::tuple{"ghost-" + n, std::string("demo"), &unknown_user},
          std::tuple{std::string("operator"), "nobody-" + n, &unknown_company}}) {
      const auto start = Clock::now();
      const auto res = server->sign_in(user, "wrong-" + n, company);
      *fastest = std::min(*fastest, Clock::now() - start);
      ASSERT_EQ(res.status, 401) << user << "@" << company << ": " << res.body;
    }
  }
  // The factor of three leaves room for noise. With 60 ms for a known user, an unknown one has to
  // take more than 20 ms.
  EXPECT_GT(unknown_user * 3, known);
  EXPECT_GT(unknown_company * 3, known);
}

TEST_F(Auth, RepeatedFailuresLockTheAccountAlike) {
  // Five wrong passwords, then even the right one waits; other accounts do not.
  for (const std::string user : {"operator", "ghost"}) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(server->sign_in(user, "wrong").status, 401);
    const auto locked = server->sign_in(user);
    EXPECT_EQ(locked.status, 429) << user << ": " << locked.body;
    EXPECT_TRUE(locked.json_body()["message"].is_string());
    // The header must give a positive number of seconds to wait; a missing one is read as 0 and
    // fails.
    EXPECT_GT(std::stoi(locked.header("retry-after").value_or("0")), 0) << user;
  }
  EXPECT_EQ(server->sign_in("viewer").status, 200);
  // A right password clears the count of its account.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(server->sign_in("viewer", "wrong").status, 401);
  EXPECT_EQ(server->sign_in("viewer").status, 200);
  EXPECT_EQ(server->sign_in("viewer", "wrong").status, 401);
  EXPECT_EQ(server->sign_in("viewer").status, 200);
}

TEST_F(Auth, ManyFailuresFromOneAddressLockItsSignIns) {
  // Each name is used once, so no account comes near its own limit of five. The 31st attempt has
  // the right password for an untouched account and is still refused, which only a count per
  // address explains.
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(server->sign_in("guess-" + std::to_string(i), "wrong").status, 401) << i;
  EXPECT_EQ(server->sign_in("viewer").status, 429);
}

TEST_F(Auth, ACompanyEnforcingSingleSignOnGivesOneAnswerWhoeverAsks) {
  std::optional<Response> first;
  // A right password, a wrong one and an unknown user must get the same status and the same body,
  // byte for byte, so the answer says nothing about the account or the password.
  for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
           {"operator", kDemoPassword}, {"operator", "wrong"}, {"ghost", "wrong"}}) {
    const auto res = server->sign_in(user, password, "sso-demo");
    EXPECT_EQ(res.status, 403) << user;
    // The first answer becomes the reference for the others, so the test does not depend on the
    // wording of the message.
    if (!first) first = res;
    EXPECT_EQ(res.body, first->body) << user;
  }
}

}  // namespace
}  // namespace platform_dev::testing
