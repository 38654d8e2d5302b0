// Enterprise administration through the real server: messaging integrations
// with a test send to a loopback relay, notification preferences and quiet
// hours applied as notifications are made, cloud credentials sealed and
// checked with the accounts that use them, and the audit log of it all.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "platform_dev/crypto.h"
#include "support/loopback_receiver.h"
#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

int local_minute() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 60 + tm.tm_min;
}

std::string stored_text(const PlatformServer& s) {
  std::string out;
  for (const auto* name : {"platform.db", "platform.db-wal"}) {
    std::ifstream in(s.data_dir() / name, std::ios::binary);
    out += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// A server whose messaging relay is a loopback receiver of the test.
class AdminConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = PlatformServer::start({.extra_args = {"--im-relay", relay.url()}});
    ASSERT_TRUE(s) << s.error();
    server = std::move(*s);
    token = server->access_token("operator");
    admin = server->access_token("admin");
    ASSERT_FALSE(token.empty() || admin.empty());
  }
  Response call(const std::string& method, const std::string& path, const json& body = nullptr,
                const std::string& as = "") const {
    const Options o{.token = as.empty() ? token : as};
    return body.is_null() ? server->api(method, path, o) : server->api_json(method, path, body, o);
  }
  json audit(const std::string& query = "") const {
    const auto res = call("GET", "/audit-logs/unified" + query);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  Response notify(const std::string& type, const std::string& title) const {
    return call("POST", "/dev/notifications",
                {{"companyName", "demo"},
                 {"username", "operator"},
                 {"title", title},
                 {"body", "正文"},
                 {"type", type}},
                admin);
  }

  LoopbackReceiver relay;
  std::unique_ptr<PlatformServer> server;
  std::string token, admin;
};

TEST_F(AdminConfig, IntegrationTestSendReachesTheRelaySignedAndKeepsSecrets) {
  auto list = call("GET", "/integrations/settings").json_body();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["provider"], "feishu");
  EXPECT_EQ(list[0]["platformFallback"], true);
  EXPECT_EQ(list[1]["configured"], false);

  auto res = call("PUT", "/integrations/settings/dingtalk",
                  {{"appId", " ding-app "},
                   {"corpId", "ding-corp"},
                   {"agentId", ""},
                   {"secret", "ding-secret-value"},
                   {"webhookToken", "hook-token-value"},
                   {"approvalCodes", {{"leave", " PROC-1 "}, {"blank", " "}}}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["configured"], true);
  EXPECT_EQ(res.json_body()["appId"], "ding-app");
  EXPECT_EQ(res.json_body()["approvalCodes"], (json{{"leave", "PROC-1"}}));
  EXPECT_EQ(res.body.find("ding-secret-value"), std::string::npos);

  res = call("POST", "/integrations/settings/dingtalk/test");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["ok"], true) << res.body;
  ASSERT_TRUE(relay.wait_for(1));
  const auto got = relay.received()[0];
  EXPECT_EQ(got.target, "/dingtalk/messages");
  const auto expected = crypto::hex(crypto::hmac_sha256(
      "ding-secret-value", got.headers.at("x-orvane-timestamp") + "\n" + got.body));
  EXPECT_EQ(got.headers.at("x-orvane-signature"), expected);
  EXPECT_EQ(json::parse(got.body)["appId"], "ding-app");

  // The receiver refusing is a failed test, with the reason.
  relay.answer_with(502);
  res = call("POST", "/integrations/settings/dingtalk/test");
  EXPECT_EQ(res.json_body()["ok"], false);
  EXPECT_NE(res.json_body()["error"].get<std::string>().find("502"), std::string::npos);
  EXPECT_FALSE(call("GET", "/integrations/settings").json_body()[1]["lastTestedAt"].is_null());

  // A save without secrets keeps them; removal brings the fallback back.
  res = call("PUT", "/integrations/settings/dingtalk", {{"appId", "ding-app-2"}, {"corpId", "c"}});
  EXPECT_EQ(res.json_body()["hasSecret"], true);
  ASSERT_EQ(call("DELETE", "/integrations/settings/dingtalk").status, 200);
  EXPECT_EQ(call("GET", "/integrations/settings").json_body()[1]["configured"], false);
  EXPECT_EQ(call("DELETE", "/integrations/settings/dingtalk").status, 404);
  EXPECT_EQ(call("PUT", "/integrations/settings/slack", {{"appId", "x"}}).status, 404);

  const auto text = stored_text(*server);
  EXPECT_EQ(text.find("ding-secret-value"), std::string::npos);
  EXPECT_EQ(text.find("hook-token-value"), std::string::npos);
  const auto log = audit("?resourceType=integration");
  EXPECT_GE(log["total"].get<int>(), 4);
  EXPECT_EQ(log.dump().find("ding-secret-value"), std::string::npos);
}

TEST_F(AdminConfig, QuietHoursHoldImAndPopUpsButNeverCritical) {
  ASSERT_EQ(call("PUT", "/integrations/settings/wecom",
                 {{"corpId", "corp"}, {"agentId", "1000002"}, {"secret", "wecom-secret"}})
                .status,
            200);
  // Outside quiet hours an IM-on event goes out at once.
  auto res = notify("health.score_drop", "健康分下降");
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(res.json_body()["delivery"]["im"], "sent");
  EXPECT_EQ(res.json_body()["delivery"]["inapp"], "delivered");
  ASSERT_TRUE(relay.wait_for(1));

  const int now = local_minute();
  const json quiet = {{"scope", "user"},
                      {"startMinute", (now + 1440 - 10) % 1440},
                      {"endMinute", (now + 60) % 1440},
                      {"digestEnabled", false}};
  res = call("PUT", "/notifications/quiet-hours", quiet);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(call("GET", "/notifications/quiet-hours").json_body()["startMinute"],
            quiet["startMinute"]);

  res = notify("health.score_drop", "静默中的提醒");
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(res.json_body()["delivery"]["im"], "held");
  EXPECT_EQ(res.json_body()["delivery"]["inapp"], "quiet");
  EXPECT_EQ(res.json_body()["quiet"], true);
  res = notify("shield.login_anomaly", "异常登录");
  EXPECT_EQ(res.json_body()["delivery"]["im"], "sent");
  EXPECT_FALSE(res.json_body().contains("quiet"));
  ASSERT_TRUE(relay.wait_for(2));
  EXPECT_EQ(relay.received().size(), 2u);

  const auto outbox = call("GET", "/notifications/outbox").json_body();
  ASSERT_EQ(outbox.size(), 3u);
  EXPECT_EQ(outbox[1]["state"], "held");
  EXPECT_EQ(outbox[1]["title"], "静默中的提醒");

  // Preferences: the user's switch beats the enterprise's and the default.
  res =
      call("PUT", "/notifications/preferences",
           {{"preferences",
             {{{"eventType", "health.score_drop"}, {"channel", "inapp"}, {"isEnabled", false}}}}});
  ASSERT_EQ(res.status, 200) << res.body;
  res = notify("health.score_drop", "不在站内");
  EXPECT_EQ(res.json_body()["delivery"]["inapp"], "off");
  const auto prefs = call("GET", "/notifications/preferences").json_body();
  EXPECT_NE(prefs.dump().find("\"scopeLevel\":\"enterprise\""), std::string::npos);
  EXPECT_NE(prefs.dump().find("\"scopeLevel\":\"user\""), std::string::npos);

  struct Case {
    json body;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {{{"scope", "user"}, {"startMinute", 1440}, {"endMinute", 10}}, 400},
           {{{"scope", "user"}, {"startMinute", -1}, {"endMinute", 10}}, 400},
           {{{"scope", "user"}, {"startMinute", 60}, {"endMinute", nullptr}}, 400},
           {{{"scope", "user"}, {"startMinute", 7.5}, {"endMinute", 10}}, 400},
           {{{"scope", "user"}, {"startMinute", nullptr}, {"endMinute", nullptr}}, 200},
       })
    EXPECT_EQ(call("PUT", "/notifications/quiet-hours", c.body).status, c.status) << c.body.dump();
  EXPECT_TRUE(call("GET", "/notifications/quiet-hours").json_body().is_null());
  EXPECT_EQ(
      call("PUT", "/notifications/preferences",
           {{"preferences", {{{"eventType", "nope"}, {"channel", "im"}, {"isEnabled", true}}}}})
          .status,
      400);
}

TEST_F(AdminConfig, CloudCredentialsAreSealedCheckedAndUsedByAccounts) {
  const std::string secret = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto res = call("POST", "/cloud-credentials",
                  {{"name", "阿里云主账号"},
                   {"provider", "aliyun"},
                   {"accessKeyId", "LTAI5tAbCdEfGhIjKlMn"},
                   {"accessKeySecret", secret}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto cred = res.json_body();
  EXPECT_EQ(cred["accessKeyId"], "LTAI****KlMn");
  EXPECT_EQ(cred["status"], "pending");
  res = call("POST", "/cloud-credentials/" + cred["id"].get<std::string>() + "/verify");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["valid"], true) << res.body;

  auto bad = call("POST", "/cloud-credentials",
                  {{"name", "格式不对"},
                   {"provider", "aws"},
                   {"accessKeyId", "AKIA123"},
                   {"accessKeySecret", "short"}});
  ASSERT_EQ(bad.status, 201);
  res = call("POST", "/cloud-credentials/" + bad.json_body()["id"].get<std::string>() + "/verify");
  EXPECT_EQ(res.json_body()["valid"], false);
  EXPECT_EQ(call("POST", "/cloud-credentials",
                 {{"name", "x"}, {"provider", "aliyun"}, {"accessKeySecret", "s"}})
                .status,
            400);

  res = call("POST", "/cloud-accounts",
             {{"name", "生产账号"},
              {"credentialId", cred["id"]},
              {"budgetAmount", 3000},
              {"regionList", {"cn-hangzhou", " ", "cn-shanghai"}}});
  ASSERT_EQ(res.status, 201) << res.body;
  const auto account = res.json_body();
  EXPECT_EQ(account["regionList"], (json{"cn-hangzhou", "cn-shanghai"}));
  EXPECT_EQ(account["provider"], "aliyun");
  res = call("POST", "/cloud-accounts/" + account["id"].get<std::string>() + "/check");
  ASSERT_EQ(res.status, 200) << res.body;
  const auto checked = res.json_body();
  EXPECT_EQ(checked["status"], "active");
  EXPECT_EQ(checked["balanceCurrency"], "CNY");
  EXPECT_NEAR(checked["estimatedDaysLeft"].get<double>(),
              checked["balance"].get<double>() / checked["dailyAvgSpend"].get<double>(), 0.02);
  EXPECT_EQ(
      call("PATCH", "/cloud-accounts/" + account["id"].get<std::string>(), {{"budgetAmount", -1}})
          .status,
      400);

  // Deleting the credential leaves the account without one; the next check says so.
  ASSERT_EQ(call("DELETE", "/cloud-credentials/" + cred["id"].get<std::string>()).status, 200);
  const auto all = call("POST", "/cloud-accounts/check-all").json_body();
  EXPECT_EQ(all["checked"], 4);  // three demo accounts and this one
  EXPECT_EQ(all["succeeded"], 0);
  res = call("GET", "/cloud-accounts/" + account["id"].get<std::string>() + "/diagnose");
  EXPECT_EQ(res.json_body()["status"], "error");

  EXPECT_EQ(stored_text(*server).find(secret), std::string::npos);
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(call("GET", "/cloud-credentials", nullptr, viewer).status, 403);
  EXPECT_EQ(call("GET", "/cloud-accounts", nullptr, viewer).status, 403);
}

TEST_F(AdminConfig, AuditLogRecordsWritesRedactedPagedFilteredAndExported) {
  ASSERT_EQ(call("POST", "/cloud-credentials",
                 {{"name", "审计用"},
                  {"provider", "rainyun"},
                  {"accessKeyId", ""},
                  {"accessKeySecret", "rainyun-api-key-secret"}})
                .status,
            201);
  // A write of another area gets a plain entry, its secrets hidden too.
  ASSERT_EQ(call("PUT", "/integrations/settings/feishu",
                 {{"appId", "cli_x"}, {"secret", "feishu-secret-value"}})
                .status,
            200);
  const auto log = audit();
  EXPECT_GE(log["total"].get<int>(), 2);
  const auto first = log["data"][0];
  EXPECT_EQ(first["action"], "integration.save");
  EXPECT_EQ(first["actorEmail"], "operator@demo.example");
  EXPECT_EQ(first["source"], "enterprise");
  EXPECT_EQ(log.dump().find("feishu-secret-value"), std::string::npos);
  EXPECT_EQ(log.dump().find("rainyun-api-key-secret"), std::string::npos);

  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(call("PUT", "/notifications/quiet-hours",
                   {{"scope", "user"}, {"startMinute", i}, {"endMinute", 600}})
                  .status,
              200);
  const auto page1 = audit("?limit=25&offset=0");
  const auto page2 = audit("?limit=25&offset=25");
  EXPECT_EQ(page1["data"].size(), 25u);
  EXPECT_EQ(page1["total"], page2["total"]);
  EXPECT_NE(page1["data"][0]["id"], page2["data"][0]["id"]);
  const auto plain = audit("?resourceType=notifications.quiet-hours");
  EXPECT_EQ(plain["total"], 30);
  EXPECT_EQ(plain["data"][0]["action"], "PUT /notifications/quiet-hours");
  EXPECT_EQ(plain["data"][0]["after"]["startMinute"], 29);
  EXPECT_EQ(audit("?actorUserId=usr-demo-viewer")["total"], 0);
  EXPECT_EQ(call("GET", "/audit-logs/unified?startDate=2020-13-01").status, 400);

  const auto csv = call("GET", "/audit-logs/export?format=csv&resourceType=cloud-credential");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_NE(csv.header("content-disposition")->find("audit-logs-"), std::string::npos);
  EXPECT_NE(csv.body.find("cloud-credential.create"), std::string::npos);
  EXPECT_EQ(csv.body.find("rainyun-api-key-secret"), std::string::npos);
  EXPECT_EQ(call("GET", "/audit-logs/export?format=pdf").status, 400);
  // The viewer may read but not export.
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(call("GET", "/audit-logs/unified", nullptr, viewer).status, 200);
  EXPECT_EQ(call("GET", "/audit-logs/export?format=csv", nullptr, viewer).status, 403);
}

}  // namespace
}  // namespace platform_dev::testing
