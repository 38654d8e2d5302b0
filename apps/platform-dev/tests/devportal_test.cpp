// The open platform through the real server: API keys that really authorise
// calls (scopes, daily quota, revocation, sandbox), kept only as hashes;
// webhooks delivered to a loopback receiver with a verifiable signature,
// retried, logged and retried again by hand.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <fstream>
#include <sstream>

#include "support/hook_receiver.h"
#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Exercises API keys, publishable keys and webhooks as an outside integrator would use them,
// against a running server. The tests create a key or endpoint as the operator, take the secret
// from the creation answer, and then use it: keys as bearer tokens, the webhook secret to
// recompute signatures. Reading the database files back checks that those values are not stored in
// the clear. Deliveries happen in the background, so the webhook test waits on the receiver first
// and then polls the delivery log. This helper reads one file whole, and gives an empty string if
// it cannot be opened.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Everything SQLite may have written for the store, journal included.
std::string store_bytes(const std::filesystem::path& dir) {
  return file_bytes(dir / "platform.db") + file_bytes(dir / "platform.db-wal");
}

class Devportal : public SignedInTest {
 protected:
  // The last argument is whatever should go in the bearer header: a user's token or an API key.
  // Left empty, the operator signed in by the fixture makes the call.
  Response post(const std::string& path, const json& body, const std::string& as = "") const {
    return server->api_json("POST", path, body, {.token = as.empty() ? token : as});
  }
  Response get(const std::string& path, const std::string& as = "") const {
    return server->api("GET", path, {.token = as.empty() ? token : as});
  }
  // Reads the list afresh on each call, so usage counts and status are current. The result is null
  // when no key has that id.
  json find_key(const std::string& id) const {
    for (const auto& k : get("/quilora/devportal/api-keys").json_body())
      if (k["id"] == id) return k;
    return nullptr;
  }
};

TEST_F(Devportal, ApiKeyIsStoredAsHashAndWorksWithinItsScopesUntilRevoked) {
  auto res = post("/quilora/devportal/api-keys",
                  {{"scopes", {"quilora:code:read"}}, {"label", "  ERP  "}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto created = res.json_body();
  const std::string key = created["key"];
  ASSERT_TRUE(key.starts_with("qk_live_")) << key;
  EXPECT_EQ(created["label"], "ERP");
  // The prefix is the first 12 characters: the 8 of qk_live_ and 4 of the key's own, enough to
  // recognise it in a list but not to use it.
  EXPECT_EQ(created["keyPrefix"], key.substr(0, 12));

  const auto listed = find_key(created["id"]);
  ASSERT_TRUE(listed.is_object());
  EXPECT_FALSE(listed.contains("key"));
  EXPECT_EQ(listed.dump().find(key), std::string::npos);
  EXPECT_EQ(store_bytes(server->data_dir()).find(key), std::string::npos)
      << "the key is in the store in the clear";

  // Carried as the bearer token: read within its scope, nothing beyond it.
  EXPECT_EQ(get("/quilora/codes?limit=1", key).status, 200);
  // The read scope does not cover creating codes, and the two routes below are closed to this key
  // as well.
  EXPECT_EQ(post("/quilora/codes/batch", {{"segmentPrefix", "A1"}, {"count", 1}}, key).status, 403);
  EXPECT_EQ(get("/users/me", key).status, 403);
  EXPECT_EQ(get("/quilora/devportal/api-keys", key).status, 403);
  const auto used = find_key(created["id"]);
  // Four calls were made with the key, but only the first was allowed. The three refused with 403
  // do not use up the quota.
  EXPECT_EQ(used["usedToday"], 1) << used.dump();
  EXPECT_TRUE(used["lastUsedAt"].is_string());
  // A key of one enterprise cannot name another.
  EXPECT_EQ(
      server->api("GET", "/quilora/codes", {.token = key, .enterprise = "ent-demo-labs"}).status,
      403);

  // Revoking is done with the operator's token, since the key itself was just refused on this
  // route.
  ASSERT_EQ(server
                ->api("DELETE", "/quilora/devportal/api-keys/" + created["id"].get<std::string>(),
                      {.token = token})
                .status,
            200);
  EXPECT_EQ(get("/quilora/codes?limit=1", key).status, 401);
  // A revoked key stops working at once but stays in the list with its new status.
  EXPECT_EQ(find_key(created["id"])["status"], "revoked");
  // The right prefix alone is not enough: an unknown key gets the same 401 as a revoked one.
  EXPECT_EQ(get("/quilora/codes", "qk_live_notakeyatall").status, 401);
}

TEST_F(Devportal, DailyQuotaIsCountedAndEnforced) {
  const auto created =
      post("/quilora/devportal/api-keys", {{"scopes", {"quilora:code:read"}}}).json_body();
  const std::string key = created["key"];
  const std::string quota =
      "/quilora/devportal/api-keys/" + created["id"].get<std::string>() + "/quota";
  // Negative, fractional, text and null limits are all refused, so clearing the limit needs the
  // explicit 0 used below.
  for (const json& bad : {json(-1), json(1.5), json("5"), json(nullptr)})
    EXPECT_EQ(server->api_json("PUT", quota, {{"dailyLimit", bad}}, {.token = token}).status, 400)
        << bad.dump();
  ASSERT_EQ(server->api_json("PUT", quota, {{"dailyLimit", 2}}, {.token = token}).status, 200);
  EXPECT_EQ(find_key(created["id"])["dailyLimit"], 2);
  EXPECT_EQ(get("/quilora/codes?limit=1", key).status, 200);
  EXPECT_EQ(get("/quilora/codes?limit=1", key).status, 200);
  // With a limit of 2, the two calls above use it up and this third one is turned away with 429.
  const auto over = get("/quilora/codes?limit=1", key);
  EXPECT_EQ(over.status, 429);
  EXPECT_NE(over.body.find("配额"), std::string::npos);
  // 0 lifts the limit.
  ASSERT_EQ(server->api_json("PUT", quota, {{"dailyLimit", 0}}, {.token = token}).status, 200);
  EXPECT_TRUE(find_key(created["id"])["dailyLimit"].is_null());
  // Works on the same day and with the same key, so lifting the limit takes effect without waiting
  // for the count to start again.
  EXPECT_EQ(get("/quilora/codes?limit=1", key).status, 200);
}

TEST_F(Devportal, KeyScopesAreCheckedAndSandboxWritesChangeNothing) {
  struct Case {
    json body;
    int status;
  };
  // In order: no scopes, a scope that a key may not hold, an unknown mode, and a plain string
  // where an array is needed. The mode accepted for trial keys is "sandbox", although their prefix
  // is qk_test_.
  for (const auto& c : std::vector<Case>{
           {{{"scopes", json::array()}}, 400},
           {{{"scopes", {"platform:admin"}}}, 400},
           {{{"scopes", {"quilora:code:read"}}, {"mode", "test"}}, 400},
           {{{"scopes", "quilora:code:read"}}, 400},
       })
    EXPECT_EQ(post("/quilora/devportal/api-keys", c.body).status, c.status) << c.body.dump();
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(post("/quilora/devportal/api-keys", {{"scopes", {"quilora:code:read"}}}, viewer).status,
            403);

  const auto sandbox = post("/quilora/devportal/api-keys",
                            {{"scopes", {"quilora:code:manage"}}, {"mode", "sandbox"}})
                           .json_body();
  const std::string key = sandbox["key"];
  ASSERT_TRUE(key.starts_with("qk_test_"));
  // Starts from a code in the assigned state, so that a void which really took effect would show
  // as a changed status.
  const auto code = get("/quilora/codes?limit=1&status=assigned").json_body()[0];
  const std::string path = "/quilora/codes/" + code["token"].get<std::string>();
  const auto res = post(path + "/void", json::object(), key);
  ASSERT_EQ(res.status, 200) << res.body;
  // The sandbox key gets a normal 200 with a marker in the body. The next two checks show that the
  // code is still assigned and that the call was not counted as usage.
  EXPECT_EQ(res.json_body()["sandbox"], true);
  EXPECT_EQ(get(path).json_body()["status"], "assigned");
  EXPECT_EQ(find_key(sandbox["id"])["usedToday"], 0);
}

TEST_F(Devportal, PublishableKeysKeepTheirOrigins) {
  auto res = post("/quilora/publishable-keys", json::object());
  ASSERT_EQ(res.status, 201) << res.body;
  const auto open = res.json_body();
  // Without any origins given, the key is created with an empty list and not refused.
  EXPECT_EQ(open["allowedOrigins"], json::array());
  const std::string key = open["key"];
  EXPECT_EQ(store_bytes(server->data_dir()).find(key), std::string::npos);
  const std::string origins = "/quilora/publishable-keys/" + open["id"].get<std::string>();
  // An origin is only scheme, host and port, so a URL with a path is refused.
  EXPECT_EQ(
      post(origins + "/origins", {{"allowedOrigins", {"https://shop.example.com/path"}}}).status,
      400);
  // Two spellings of one origin: lower-casing makes them equal, and a single entry must remain in
  // the list below.
  ASSERT_EQ(post(origins + "/origins",
                 {{"allowedOrigins", {"HTTPS://Shop.Example.com", "https://shop.example.com"}}})
                .status,
            200);
  bool found = false;
  for (const auto& k : get("/quilora/publishable-keys").json_body())
    if (k["id"] == open["id"]) {
      found = true;
      EXPECT_EQ(k["allowedOrigins"], json({"https://shop.example.com"}));
      EXPECT_EQ(k["keyMasked"], open["keyMasked"]);
    }
  // The checks in the loop run only when the key is listed, so this makes sure that they did.
  EXPECT_TRUE(found);
  EXPECT_EQ(post(origins + "/revoke", json::object()).status, 200);
  // Only an active key can be revoked; the second try finds none and answers 404.
  EXPECT_EQ(post(origins + "/revoke", json::object()).status, 404);
}

// Computes the expected signature directly with OpenSSL, so the server's own signing code is not
// compared with itself. SHA-256 gives 32 bytes, so the result is sha256= followed by 64 lower-case
// hex digits.
std::string independent_hmac(const std::string& key, const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), md, &len);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "sha256=";
  for (unsigned i = 0; i < len; ++i) {
    // High half first, then the low half: the byte 0xa7 becomes "a7".
    out.push_back(digits[md[i] >> 4]);
    out.push_back(digits[md[i] & 15]);
  }
  return out;
}

TEST_F(Devportal, WebhookDeliversSignedRetriesAndIsRetriedByHand) {
  HookReceiver receiver;
  // Set before the endpoint exists, so that even the first delivery attempt fails and the retries
  // begin.
  receiver.answer_with(500);
  auto res = post("/quilora/devportal/webhooks",
                  {{"url", receiver.url()}, {"events", {"code.voided", "code.bound"}}});
  ASSERT_EQ(res.status, 201) << res.body;
  const std::string endpoint = res.json_body()["id"];
  // The secret is taken from the creation answer because the listing does not include it, as
  // checked below.
  const std::string secret = res.json_body()["secret"];
  EXPECT_EQ(store_bytes(server->data_dir()).find(secret), std::string::npos);
  for (const auto& listed : get("/quilora/devportal/webhooks").json_body())
    EXPECT_FALSE(listed.contains("secret"));
  EXPECT_EQ(
      post("/quilora/devportal/webhooks", {{"url", "ftp://x.example"}, {"events", {"code.voided"}}})
          .status,
      400);
  EXPECT_EQ(
      post("/quilora/devportal/webhooks", {{"url", receiver.url()}, {"events", {"nope"}}}).status,
      400);

  // Voiding an assigned code is the event that sets off the delivery. This time the operator's
  // token is used, so the change is real.
  const auto code = get("/quilora/codes?limit=1&status=assigned").json_body()[0];
  const std::string voided = code["token"];
  ASSERT_EQ(post("/quilora/codes/" + voided + "/void", json::object()).status, 200);

  // Three attempts in all, each signed over its own timestamp.
  const auto got = receiver.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  for (const auto& r : got) {
    EXPECT_EQ(r.target, "/hook");
    EXPECT_EQ(r.headers.at("x-quilora-event"), "code.voided");
    // The signed text is the timestamp, a dot and the raw body. The body must be used exactly as
    // received, since parsing and writing it again could change the bytes.
    EXPECT_EQ(r.headers.at("x-quilora-signature"),
              independent_hmac(secret, r.headers.at("x-quilora-timestamp") + "." + r.body));
    const auto body = json::parse(r.body);
    EXPECT_EQ(body["type"], "code.voided");
    EXPECT_EQ(body["data"]["token"], voided);
  }
  const std::string deliveries = "/quilora/devportal/webhooks/deliveries?endpointId=" + endpoint;
  json log;
  // The receiver can see the third request before the server has logged its outcome, so the log is
  // polled for up to 200 times 100 ms, about 20 seconds. The loop ends quietly on a timeout, and
  // the checks after it report the failure.
  for (int i = 0; i < 200; ++i) {
    log = get(deliveries).json_body();
    if (log.size() == 1 && log[0]["status"] == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_EQ(log[0]["status"], "failed");
  // All three attempts belong to one log entry, which holds the last status code.
  EXPECT_EQ(log[0]["attempts"], 3);
  EXPECT_EQ(log[0]["statusCode"], 500);
  EXPECT_EQ(get(deliveries + "&status=delivered").json_body().size(), 0u);

  // The receiver must start accepting before the retry is requested, or the new attempt would meet
  // the 500 again.
  receiver.answer_with(204);
  const std::string retry =
      "/quilora/devportal/webhooks/deliveries/" + log[0]["id"].get<std::string>() + "/retry";
  ASSERT_EQ(post(retry, json::object()).status, 200);
  // The receiver's count includes the three earlier requests, so 4 means one more has arrived.
  ASSERT_EQ(receiver.wait_for(4).size(), 4u);
  for (int i = 0; i < 200; ++i) {
    log = get(deliveries).json_body();
    if (log[0]["status"] == "delivered") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(log[0]["status"], "delivered");
  // The retry by hand continues the same entry, so its attempts go from 3 to 4 and no second entry
  // is needed.
  EXPECT_EQ(log[0]["attempts"], 4);
  EXPECT_EQ(log[0]["statusCode"], 204);
  // A delivery that has succeeded cannot be sent again; the conflict answer keeps the event from
  // reaching the receiver twice this way.
  EXPECT_EQ(post(retry, json::object()).status, 409);

  // Deleting the endpoint takes its log with it.
  EXPECT_EQ(
      server->api("DELETE", "/quilora/devportal/webhooks/" + endpoint, {.token = token}).status,
      200);
  EXPECT_EQ(get(deliveries).json_body().size(), 0u);
}

}  // namespace
}  // namespace platform_dev::testing
