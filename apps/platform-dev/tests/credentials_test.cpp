// Platform credentials through the real server: sealed at rest, never
// answered, tested for completeness; the platform-wide ones imported from
// the environment and guarded for platform administrators.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Saves, tests, lists and deletes platform credentials over HTTP, and reads the database files
// directly to show that secrets are not stored in the clear. This helper joins the main file and
// its write-ahead log, since a recent write may so far be only in the log; a file that does not
// exist adds nothing. The fixture's tests work on one enterprise's own credentials as the
// operator. The last test starts its own server with variables set in the environment and compares
// what the operator and the administrator may do with the imported result.
std::string store_bytes(const std::filesystem::path& dir) {
  std::string out;
  for (const auto* name : {"platform.db", "platform.db-wal"}) {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out += ss.str();
  }
  return out;
}

class Credentials : public SignedInTest {
 protected:
  // Picks one platform out of the full list and gives JSON null when it is not there, so callers
  // can tell the cases apart with is_object.
  json card(const std::string& platform, const std::string& as = "") const {
    const auto res = server->api("GET", "/quilora/credentials", {.token = as.empty() ? token : as});
    EXPECT_EQ(res.status, 200) << res.body;
    for (const auto& c : res.json_body())
      if (c["platform"] == platform) return c;
    return nullptr;
  }
  Response save(const std::string& platform, const json& fields) const {
    return server->api_json("PUT", "/quilora/credentials/" + platform, {{"fields", fields}},
                            {.token = token});
  }
  json test(const std::string& platform) const {
    return server
        ->api_json("POST", "/quilora/credentials/" + platform + "/test", json::object(),
                   {.token = token})
        .json_body();
  }
};

TEST_F(Credentials, SecretsAreSealedAndNeverAnswered) {
  const std::string secret = "EAAB-very-secret-token-4711";
  auto meta = card("meta");
  ASSERT_TRUE(meta.is_object());
  EXPECT_EQ(meta["configured"], false);
  // An unconfigured platform is answered with ok false in the body, not treated as a missing
  // resource by this check.
  EXPECT_EQ(test("meta")["ok"], false);

  // The secret alone leaves a required field missing.
  ASSERT_EQ(save("meta", {{"accessToken", secret}}).status, 200);
  auto result = test("meta");
  EXPECT_EQ(result["ok"], false);
  // The reason must name the missing field, so that the user knows what to fill in.
  EXPECT_NE(result["reason"].get<std::string>().find("Pixel ID"), std::string::npos);

  // The access token is not sent again. The test passing afterwards shows that a save adds to the
  // stored fields and does not replace the whole set.
  ASSERT_EQ(save("meta", {{"pixelId", " 123456 "}, {"ldu", "true"}}).status, 200);
  EXPECT_EQ(test("meta")["ok"], true);
  meta = card("meta");
  EXPECT_EQ(meta["configured"], true);
  // Saved as " 123456 " and answered without the spaces. Non-secret fields like this one come back
  // under metadata.
  EXPECT_EQ(meta["metadata"]["pixelId"], "123456");
  EXPECT_TRUE(meta["rotatedAt"].is_string());
  EXPECT_EQ(meta.dump().find(secret), std::string::npos) << meta.dump();
  EXPECT_EQ(store_bytes(server->data_dir()).find(secret), std::string::npos)
      << "the secret is in the store in the clear";
  // A shorter piece of the secret is searched as well, which would catch a copy that was cut or
  // split around it.
  EXPECT_EQ(store_bytes(server->data_dir()).find("very-secret"), std::string::npos);

  // In order: an unknown field, a flag that is neither true nor false, no fields at all, and a
  // number where text is expected.
  for (const auto& [platform, fields] :
       std::vector<std::pair<std::string, json>>{{"meta", {{"nope", "x"}}},
                                                 {"meta", {{"ldu", "maybe"}}},
                                                 {"meta", json::object()},
                                                 {"meta", {{"pixelId", 5}}}})
    EXPECT_EQ(save(platform, fields).status, 400) << fields.dump();
  // An unknown platform is 404, set apart from the 400 for bad fields on a known one.
  EXPECT_EQ(save("nosuch", {{"a", "b"}}).status, 404);

  ASSERT_EQ(server->api("DELETE", "/quilora/credentials/meta", {.token = token}).status, 200);
  EXPECT_EQ(card("meta")["configured"], false);
  EXPECT_EQ(server->api("DELETE", "/quilora/credentials/meta", {.token = token}).status, 404);
  // Another enterprise sees nothing of them.
  ASSERT_EQ(save("tiktok", {{"pixelCode", "P1"}, {"accessToken", "t"}}).status, 200);
  const auto labs =
      server->api("GET", "/quilora/credentials", {.token = token, .enterprise = "ent-demo-labs"});
  EXPECT_EQ(labs.status, 403);  // a viewer there: not even the list
}

TEST(CredentialsFromEnvironment, OnlyPlatformAdministratorsImportAndDeleteThem) {
  ::setenv("QUILORA_CRED_TIKTOK_PIXEL_CODE", "PX-ENV", 1);
  ::setenv("QUILORA_CRED_TIKTOK_ACCESS_TOKEN", "env-token-secret-99", 1);
  ::setenv("QUILORA_CRED_WOO_SITE_URL", "https://woo.example", 1);  // incomplete: not imported
  // The variables must be set before the start and are cleared right after, so later tests in this
  // process do not see them. The import further down still finds the values, so it does not depend
  // on this process keeping them.
  auto started = PlatformServer::start();
  ::unsetenv("QUILORA_CRED_TIKTOK_PIXEL_CODE");
  ::unsetenv("QUILORA_CRED_TIKTOK_ACCESS_TOKEN");
  ::unsetenv("QUILORA_CRED_WOO_SITE_URL");
  ASSERT_TRUE(started) << started.error();
  auto& server = **started;
  const auto op = server.access_token("operator");
  const auto admin = server.access_token("admin");

  EXPECT_EQ(
      server.api_json("POST", "/quilora/credentials/import-env", json::object(), {.token = op})
          .status,
      403);
  const auto res =
      server.api_json("POST", "/quilora/credentials/import-env", json::object(), {.token = admin});
  ASSERT_EQ(res.status, 200) << res.body;
  // Only the complete set is imported. WooCommerce had just its site URL, so it is skipped without
  // failing the request.
  EXPECT_EQ(res.json_body()["imported"], json({"tiktok"}));
  EXPECT_EQ(store_bytes(server.data_dir()).find("env-token-secret-99"), std::string::npos);

  const auto list = server.api("GET", "/quilora/credentials", {.token = op}).json_body();
  for (const auto& c : list)
    if (c["platform"] == "tiktok") {
      EXPECT_EQ(c["configured"], true);
      // The operator's list shows the imported card too, marked as platform-wide. Its pixel code
      // is readable while the token is not among the expected metadata.
      EXPECT_EQ(c["metadata"]["_scope"], "platform");
      EXPECT_EQ(c["metadata"]["pixelCode"], "PX-ENV");
    }
  // Seeing the card gives no right to delete it: the operator is refused first, and the
  // administrator's delete then succeeds on the same card.
  EXPECT_EQ(server.api("DELETE", "/quilora/credentials/tiktok", {.token = op}).status, 403);
  EXPECT_EQ(server.api("DELETE", "/quilora/credentials/tiktok", {.token = admin}).status, 200);
}

}  // namespace
}  // namespace platform_dev::testing
