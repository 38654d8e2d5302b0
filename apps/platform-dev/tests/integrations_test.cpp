// Shop connections, the app installation stand-in, the redirect allowlist
// and brand domains moving through DNS check and certificate over time.
#include <gtest/gtest.h>

#include <thread>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Drives a running platform server over HTTP and checks shop connections, the redirect allowlist
// and brand domains through what the API answers. This fixture takes its server and token from the
// signed-in base, while Domains starts a server of its own with a short step time. The tests share
// one pattern: change something with POST, PUT or DELETE, then read the list again to see the
// stored result. The allowlist ties the parts together, since an installed shop and an active
// domain each appear there with their own source value. Calls within a test build on each other,
// so their order matters.
class Integrations : public SignedInTest {
 protected:
  Response post(const std::string& path, const json& body) const {
    return server->api_json("POST", path, body, {.token = token});
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
  // function that returns json. A wrong status is recorded and the body is parsed all the same.
  json get(const std::string& path) const {
    const auto res = server->api("GET", path, {.token = token});
    EXPECT_EQ(res.status, 200) << path << ": " << res.body;
    return res.json_body();
  }
  // Gives a copy of the matching entry, or nullopt when the domain is not listed, so callers can
  // test for presence and then read its source.
  std::optional<json> allowed(const std::string& domain) const {
    for (const auto& a : get("/quilora/allowlist"))
      if (a["domain"] == domain) return a;
    return std::nullopt;
  }
};

TEST_F(Integrations, AppInstallConnectsTheShopThroughTheCallback) {
  // The install route refuses woo with 400, even with a shop given.
  EXPECT_EQ(server->api("GET", "/quilora/apps/woo/install?shop=a.example", {.token = token}).status,
            400);
  // The shop is sent with encoded blanks and capitals on purpose; later steps look for
  // new-shop.myshopify.com, the trimmed lower-case form.
  auto res = server->api("GET", "/quilora/apps/shopify/install?shop=%20New-Shop.myshopify.com%20",
                         {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string url = res.json_body()["url"];
  const std::string prefix = server->base_url() + "/api/v1/quilora/apps/shopify/authorize?state=";
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  // The state is the last thing in the URL, so all that follows the prefix is the state.
  const auto state = url.substr(prefix.size());

  // From here on no bearer token is sent: the state alone links the page and the callback to the
  // install that was begun with a token.
  const auto page = server->api("GET", "/quilora/apps/shopify/authorize?state=" + state);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("new-shop.myshopify.com"), std::string::npos);
  EXPECT_NE(page.header("content-security-policy").value_or("").find("default-src 'none'"),
            std::string::npos);
  const Options form{.content_type = "application/x-www-form-urlencoded"};
  // The forged state is tried first, which also shows that a failed callback does not use up the
  // real one.
  EXPECT_EQ(server->api("POST", "/quilora/apps/shopify/callback", form, "state=forged").status,
            400);
  ASSERT_EQ(server->api("POST", "/quilora/apps/shopify/callback", form, "state=" + state).status,
            200);
  // The state is spent.
  EXPECT_EQ(server->api("POST", "/quilora/apps/shopify/callback", form, "state=" + state).status,
            400);

  // Stays false when the shop is not in the list at all, so a missing row fails the check as well.
  bool connected = false;
  for (const auto& i : get("/quilora/integrations"))
    if (i["shopDomain"] == "new-shop.myshopify.com") {
      // The status is compared first because a disconnected row has no credentialRef key, and
      // operator[] on a const json needs the key to exist.
      connected = i["status"] == "connected" && i["credentialRef"].is_string();
    }
  EXPECT_TRUE(connected);
  const auto entry = allowed("new-shop.myshopify.com");
  ASSERT_TRUE(entry);
  EXPECT_EQ((*entry)["source"], "platform_app");
}

TEST_F(Integrations, ConnectionsAndAllowlist) {
  // Stored trimmed and in lower case, which is why the next post with shop.example.com counts as a
  // duplicate and gets 409. A domain of blanks only is refused with 400.
  ASSERT_EQ(
      post("/quilora/integrations", {{"platform", "woo"}, {"shopDomain", " Shop.Example.com "}})
          .status,
      201);
  EXPECT_EQ(post("/quilora/integrations", {{"platform", "woo"}, {"shopDomain", "shop.example.com"}})
                .status,
            409);
  EXPECT_EQ(post("/quilora/integrations", {{"platform", "woo"}, {"shopDomain", " "}}).status, 400);
  std::string id;
  for (const auto& i : get("/quilora/integrations"))
    if (i["shopDomain"] == "shop.example.com") {
      id = i["id"];
      // No credentials are stored for woo at this point, so the new connection starts disconnected
      // and carries no credentialRef.
      EXPECT_EQ(i["status"], "disconnected");
      EXPECT_FALSE(i.contains("credentialRef"));
    }
  // Stops here if the row was not found; an empty id would build wrong paths for the calls below.
  ASSERT_FALSE(id.empty());
  const auto status = [&](const std::string& s) {
    return server->api_json("PUT", "/quilora/integrations/" + id + "/status", {{"status", s}},
                            {.token = token});
  };
  EXPECT_EQ(status("connected").status, 200);
  // A client may set connected, but error is not a status it can choose.
  EXPECT_EQ(status("error").status, 400);
  // Credentials configured for the platform back the connection.
  ASSERT_EQ(server
                ->api_json("PUT", "/quilora/credentials/woo",
                           {{"fields",
                             {{"siteUrl", "https://shop.example.com"},
                              {"consumerKey", "ck"},
                              {"consumerSecret", "cs"}}}},
                           {.token = token})
                .status,
            200);
  for (const auto& i : get("/quilora/integrations"))
    if (i["id"] == id) {
      // The reference names the platform, not the shop, and shows up on a connection that existed
      // before the credentials were saved.
      EXPECT_EQ(i["credentialRef"], "vault:woo");
    }
  EXPECT_EQ(server->api("DELETE", "/quilora/integrations/" + id, {.token = token}).status, 200);
  EXPECT_EQ(server->api("DELETE", "/quilora/integrations/" + id, {.token = token}).status, 404);

  // Same normalisation as for shops: the blanks and capitals go, so the second post collides with
  // 409.
  ASSERT_EQ(post("/quilora/allowlist", {{"domain", " Docs.Example.com "}}).status, 201);
  EXPECT_EQ(post("/quilora/allowlist", {{"domain", "docs.example.com"}}).status, 409);
  EXPECT_EQ(post("/quilora/allowlist", {{"domain", "not a domain"}}).status, 400);
  EXPECT_EQ((*allowed("docs.example.com"))["source"], "manual");
  const auto remove = [&](const std::string& d) {
    return server->api("DELETE", "/quilora/allowlist/" + d, {.token = token}).status;
  };
  EXPECT_EQ(remove("docs.example.com"), 200);
  EXPECT_EQ(remove("docs.example.com"), 404);
  // Synchronised entries stay.
  EXPECT_EQ(remove("demo-brand.myshopify.com"), 409);
  // The refused delete must also leave the entry in place; this test never added it.
  EXPECT_TRUE(allowed("demo-brand.myshopify.com"));
}

// Starts a server for each test with a step time of 300 ms, so that a domain's checks finish
// within the time settle allows.
class Domains : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = PlatformServer::start({.extra_args = {"--domain-step-ms", "300"}});
    // A fatal failure in SetUp keeps the test body from running, so the tests can use server
    // without a null check.
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
    token = server->access_token("operator");
  }
  json domain(const std::string& host) const {
    for (const auto& d : server->api("GET", "/quilora/domains", {.token = token}).json_body())
      if (d["hostname"] == host) return d;
    // Becomes a json null. settle can go on polling with it, because operator[] on a non-const
    // null json makes an empty object whose values match no status.
    return nullptr;
  }
  // Reads the list until the domain shows `status` and `tls`.
  json settle(const std::string& host, const std::string& status, const std::string& tls) const {
    json d;
    // 300 rounds with 50 ms of sleep give about 15 seconds plus the requests. On time-out the last
    // reading is returned, so the caller's EXPECT shows where the domain got stuck.
    for (int i = 0; i < 300; ++i) {
      d = domain(host);
      if (d["status"] == status && d["tlsStatus"] == tls) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return d;
  }
  std::unique_ptr<PlatformServer> server;
  std::string token;
};

TEST_F(Domains, MoveThroughDnsCheckAndCertificate) {
  const auto add = [&](const std::string& host) {
    return server->api_json("POST", "/quilora/domains", {{"hostname", host}}, {.token = token});
  };
  ASSERT_EQ(add(" Brand.Example.com ").status, 201);
  ASSERT_EQ(add("broken.example.invalid").status, 201);
  const auto d = domain("brand.example.com");
  EXPECT_EQ(d["status"], "pending");
  EXPECT_EQ(d["tlsStatus"], "pending");
  EXPECT_TRUE(d["verifyToken"].get<std::string>().starts_with("quilora-verify="));
  EXPECT_EQ(d["cnameTarget"], "edge.quilora.example");
  const auto verify = [&](const json& dom) {
    return server->api_json("POST", "/quilora/domains/" + dom["id"].get<std::string>() + "/verify",
                            json::object(), {.token = token});
  };
  ASSERT_EQ(verify(d).status, 200);
  // Must be read straight after the verify call, before the server moves the domain on from
  // verifying.
  EXPECT_EQ(domain("brand.example.com")["status"], "verifying");
  const auto active = settle("brand.example.com", "active", "active");
  EXPECT_EQ(active["status"], "active");
  EXPECT_EQ(active["tlsStatus"], "active");
  EXPECT_TRUE(active["verifiedAt"].is_string());
  // An active domain enters the allowlist by itself with source site; nothing here posts it.
  bool synced = false;
  for (const auto& a : server->api("GET", "/quilora/allowlist", {.token = token}).json_body())
    synced = synced || (a["domain"] == "brand.example.com" && a["source"] == "site");
  EXPECT_TRUE(synced);

  // The domain is fetched again to get its id, since verify builds its path from the row and not
  // from the host name.
  ASSERT_EQ(verify(domain("broken.example.invalid")).status, 200);
  EXPECT_EQ(settle("broken.example.invalid", "error", "error")["status"], "error");

  const std::string id = active["id"];
  EXPECT_EQ(server->api("DELETE", "/quilora/domains/" + id, {.token = token}).status, 200);
  EXPECT_EQ(server->api("DELETE", "/quilora/domains/" + id, {.token = token}).status, 404);
  // Deleting the domain has to take its allowlist entry along.
  for (const auto& a : server->api("GET", "/quilora/allowlist", {.token = token}).json_body())
    EXPECT_NE(a["domain"], "brand.example.com");
  // A viewer's token is valid but may not add domains, hence 403 and not 401.
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(
      server
          ->api_json("POST", "/quilora/domains", {{"hostname", "v.example.com"}}, {.token = viewer})
          .status,
      403);
}

}  // namespace
}  // namespace platform_dev::testing
