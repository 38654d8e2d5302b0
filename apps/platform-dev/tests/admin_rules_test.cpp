// Rules of the administration areas that need no server: redaction of audit
// snapshots, sealing of stored secrets, quiet-hour windows, cloud key forms.
#include <gtest/gtest.h>

#include "platform_dev/audit.h"
#include "platform_dev/cloud_checks.h"
#include "platform_dev/crypto.h"
#include "platform_dev/notify_prefs.h"
#include "platform_dev/secret_box.h"

namespace platform_dev {
namespace {

TEST(AuditRedaction, HidesSecretsAtAnyDepthAndKeepsTheRest) {
  const json in = {{"name", "公司 IdP"},
                   {"hasClientSecret", true},
                   {"config", {{"clientSecret", "s3cret"}, {"issuer", "https://idp"}}},
                   {"webhook_token", "t"},
                   {"webhookAesKey", "k"},
                   {"password", ""},
                   {"list", {{{"apiKey", "a"}}, "-----BEGIN PRIVATE KEY-----\nabc"}},
                   {"extraConfig", {{"serviceAccountJson", "{}"}, {"projectId", "p"}}}};
  const auto out = audit::redact(in);
  EXPECT_EQ(out["name"], "公司 IdP");
  EXPECT_EQ(out["hasClientSecret"], true);
  EXPECT_EQ(out["config"]["clientSecret"], audit::kRedacted);
  EXPECT_EQ(out["config"]["issuer"], "https://idp");
  EXPECT_EQ(out["webhook_token"], audit::kRedacted);
  EXPECT_EQ(out["webhookAesKey"], audit::kRedacted);
  EXPECT_EQ(out["password"], "");  // nothing to hide
  EXPECT_EQ(out["list"][0]["apiKey"], audit::kRedacted);
  EXPECT_EQ(out["list"][1], audit::kRedacted);
  EXPECT_EQ(out["extraConfig"]["serviceAccountJson"], audit::kRedacted);
  EXPECT_EQ(out["extraConfig"]["projectId"], "p");
}

TEST(SecretBox, OpensOnlyUnderItsKeyAndPurpose) {
  const SecretBox box(crypto::random_bytes(32));
  const SecretBox other(crypto::random_bytes(32));
  auto sealed = box.seal("client-secret", "sso:1");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed->find("client-secret"), std::string::npos);
  EXPECT_EQ(box.open(*sealed, "sso:1").value_or(""), "client-secret");
  EXPECT_NE(*box.seal("client-secret", "sso:1"), *sealed);  // a fresh nonce each time
  EXPECT_FALSE(box.open(*sealed, "sso:2"));
  EXPECT_FALSE(other.open(*sealed, "sso:1"));
  auto tampered = *sealed;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(box.open(tampered, "sso:1"));
  EXPECT_FALSE(SecretBox("short").seal("x", "p"));
  EXPECT_EQ(box.open(*box.seal("", "p"), "p").value_or("x"), "");
}

TEST(QuietHours, WindowsWithinTheDayAndOverMidnight) {
  struct Case {
    int start, end, minute;
    bool quiet;
  };
  for (const auto& c : std::vector<Case>{{60, 120, 60, true},
                                         {60, 120, 119, true},
                                         {60, 120, 120, false},
                                         {60, 120, 59, false},
                                         {1320, 420, 1439, true},
                                         {1320, 420, 0, true},
                                         {1320, 420, 419, true},
                                         {1320, 420, 420, false},
                                         {1320, 420, 1319, false},
                                         {300, 300, 300, false}})
    EXPECT_EQ(notify::in_quiet_hours({c.start, c.end, false}, c.minute), c.quiet)
        << c.start << "-" << c.end << " at " << c.minute;
}

TEST(CloudChecks, KeyFormsPerProvider) {
  const json none = json::object();
  EXPECT_FALSE(
      cloud::credential_problem("aliyun", "LTAI5tAbCdEfGhIjKlMn", std::string(30, 'x'), none));
  EXPECT_TRUE(
      cloud::credential_problem("aliyun", "AKIA5tAbCdEfGhIjKlMn", std::string(30, 'x'), none));
  EXPECT_FALSE(
      cloud::credential_problem("aws", "AKIAIOSFODNN7EXAMPLE", std::string(40, 'k'), none));
  EXPECT_TRUE(cloud::credential_problem("aws", "AKIAIOSFODNN7EXAMPLE", "short", none));
  EXPECT_FALSE(cloud::credential_problem("rainyun", "", std::string(16, 'r'), none));
  const json azure = {{"tenantId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                      {"subscriptionId", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                      {"resourceGroup", "rg"}};
  EXPECT_FALSE(cloud::credential_problem("azure", "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
                                         std::string(16, 'a'), azure));
  EXPECT_TRUE(cloud::credential_problem("azure", "not-a-guid", std::string(16, 'a'), azure));
  EXPECT_TRUE(cloud::credential_problem(
      "google", "", "",
      {{"serviceAccountJson",
        R"({"type":"service_account","client_email":"a@b","private_key":"x"})"},
       {"projectId", "p"}}));
  EXPECT_EQ(cloud::mask_key("LTAI5tAbCdEfGhIjKlMn"), "LTAI****KlMn");
  EXPECT_EQ(cloud::mask_key("short"), "****");
}

}  // namespace
}  // namespace platform_dev
