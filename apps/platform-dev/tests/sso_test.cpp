// Single sign-on through the real server: connections kept by the
// administration routes (the client secret never answered), and the whole
// OIDC hand-off against the server's own identity provider, step by step as
// a browser takes it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Serves as the return address of the hand-off and as the Origin of the refresh call. hand_off()
// spells the same address percent-encoded by hand, so the two must change together.
constexpr const char* kConsole = "http://127.0.0.1:5113";

// Path and query of an absolute URL on the test server.
std::string local_target(const std::string& url) {
  const auto start = url.find('/', url.find("://") + 3);
  return start == std::string::npos ? "/" : url.substr(start);
}

std::string query_value(const std::string& url, const std::string& name) {
  const auto q = url.find('?');
  if (q == std::string::npos) return "";
  std::string rest = url.substr(q + 1);
  for (std::size_t at = 0; at <= rest.size();) {
    const auto amp = rest.find('&', at);
    const auto item = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return "";
}

// Helpers for playing the browser by hand. Redirects are not followed: each helper returns the
// answer or its Location, and the test decides on the next request. Connections created with the
// default token belong to the company that hand_off() reaches under the slug "demo".
class Sso : public SignedInTest {
 protected:
  // Built from the running server because its port is only known after the start. The tests also
  // compare the authorisation URL against it.
  std::string issuer() const { return server->base_url() + "/api/v1/dev-idp"; }

  // A client of the dev identity provider, registered by the platform admin.
  json register_client() const {
    // Registered with the admin token, not the company token that create() uses by default. The
    // reply carries the clientId and clientSecret that oidc() needs. EXPECT is used since gtest's
    // ASSERT macros only work in functions returning void.
    const auto res =
        server->api_json("POST", "/dev-idp/clients", {{"name", "quilora"}}, {.token = admin});
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json_body();
  }

  Response create(const json& body, const std::string& as = "") const {
    return server->api_json("POST", "/sso", body, {.token = as.empty() ? token : as});
  }

  json oidc(const json& client, bool enabled = true) const {
    return {{"provider", "oidc"},
            {"name", "公司 IdP"},
            {"isEnabled", enabled},
            {"enforceLogin", false},
            {"config",
             {{"issuer", issuer()},
              {"clientId", client["clientId"]},
              {"clientSecret", client["clientSecret"]}}}};
  }

  // The login page's hand-off; answers the provider's authorisation URL.
  std::string hand_off(const std::string& company = "demo") const {
    // The path says "feishu" whatever connection the company has. With an OIDC connection stored
    // for the slug, the Location is that provider's authorisation URL; without one it is the
    // return address itself.
    const auto res =
        server->api("GET", "/auth/sso/feishu/authorize?returnTo=" +
                               std::string("http%3A%2F%2F127.0.0.1%3A5113") + "&slug=" + company);
    EXPECT_EQ(res.status, 302) << res.body;
    return res.header("location").value_or("");
  }

  // Signs in at the identity provider's form; answers its redirect.
  Response submit_form(const std::string& authorize_url, const std::string& email,
                       const std::string& password) const {
    // Carries the authorisation parameters over from the URL into the form body. The values are
    // already percent-encoded and are pasted unchanged, so `email` and `password` must come
    // encoded too, as in "operator%40demo.example". A parameter missing from the URL is sent
    // empty.
    std::string form;
    for (const char* k : {"client_id", "redirect_uri", "state", "nonce", "code_challenge",
                          "code_challenge_method", "response_type", "scope"})
      form += std::string(form.empty() ? "" : "&") + k + "=" + query_value(authorize_url, k);
    form += "&email=" + email + "&password=" + password;
    return http_request(server->port(), "POST", "/api/v1/dev-idp/authorize", form,
                        {.content_type = "application/x-www-form-urlencoded"});
  }
};

TEST_F(Sso, ListNeverAnswersTheSecretAndAnEditWithoutOneKeepsIt) {
  const auto client = register_client();
  auto res = create(oidc(client));
  ASSERT_EQ(res.status, 201) << res.body;
  const auto id = res.json_body()["id"].get<std::string>();
  const auto secret = client["clientSecret"].get<std::string>();

  const auto list = server->api("GET", "/sso", {.token = token});
  ASSERT_EQ(list.status, 200);
  // Searches the raw body, so the secret would be found under whatever key it appeared.
  EXPECT_EQ(list.body.find(secret), std::string::npos) << list.body;
  ASSERT_EQ(list.json_body().size(), 1u);
  EXPECT_EQ(list.json_body()[0]["config"]["hasClientSecret"], true);
  EXPECT_FALSE(list.json_body()[0]["config"].contains("clientSecret"));

  // Renamed without a secret: the stored one still signs people in.
  res = server->api_json("PATCH", "/sso/" + id,
                         {{"name", "改名后的 IdP"},
                          {"provider", "oidc"},
                          {"isEnabled", true},
                          {"enforceLogin", false},
                          {"config", {{"issuer", issuer()}, {"clientId", client["clientId"]}}}},
                         {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["name"], "改名后的 IdP");
  EXPECT_EQ(res.json_body()["config"]["hasClientSecret"], true);
  // Runs the connection's own test after the edit, which sent a config without clientSecret. The
  // check must still succeed and reach the provider's discovery.
  const auto test = server->api("POST", "/sso/" + id + "/test?probe=1", {.token = token});
  ASSERT_EQ(test.status, 200) << test.body;
  EXPECT_EQ(test.json_body()["ok"], true) << test.body;
  EXPECT_EQ(test.json_body()["discoveryReachable"], true);

  // The data folder holds the secret sealed, never as typed.
  std::string db_text;
  // SQLite in WAL mode keeps recent writes in the "-wal" file until a checkpoint, so the main file
  // alone could miss the row just written. A file that does not exist adds nothing to the text.
  for (const auto* name : {"platform.db", "platform.db-wal"}) {
    std::ifstream in(server->data_dir() / name, std::ios::binary);
    db_text += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(db_text.find(secret), std::string::npos);
}

// Each body breaks one rule while meeting those checked before it, so the exact message also pins
// the order of the checks. The first body has both a blank name and an empty config, and must be
// refused for the name.
TEST_F(Sso, RefusesIncompleteConnectionsInOrderAndOutsiders) {
  struct Case {
    json body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"provider", "oidc"}, {"name", " "}, {"config", json::object()}}, "连接名称不能为空"},
      {{{"provider", "oidc"}, {"name", "x"}, {"config", {{"issuer", issuer()}}}},
       "OIDC 连接需要 issuer 与 clientId"},
      {{{"provider", "oidc"}, {"name", "x"}, {"config", {{"issuer", issuer()}, {"clientId", "c"}}}},
       "新建 OIDC 连接需要 clientSecret"},
      {{{"provider", "oidc"},
        {"name", "x"},
        {"config", {{"issuer", "javascript:alert(1)"}, {"clientId", "c"}, {"clientSecret", "s"}}}},
       "issuer 必须是 http(s) 地址"},
      {{{"provider", "saml"}, {"name", "x"}, {"config", {{"idpEntityId", "e"}}}},
       "SAML 连接需要 idpEntityId 与 idpSsoUrl"},
      {{{"provider", "saml"},
        {"name", "x"},
        {"config", {{"idpEntityId", "e"}, {"idpSsoUrl", "https://idp.example/sso"}}}},
       "新建 SAML 连接需要 idpX509Cert 证书"},
  };
  for (const auto& c : cases) {
    const auto res = create(c.body);
    EXPECT_EQ(res.status, 400) << c.body.dump();
    EXPECT_EQ(res.json_body()["message"], c.message) << c.body.dump();
  }
  // The viewer has no settings scope: neither reading nor writing.
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(server->api("GET", "/sso", {.token = viewer}).status, 403);
  // The body is complete and the client real, so the 403 can only come from the missing scope and
  // not from validation.
  EXPECT_EQ(create(oidc(register_client()), viewer).status, 403);
  // Zero connections proves that none of the refused requests left a row behind.
  EXPECT_EQ(server->api("GET", "/sso", {.token = token}).json_body().size(), 0u);
}

TEST_F(Sso, OidcHandOffSignsTheMemberInWithARefreshCookie) {
  const auto client = register_client();
  ASSERT_EQ(create(oidc(client)).status, 201);

  const auto authorize = hand_off();
  ASSERT_TRUE(authorize.starts_with(issuer() + "/authorize?")) << authorize;
  EXPECT_EQ(query_value(authorize, "code_challenge_method"), "S256");
  EXPECT_FALSE(query_value(authorize, "nonce").empty());

  // The URL already contains "/api/v1", so it goes through http_request; server->api would add the
  // prefix a second time.
  const auto page = http_request(server->port(), "GET", local_target(authorize));
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("name=\"password\""), std::string::npos);

  // A wrong password stays on the form.
  EXPECT_EQ(submit_form(authorize, "operator%40demo.example", "nope").status, 401);

  // Uses the same authorisation URL as the failed attempt above, so a wrong password must not use
  // up its state.
  const auto back = submit_form(authorize, "operator%40demo.example", kDemoPassword);
  ASSERT_EQ(back.status, 302) << back.body;
  const auto callback = back.header("location").value_or("");
  ASSERT_TRUE(callback.find("/api/v1/auth/sso/oidc/callback?code=") != std::string::npos)
      << callback;

  // The User-Agent is set here because the audit entry checked at the end must record this very
  // value.
  const auto done = http_request(server->port(), "GET", local_target(callback), "",
                                 {.headers = {{"User-Agent", "sso-test-browser"}}});
  ASSERT_EQ(done.status, 302) << done.body;
  EXPECT_EQ(done.header("location"), kConsole);
  ASSERT_EQ(done.set_cookies.size(), 1u);
  // Keeps only the name and value, as a browser sends them back: "orvane_refresh=rt_x; Path=/"
  // becomes "orvane_refresh=rt_x". Without a ';' the whole text stays.
  const auto cookie = done.set_cookies[0].substr(0, done.set_cookies[0].find(';'));
  ASSERT_TRUE(cookie.starts_with("orvane_refresh=rt_")) << cookie;

  // The console then refreshes with the cookie and is the operator in "demo".
  const auto tokens = http_request(server->port(), "POST", "/api/v1/auth/refresh", "{}",
                                   {.headers = {{"Cookie", cookie}, {"Origin", kConsole}}});
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  // Reads the claims from the access token itself, to show which user and which company the
  // session was issued for.
  const auto claims = jwt_payload(tokens.json_body()["access_token"]);
  EXPECT_EQ(claims["sub"], "usr-demo-operator");
  EXPECT_EQ(claims["org_id"], "ent-demo");

  // The state and the code are good once.
  EXPECT_EQ(http_request(server->port(), "GET", local_target(callback)).status, 400);
  // The sign-in is in the audit log, from the identity source.
  const auto log = server->api("GET", "/audit-logs/unified?source=logto", {.token = token});
  ASSERT_EQ(log.status, 200) << log.body;
  // Exactly one entry: neither the wrong password nor the replayed callback may add another under
  // this source. The assertion also guards the indexing of "data" below.
  ASSERT_EQ(log.json_body()["total"], 1);
  EXPECT_EQ(log.json_body()["data"][0]["action"], "sso.sign-in");
  EXPECT_EQ(log.json_body()["data"][0]["after"]["ua"], "sso-test-browser");
}

// The order of the steps matters. The hand-off without a connection has to run before one is
// created for "demo" further down, and the enforcing connection comes last because it shuts out
// password sign-in.
TEST_F(Sso, HandOffRefusesStrangersAndWithoutAConnectionGoesStraightBack) {
  // No connection: the old emulation, straight back to the console.
  EXPECT_EQ(hand_off(), kConsole);

  // "demo-labs" signs in through the provider; the viewer is no member there.
  const auto client = register_client();
  // The admin token with an enterprise header places the connection in "ent-demo-labs", so "demo"
  // still has none.
  const auto labs = server->api_json("POST", "/sso", oidc(client),
                                     {.token = admin, .enterprise = "ent-demo-labs"});
  ASSERT_EQ(labs.status, 201) << labs.body;
  const auto authorize = hand_off("demo-labs");
  // The password is right, so the provider accepts the viewer and redirects. The refusal comes
  // only at the callback, where membership of the company is checked.
  const auto back = submit_form(authorize, "viewer%40demo.example", kDemoPassword);
  ASSERT_EQ(back.status, 302) << back.body;
  const auto refused = http_request(server->port(), "GET", local_target(*back.header("location")));
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("不是本企业的成员"), std::string::npos) << refused.body;
  // A refused callback must not leave a session behind.
  EXPECT_TRUE(refused.set_cookies.empty());

  // A redirect address the client never registered is refused at the provider.
  auto tampered = authorize;
  // "redirect_uri=" is 13 characters long, so the foreign address lands at the very start of the
  // value, in front of the registered one. The other parameters stay valid, which leaves the
  // redirect address as the only reason to refuse.
  tampered.insert(tampered.find("redirect_uri=") + 13, "http%3A%2F%2Fevil.example%2F");
  const auto evil = http_request(server->port(), "GET", local_target(tampered));
  EXPECT_EQ(evil.status, 400);
  EXPECT_NE(evil.body.find("redirect_uri"), std::string::npos);

  // An enforcing connection makes the company refuse passwords.
  auto res = create(oidc(client));
  ASSERT_EQ(res.status, 201) << res.body;
  // This edit sends enforceLogin alone; the provider must still read "oidc" afterwards.
  res = server->api_json("PATCH", "/sso/" + res.json_body()["id"].get<std::string>(),
                         {{"enforceLogin", true}}, {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  // Asked without a token, as a login page has to before anyone is signed in.
  const auto status = server->api("GET", "/auth/sso/enforce-status?company=demo");
  EXPECT_EQ(status.json_body()["enforced"], true);
  EXPECT_EQ(status.json_body()["provider"], "oidc");
  EXPECT_EQ(server->sign_in("viewer").status, 403);
}

}  // namespace
}  // namespace platform_dev::testing
