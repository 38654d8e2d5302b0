// The gate policy: what saving accepts and refuses, the rule set compiled
// from it judged by the evaluator over a table of visitors, and the device
// facts read from user agents.
#include "platform_dev/gate.h"

#include <gtest/gtest.h>

namespace platform_dev::gate {
namespace {

// Checks the path from a gate policy to a decision: normalize completes and validates the policy,
// compile turns it into rules with a fallback, and the rule set judges the facts taken from a
// visitor. The visitor table runs that whole chain, so a failure there can come from any step,
// while the other tests pin down normalize and the reading of user agents and visitor data alone.
// The four user agents below serve both the visitor table and the device table, so changing one
// can alter expectations in both.
constexpr const char* kIphoneSafari =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/17.0 Mobile/15E148 Safari/604.1";
// Holds Chrome, Safari and MicroMessenger at once and must read as wechat, so the specific token
// has to win over the general ones.
constexpr const char* kWechat =
    "Mozilla/5.0 (Linux; Android 13; V2183A) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/107.0 Mobile Safari/537.36 MicroMessenger/8.0.40";
constexpr const char* kDesktopChrome =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0 Safari/537.36";
// Carries Mobile and Safari too, yet is expected to be a tablet running edge: iPad has to outrank
// Mobile, and EdgiOS has to outrank Safari.
constexpr const char* kIpadEdge =
    "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "EdgiOS/120.0 Mobile/15E148 Safari/605.1.15";

TEST(GatePolicy, NormalizeCompletesAndRefuses) {
  // No field is required: an empty object is completed to exactly the default policy.
  auto empty = normalize(json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, default_policy());

  json p = templates()["strict"];
  // Three entries become one: the first is trimmed, the second then repeats it and the blank is
  // dropped. The maxVisits of 0 set next is raised to 1, not refused.
  p["strategies"]["ipValidation"]["blockedIpRanges"] = {" 10.0.0.0/8 ", "10.0.0.0/8", ""};
  p["strategies"]["visitLimits"]["maxVisits"] = 0;
  p["strategies"]["deviceValidation"]["enabled"] = false;
  p["extra"] = "dropped";
  auto n = normalize(p);
  ASSERT_TRUE(n) << n.error();
  // A template changed like this is labelled custom.
  EXPECT_EQ((*n)["template"], "custom");
  EXPECT_EQ((*n)["strategies"]["ipValidation"]["blockedIpRanges"], json({"10.0.0.0/8"}));
  EXPECT_EQ((*n)["strategies"]["visitLimits"]["maxVisits"], 1);
  EXPECT_FALSE(n->contains("extra"));
  // A group switched off keeps its settings.
  EXPECT_EQ((*n)["strategies"]["deviceValidation"]["allowDesktop"], false);

  const std::vector<std::pair<json, std::string>> refusals = {
      {{{"enabled", "yes"}}, "policy.enabled 必须是布尔值"},
      {{{"denyAction", {{"mode", "hide"}}}}, "denyAction.mode 只能是 block 或 cloak"},
      {{{"denyAction", {{"mode", "cloak"}, {"cloakUrl", "http://shop.example/x"}}}},
       "斗篷跳转地址必须是 https:// 开头的完整地址"},
      {{{"denyAction", {{"mode", "cloak"}, {"cloakUrl", "shop.example/x"}}}},
       "斗篷跳转地址必须是 https:// 开头的完整地址"},
      {{{"denyAction", {{"mode", "cloak"}, {"cloakUrl", "javascript:alert(1)"}}}},
       "斗篷跳转地址必须是 https:// 开头的完整地址"},
      {{{"strategies", {{"ipValidation", {{"blockedAsns", {16509, 0}}}}}}},
       "ipValidation.blockedAsns 只能含正整数"},
      {{{"strategies", {{"ipValidation", {{"allowedIpRanges", {"1.2.3.256"}}}}}}},
       "ipValidation.allowedIpRanges 含非法 CIDR:1.2.3.256"},
      {{{"strategies", {{"orderValidation", {{"geoMatchLevel", "street"}}}}}},
       "orderValidation.geoMatchLevel 只能是 none、country、state 或 city"},
  };
  for (const auto& [policy, text] : refusals) {
    auto r = normalize(policy);
    ASSERT_FALSE(r) << policy.dump();
    EXPECT_EQ(r.error(), text);
  }
  // Block mode keeps an address it does not use, unchecked.
  auto kept = normalize({{"denyAction", {{"mode", "block"}, {"cloakUrl", "later"}}}});
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["denyAction"]["cloakUrl"], "later");
  // The address is trimmed, and cloak_host keeps only the host in lower case: scheme, port 8443,
  // path and query are all gone from the result.
  auto cloak = normalize(
      {{"denyAction", {{"mode", "cloak"}, {"cloakUrl", " https://Shop.Example:8443/p?q=1 "}}}});
  ASSERT_TRUE(cloak);
  EXPECT_EQ(cloak_host(*cloak), "shop.example");
}

// One row of the visitor table. The blocklisted flag stands beside the visitor because facts_of
// takes it as a separate argument.
struct Visit {
  const char* name;
  Visitor v;
  bool blocklisted;
  const char* rule;  // "" when let through
};

TEST(GatePolicy, CompiledRulesJudgeATableOfVisitors) {
  // The hosting, desktop, time zone and visit limit rows below rest on settings this test does not
  // make itself, so they move if the strict template changes.
  json p = templates()["strict"];
  p["denyAction"] = {{"mode", "cloak"}, {"cloakUrl", "https://shop.example/p/1"}};
  p["strategies"]["ipValidation"]["blockedIpRanges"] = {"203.0.113.0/24"};
  // An IP allow-list with entries refuses every address outside it, as the end of this test shows.
  // It is emptied here so that the other rules decide the rows.
  p["strategies"]["ipValidation"]["allowedIpRanges"] = json::array();
  p["strategies"]["deviceValidation"]["allowedBrowsers"] = json::array();
  p["strategies"]["deviceValidation"]["blockedBrowsers"] = {"wechat"};
  p["strategies"]["geoValidation"]["checkCountry"] = true;
  // Lower case here, while the visitor below carries KP: the match must not depend on case.
  p["strategies"]["geoValidation"]["blockedCountries"] = {"kp"};
  auto policy = normalize(p);
  ASSERT_TRUE(policy) << policy.error();
  const auto compiled = compile(*policy);
  auto set = rules::RuleSet::compile(compiled.rules, compiled.fallback);
  ASSERT_TRUE(set) << set.error();

  // The defaults describe a visitor that no rule should catch, and a row changes only what its
  // rule looks at. timezone stays at New York while tz fills user_timezone, so passing
  // Asia/Shanghai makes the two disagree, which is what the vpn row needs.
  const auto visitor = [](std::string ip, std::string ua, std::string country = "US",
                          std::int64_t visits = 1, std::string tz = "America/New_York") {
    Visitor v;
    v.ip = std::move(ip);
    v.user_agent = std::move(ua);
    v.country = std::move(country);
    v.visit_count = visits;
    v.timezone = "America/New_York";
    v.user_timezone = std::move(tz);
    return v;
  };
  const std::vector<Visit> visits = {
      {"ordinary phone", visitor("8.8.4.4", kIphoneSafari), false, ""},
      {"blocklisted", visitor("8.8.4.4", kIphoneSafari), true, "gate_ip_suspicious"},
      {"aws", visitor("3.5.6.7", kIphoneSafari), false, "gate_ip_hosting"},
      {"aws v6", visitor("2600:1f00::9", kIphoneSafari), false, "gate_ip_hosting"},
      {"custom range", visitor("203.0.113.9", kIphoneSafari), false, "gate_ip_blocked"},
      {"desktop", visitor("8.8.4.4", kDesktopChrome), false, "gate_device_desktop"},
      {"tablet passes as mobile", visitor("8.8.4.4", kIpadEdge), false, ""},
      {"wechat", visitor("8.8.4.4", kWechat), false, "gate_browser_blocked"},
      {"vpn", visitor("8.8.4.4", kIphoneSafari, "US", 1, "Asia/Shanghai"), false,
       "gate_geo_timezone"},
      {"blocked country", visitor("8.8.4.4", kIphoneSafari, "KP"), false, "gate_geo_blocked"},
      {"sixth visit", visitor("8.8.4.4", kIphoneSafari, "US", 6), false, "gate_visit_limit"},
      {"fifth visit", visitor("8.8.4.4", kIphoneSafari, "US", 5), false, ""},
  };
  for (const auto& v : visits) {
    const auto d = set->evaluate(facts_of(v.v, v.blocklisted), "k");
    if (*v.rule == '\0') {
      // The dereference after the stream operator runs only when the check fails, and then rule_id
      // is not null.
      EXPECT_EQ(d.rule_id, nullptr) << v.name << " matched " << *d.rule_id;
      EXPECT_EQ((*d.outcome)["kind"], "allow") << v.name;
      continue;
    }
    ASSERT_NE(d.rule_id, nullptr) << v.name;
    EXPECT_EQ(*d.rule_id, v.rule) << v.name;
    // In cloak mode a denial carries the address to send the visitor to, whichever rule caused it.
    EXPECT_EQ((*d.outcome)["kind"], "deny");
    EXPECT_EQ((*d.outcome)["url"], "https://shop.example/p/1");
  }

  // An allow-list refuses what is outside it, and a visitor whose address is unknown.
  json only = default_policy();
  only["enabled"] = true;
  only["strategies"]["ipValidation"]["enabled"] = true;
  only["strategies"]["ipValidation"]["allowedIpRanges"] = {"192.0.2.0/24"};
  const auto c2 = compile(*normalize(only));
  auto allow_only = rules::RuleSet::compile(c2.rules, c2.fallback);
  ASSERT_TRUE(allow_only);
  EXPECT_EQ(allow_only->evaluate(facts_of(visitor("192.0.2.1", ""), false), "k").rule_id, nullptr);
  EXPECT_NE(allow_only->evaluate(facts_of(visitor("192.0.3.1", ""), false), "k").rule_id, nullptr);
  EXPECT_NE(allow_only->evaluate(facts_of(visitor("", ""), false), "k").rule_id, nullptr);

  // A switched-off gate has no rules at all.
  json off = *policy;
  off["enabled"] = false;
  EXPECT_TRUE(compile(off).rules.empty());
}

TEST(GateFacts, DevicesFromUserAgents) {
  struct Case {
    const char* ua;
    Device device;
  };
  // An agent that is not recognised, such as curl, counts as a desktop with system "other" and no
  // browser. An empty agent leaves all three blank, which keeps "unknown" apart from
  // "unrecognised".
  const std::vector<Case> cases = {
      {kIphoneSafari, {"mobile", "ios", "safari"}},
      {kWechat, {"mobile", "android", "wechat"}},
      {kDesktopChrome, {"desktop", "windows", "chrome"}},
      {kIpadEdge, {"tablet", "ios", "edge"}},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0; rv:121.0) Gecko/20100101 Firefox/121.0",
       {"desktop", "macos", "firefox"}},
      {"curl/8.4.0", {"desktop", "other", ""}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    const auto d = device_of(c.ua);
    EXPECT_EQ(d.type, c.device.type) << c.ua;
    EXPECT_EQ(d.os, c.device.os) << c.ua;
    EXPECT_EQ(d.browser, c.device.browser) << c.ua;
  }
  const auto context =
      visitor_of({{"ip", " 1.2.3.4 "},
                  {"geo", {{"country", "US"}, {"timezone", "America/Los_Angeles"}}},
                  {"userTimezone", "America/Los_Angeles"},
                  {"visitCount", 0},
                  {"order", {{"id", ""}}}});
  // visitor_of tidies what it reads: the address loses its blanks, a visit count of 0 becomes 1
  // and an order with an empty id counts as no order.
  EXPECT_EQ(context.ip, "1.2.3.4");
  EXPECT_EQ(context.visit_count, 1);
  EXPECT_FALSE(context.order_id);
  const auto dims = facts_of(context, false).to_json();
  // Both time zones are Los Angeles, so there is no mismatch. No user agent was given, so
  // device.type is left out of the facts instead of being stored blank.
  EXPECT_EQ(dims["geo.timezoneMismatch"], false);
  EXPECT_EQ(dims["visitor.visitCount"], 1);
  EXPECT_FALSE(dims.contains("device.type"));
}

}  // namespace
}  // namespace platform_dev::gate
