// Rule sets and the access gate through the real server: drafts, versions,
// publish and archive; the gate's own rule set kept out of the routing
// endpoints' reach; scopes; the blocklist; and what the console's
// simulations answer set against the decision a scan gets, read here from
// the server's own store with the same evaluator.
#include <gtest/gtest.h>

#include "platform_dev/decide.h"
#include "platform_dev/sqlite.h"
#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Holds only when both conditions do. In the simulation table the US iPhone is also a first scan,
// so it would fit the rollout rule too; it lands here because this rule stands earlier in the set.
const json kUsIos = {{"id", "r_us_ios"},
                     {"desc", "美国 iOS"},
                     {"match", "all"},
                     {"conditions",
                      {{{"dim", "geo.country"}, {"op", "eq"}, {"value", "US"}},
                       {{"dim", "device.os"}, {"op", "eq"}, {"value", "ios"}}}},
                     {"outcome", {{"kind", "experience"}, {"ref", "exp_a"}}}};
// "any" means one condition is enough: the simulated visitor from CA with language zh matches
// through the language alone. The outcome carries a url and no ref, which is why it shows up as
// "r_zh/" in the simulation test.
const json kZh = {{"id", "r_zh"},
                  {"match", "any"},
                  {"conditions",
                   {{{"dim", "lang"}, {"op", "eq"}, {"value", "zh"}},
                    {{"dim", "geo.country"}, {"op", "in"}, {"value", {"CN", "TW"}}}}},
                  {"outcome", {{"kind", "redirect"}, {"url", "https://cn.example.com"}}}};
// Ref differs from every rule's outcome in these tests, so seeing it proves that no rule matched
// and the set's default answered.
const json kFallback = {{"kind", "experience"}, {"ref", "exp_default"}};

// The default is an experience whatever the purpose. That suits scan_routing; a caller building a
// set for another purpose has to replace "default" or expect it to be refused, as the redemption
// case below does.
json body(const std::string& name, json rules, std::string purpose = "scan_routing") {
  return {{"name", name}, {"purpose", purpose}, {"rules", rules}, {"default", kFallback}};
}

// Relies on SignedInTest for the running server and for the token of the signed-in user, whose
// enterprise is the "ent-demo" that the direct scans below ask about.
class Routing : public SignedInTest {
 protected:
  // Leaving out b yields a null json and a request without a body. An empty object or array is not
  // null and is still sent as JSON, so json::object() and no argument are different requests. An
  // empty who falls back to the fixture's own token.
  Response call(const std::string& method, const std::string& path, const json& b = nullptr,
                const std::string& who = "") const {
    const Options o{.token = who.empty() ? token : who};
    return b.is_null() ? server->api(method, path, o) : server->api_json(method, path, b, o);
  }
};

TEST_F(Routing, DraftsVersionsPublishAndArchive) {
  // The name goes in with blanks on both sides and must come back without them. A new set starts
  // as a draft at version 0, so the first publish below gives version 1.
  auto created = call("POST", "/quilora/routing", body("  新客分流 ", json::array({kUsIos})));
  ASSERT_EQ(created.status, 201) << created.body;
  const auto set = created.json_body();
  EXPECT_EQ(set["name"], "新客分流");
  EXPECT_EQ(set["status"], "draft");
  EXPECT_EQ(set["version"], 0);
  EXPECT_EQ(set["defaultOutcome"], kFallback);
  const std::string id = set["id"];

  auto published = call("POST", "/quilora/routing/" + id + "/publish");
  ASSERT_EQ(published.status, 200) << published.body;
  EXPECT_EQ(published.json_body()["status"], "published");
  EXPECT_EQ(published.json_body()["version"], 1);

  // Editing a published set leaves the live version as it was until the next publish.
  auto edited = call("PUT", "/quilora/routing/" + id, body("新客分流", json::array({kZh})));
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json_body()["status"], "published");
  EXPECT_EQ(edited.json_body()["unpublishedChanges"], true);
  EXPECT_EQ(edited.json_body()["rules"][0]["id"], "r_zh");
  // Opens the server's own database file from the test process, so decide::scan reads the same
  // rows the server has just written. The same reader is kept across the later publish and archive
  // and has to see both.
  auto db = sql::Db::open_reader((server->data_dir() / "platform.db").string());
  ASSERT_TRUE(db) << db.error();
  // Only the language is set. With no country, the rule can hold only through its lang condition.
  gate::Visitor zh;
  zh.language = "zh";
  // Version 1 has just the US iOS rule, which this visitor fails, so the default answers. Had the
  // edit gone live by itself, the redirect of r_zh would come back here instead.
  auto before = decide::scan(*db, "ent-demo", zh);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->outcome, kFallback);
  ASSERT_EQ(call("POST", "/quilora/routing/" + id + "/publish").json_body()["version"], 2);
  auto after = decide::scan(*db, "ent-demo", zh);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->stage, decide::Stage::Routing);
  EXPECT_EQ(after->matched_rule_id, "r_zh");

  // Archiving takes the set out of the decision altogether: the stage becomes None rather than
  // Routing, so even the set's default no longer counts as an answer from routing.
  ASSERT_EQ(call("POST", "/quilora/routing/" + id + "/archive").status, 200);
  auto gone = decide::scan(*db, "ent-demo", zh);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->stage, decide::Stage::None);
  // Archiving is final through these endpoints. Both publish and edit answer 409, a conflict with
  // the state of the set, though the set still exists and is still listed.
  EXPECT_EQ(call("POST", "/quilora/routing/" + id + "/publish").status, 409);
  EXPECT_EQ(call("PUT", "/quilora/routing/" + id, body("x", json::array())).status, 409);
  auto listed = call("GET", "/quilora/routing").json_body();
  bool found = false;
  // found stays false both when the id is missing from the list and when its status is something
  // else, so the one check after the loop covers both.
  for (const auto& s : listed)
    if (s["id"] == id) found = s["status"] == "archived";
  EXPECT_TRUE(found);
}

TEST_F(Routing, RefusesBadSetsGateWritesAndMissingScopes) {
  // Four faults in one request show that the checks collect instead of stopping at the first. The
  // order is fixed: the default first, then the rule's match, conditions and outcome, joined by a
  // full-width semicolon. The experience default from body() is itself a fault under redemption.
  auto bad = call("POST", "/quilora/routing",
                  body("x", json::array({{{"id", "r"}, {"match", "some"}}}), "redemption"));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json_body()["message"],
            "规则集不合法:default:outcome.kind=experience 不属于 purpose=redemption 的允许子集;"
            "rules[0]:match 必须是 all|any;rules[0]:conditions 必须是数组;rules[0]:必须有 "
            "outcome 或 rollout");
  // The shape is right here and only the value is unusable: an address with three parts is no
  // CIDR. The message still names the exact condition, so the console can point at it.
  auto bad_value = call(
      "POST", "/quilora/routing",
      body("x", json::array({{{"id", "r"},
                              {"match", "all"},
                              {"conditions", {{{"dim", "ip"}, {"op", "cidr"}, {"value", "1.2.3"}}}},
                              {"outcome", kFallback}}})));
  EXPECT_EQ(bad_value.status, 400);
  EXPECT_EQ(bad_value.json_body()["message"],
            "规则集不合法:rules[0].conditions[0]:非法 CIDR=1.2.3");
  // A name of blanks alone counts as empty. The empty rule list is not what is refused, since a
  // set with no rules and a valid default passes the checks.
  EXPECT_EQ(call("POST", "/quilora/routing", body(" ", json::array())).status, 400);

  // The gate's rule set is listed read-only; the routing endpoints cannot change it.
  auto list = call("GET", "/quilora/routing").json_body();
  // The gate's id is looked up by purpose because it is not fixed in this test. It must be
  // non-empty before it is put into the paths below.
  std::string gate_id;
  for (const auto& s : list)
    if (s["purpose"] == "access_gate") {
      gate_id = s["id"];
      EXPECT_EQ(s["readOnly"], true);
    }
  ASSERT_FALSE(gate_id.empty());
  // body() would supply an experience default, so it is swapped for allow, the kind the gate
  // answers with when it lets a visitor in. That way the expected 403 is about the purpose and is
  // not mixed up with a 400 about the default.
  auto allow_all = body("x", json::array(), "access_gate");
  allow_all["default"] = {{"kind", "allow"}};
  EXPECT_EQ(call("POST", "/quilora/routing", allow_all).status, 403);
  EXPECT_EQ(call("PUT", "/quilora/routing/" + gate_id, allow_all).status, 403);
  // This body claims scan_routing, yet the answer is still 403: the purpose of the stored set
  // decides, so relabelling the gate in the request does not open it to editing.
  EXPECT_EQ(call("PUT", "/quilora/routing/" + gate_id, body("x", json::array())).status, 403);
  EXPECT_EQ(call("POST", "/quilora/routing/" + gate_id + "/archive").status, 403);
  EXPECT_EQ(call("POST", "/quilora/routing/" + gate_id + "/publish").status, 403);
  // Read-only covers edits, archive and publish but not simulation, which still answers 200 for
  // the gate's set.
  EXPECT_EQ(call("POST", "/quilora/routing/" + gate_id + "/simulate",
                 {{"contexts", json::array({{{"dims", json::object()}, {"bucketKey", "k"}}})}})
                .status,
            200);

  // A viewer may read both the routing sets and the policy, while each write tried here gets 403.
  // An outsider is refused even the list.
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(call("GET", "/quilora/routing", nullptr, viewer).status, 200);
  EXPECT_EQ(call("POST", "/quilora/routing", body("x", json::array()), viewer).status, 403);
  EXPECT_EQ(call("POST", "/quilora/routing/rs_demo_us_new/publish", nullptr, viewer).status, 403);
  // The policy sent is an empty object, and the answer is still 403: the missing scope is what
  // gets reported, not the content of the body.
  EXPECT_EQ(call("PUT", "/quilora/access-control/policy", json::object(), viewer).status, 403);
  EXPECT_EQ(
      call("POST", "/quilora/access-control/blocklist", {{"start", "1.2.3.4"}}, viewer).status,
      403);
  EXPECT_EQ(call("GET", "/quilora/access-control/policy", nullptr, viewer).status, 200);
  EXPECT_EQ(call("GET", "/quilora/routing", nullptr, server->access_token("outsider")).status, 403);
}

// What the console shows from /simulate is what a scan of the same visitor
// gets once the set is live.
TEST_F(Routing, SimulationEqualsTheScanDecisionOverATableOfVisitors) {
  // Two equal weights, so the bucket key alone settles which outcome a first-time visitor gets.
  // The outcomes differ in kind as well as ref, to show that a rollout may mix kinds.
  const json rollout = {
      {"id", "r_split"},
      {"match", "all"},
      {"conditions", {{{"dim", "visitor.firstScan"}, {"op", "eq"}, {"value", true}}}},
      {"rollout",
       {{"salt", "s1"},
        {"splits",
         {{{"weight", 1}, {"outcome", {{"kind", "experience"}, {"ref", "a"}}}},
          {{"weight", 1}, {"outcome", {{"kind", "campaign"}, {"ref", "c"}}}}}}}}};
  // The range includes both ends. The visitor with 4 visits falls inside it, and the one with 12
  // matches no rule and gets the default.
  const json night = {
      {"id", "r_visits"},
      {"match", "all"},
      {"conditions", {{{"dim", "visitor.visitCount"}, {"op", "between"}, {"value", {3, 9}}}}},
      {"outcome", {{"kind", "ai_decide"}}}};
  // The order of the rules matters. The CA visitor with language zh is also on a first scan, so
  // with the rollout ahead of kZh it would be drawn into a split and "r_zh/" would never be seen.
  auto created =
      call("POST", "/quilora/routing", body("t", json::array({kUsIos, kZh, rollout, night})));
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json_body()["id"];
  ASSERT_EQ(call("POST", "/quilora/routing/" + id + "/publish").status, 200);

  // One visitor in the two forms the comparison needs: the struct goes to decide::scan, the dims
  // go to the simulate endpoint.
  struct Sample {
    gate::Visitor visitor;
    json dims;  // as the console sends them
  };
  std::vector<Sample> samples;
  const auto add = [&](std::string country, std::string lang, std::optional<bool> first,
                       std::int64_t visits, std::string ua, std::string key) {
    gate::Visitor v;
    v.country = country;
    v.language = lang;
    v.first_scan = first;
    v.visit_count = visits;
    v.user_agent = ua;
    v.bucket_key = key;
    // The dims are derived from the same visitor by the gate's own code rather than typed in by
    // hand, so a difference between the two answers cannot come from differing input.
    auto dims = gate::facts_of(v, false).to_json();
    samples.push_back({v, dims});
  };
  const std::string iphone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Safari/604.1";
  add("US", "en", true, 1, iphone, "v1");
  add("US", "en", std::nullopt, 1, "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0", "v2");
  add("CA", "zh", true, 1, "", "v3");
  // Eight keys give both splits a chance to be drawn. Keys and salt are fixed, so the draw is the
  // same on every run; changing either may leave one split unseen and fail the check on seen
  // below.
  for (int i = 0; i < 8; ++i) add("DE", "de", true, 1, "", "split-" + std::to_string(i));
  add("DE", "de", false, 4, "", "v4");
  add("JP", "ja", false, 12, "", "v5");
  // Contexts go out in the order of samples and results are read back by the same index, so the
  // size check after the call has to come before the loop.
  json contexts = json::array();
  for (const auto& s : samples)
    contexts.push_back({{"dims", s.dims}, {"bucketKey", s.visitor.bucket_key}});
  auto sim = call("POST", "/quilora/routing/" + id + "/simulate", {{"contexts", contexts}});
  ASSERT_EQ(sim.status, 200) << sim.body;
  const auto results = sim.json_body();
  ASSERT_EQ(results.size(), samples.size());

  auto db = sql::Db::open_reader((server->data_dir() / "platform.db").string());
  ASSERT_TRUE(db) << db.error();
  // The demo gate lets all of these through; the routing decides.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto scan = decide::scan(*db, "ent-demo", samples[i].visitor);
    ASSERT_TRUE(scan) << scan.error();
    // Holds for the default as well: when no rule matches, the published set has still decided, so
    // the stage is Routing and only matched_rule_id is missing.
    EXPECT_EQ(scan->stage, decide::Stage::Routing) << i;
    EXPECT_EQ(results[i]["outcome"], scan->outcome) << i;
    // matchedRuleId is left out, not sent empty, when the default answers. Both sides must agree
    // on its presence before the ids are compared.
    EXPECT_EQ(results[i].contains("matchedRuleId"), scan->matched_rule_id.has_value()) << i;
    if (scan->matched_rule_id) {
      EXPECT_EQ(results[i]["matchedRuleId"], *scan->matched_rule_id) << i;
    }
    EXPECT_EQ(results[i]["context"]["bucketKey"], samples[i].visitor.bucket_key);
    // Records rule and ref, for example "r_split/a". Redirect and ai_decide outcomes have no ref,
    // so their entries end at the slash.
    seen.insert(results[i].value("matchedRuleId", "default") + "/" +
                results[i]["outcome"].value("ref", ""));
  }
  // The table reaches every rule, both splits and the default.
  for (const char* want :
       {"r_us_ios/exp_a", "r_zh/", "r_split/a", "r_split/c", "r_visits/", "default/exp_default"})
    EXPECT_TRUE(seen.contains(want)) << want;

  // Contexts that are not an array are a bad request. The second call sends a valid empty array,
  // so its 404 is about the unknown id alone.
  EXPECT_EQ(call("POST", "/quilora/routing/" + id + "/simulate", {{"contexts", "x"}}).status, 400);
  EXPECT_EQ(call("POST", "/quilora/routing/nope/simulate", {{"contexts", json::array()}}).status,
            404);
}

TEST_F(Routing, GatePolicySavedPublishedAndTestedLikeAScan) {
  auto current = call("GET", "/quilora/access-control/policy").json_body();
  ASSERT_TRUE(current.contains("rulesetId"));
  // Kept to check later that saving a policy updates the existing gate set and does not create a
  // second one.
  const std::string gate_id = current["rulesetId"];
  auto templates = call("GET", "/quilora/access-control/templates").json_body();
  ASSERT_TRUE(templates.contains("strict") && templates.contains("relaxed"));

  json policy = templates["strict"];
  policy["strategies"]["geoValidation"]["checkCountry"] = true;
  policy["strategies"]["geoValidation"]["blockedCountries"] = {"CN"};
  // This and each cloak case below change a copy, so policy keeps the strict template's own deny
  // action for the save further down.
  auto cloak_http = policy;
  cloak_http["denyAction"] = {{"mode", "cloak"}, {"cloakUrl", "http://shop.example/p"}};
  EXPECT_EQ(call("PUT", "/quilora/access-control/policy", cloak_http).status, 400);
  // The cloak address must be on the redirect allowlist (the demo allows
  // demo-brand.example and the hosts below it).
  for (const auto& [url, ok] : std::vector<std::pair<std::string, bool>>{
           {"https://shop.demo-brand.example/p/1", true},
           {"https://demo-brand.example/", true},
           {"https://evil-demo-brand.example/", false},
           {"https://demo-brand.example.evil.example/", false}}) {
    // evil-demo-brand.example ends in the allowed name but has no dot before it, and
    // demo-brand.example.evil.example only begins with it. Both must fail, so the match has to
    // respect label boundaries and not just compare text.
    auto cloak = policy;
    cloak["denyAction"] = {{"mode", "cloak"}, {"cloakUrl", url}};
    auto r = call("PUT", "/quilora/access-control/policy", cloak);
    EXPECT_EQ(r.status, ok ? 200 : 400) << url << " " << r.body;
    if (!ok) {
      EXPECT_TRUE(r.json_body()["message"].get<std::string>().starts_with(
          "斗篷跳转地址的域名不在重定向白名单内:"));
    }
  }
  auto saved = call("PUT", "/quilora/access-control/policy", policy);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json_body()["rulesetId"], gate_id);
  // The number counts accepted saves: the two allowed cloak addresses and then this one bring the
  // gate to 4, and the refused ones use up no version. Adding or removing a successful save above
  // changes this value.
  EXPECT_EQ(saved.json_body()["version"], 4);
  auto reread = call("GET", "/quilora/access-control/policy").json_body();
  // The edited policy no longer equals the strict template it started from and is reported as
  // custom.
  EXPECT_EQ(reread["policy"]["template"], "custom");
  EXPECT_EQ(reread["policy"]["strategies"]["geoValidation"]["blockedCountries"], json({"CN"}));

  auto db = sql::Db::open_reader((server->data_dir() / "platform.db").string());
  ASSERT_TRUE(db) << db.error();
  // One context per result: a blocked country, a suspicious address and a visitor who passes. The
  // first and third share the same address and user agent, so the country is what separates
  // refusal from entry.
  const std::vector<json> contexts = {
      {{"ip", "8.8.4.4"},
       {"geo", {{"country", "CN"}, {"timezone", "Asia/Shanghai"}}},
       {"userTimezone", "Asia/Shanghai"},
       {"visitCount", 1},
       {"order", {{"id", ""}}},
       {"userAgent", "Mozilla/5.0 (iPhone) Safari/604.1"}},
      {{"ip", "198.51.100.9"},
       {"geo", {{"country", "US"}, {"timezone", "America/Los_Angeles"}}},
       {"userTimezone", "America/Los_Angeles"},
       {"visitCount", 1},
       {"order", {{"id", ""}}}},
      {{"ip", "8.8.4.4"},
       {"geo", {{"country", "US"}, {"timezone", "America/Los_Angeles"}}},
       {"userTimezone", "America/Los_Angeles"},
       {"visitCount", 0},
       {"order", {{"id", ""}}},
       {"userAgent", "Mozilla/5.0 (iPhone) Safari/604.1"}},
  };
  const std::vector<std::string> expected = {"gate_geo_blocked", "gate_ip_suspicious", ""};
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    auto r = call("POST", "/quilora/access-control/simulate", contexts[i]);
    ASSERT_EQ(r.status, 200) << r.body;
    const auto d = r.json_body();
    EXPECT_EQ(d.value("matchedRuleId", ""), expected[i]) << d.dump();
    // The same JSON is turned into a visitor for the real decision, so the simulate endpoint and
    // the scan path are held to one reading of the context.
    auto scan = decide::scan(*db, "ent-demo", gate::visitor_of(contexts[i]));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->refused(), !expected[i].empty());
    // Outcomes are compared only for refusals. A visitor let through goes on to the routing, so
    // the scan's outcome is no longer the gate's.
    if (scan->refused()) {
      EXPECT_EQ(d["outcome"], scan->outcome);
    }
    // Holds for the third context too, which sends 0: the scan being judged counts as a visit, so
    // the count never drops below 1 here.
    EXPECT_EQ(d["dims"]["visitor.visitCount"], 1);
  }

  // Switched off, the gate lets everybody through.
  policy["enabled"] = false;
  ASSERT_EQ(call("PUT", "/quilora/access-control/policy", policy).status, 200);
  // contexts[0] was refused for its country just above, so an allow with no matched rule can only
  // come from the switch.
  auto open = call("POST", "/quilora/access-control/simulate", contexts[0]).json_body();
  EXPECT_EQ(open["outcome"]["kind"], "allow");
  EXPECT_FALSE(open.contains("matchedRuleId"));
}

TEST_F(Routing, BlocklistRangesOfBothFamilies) {
  const auto count = [&] {
    return call("GET", "/quilora/access-control/blocklist/stats").json_body()["count"].get<int>();
  };
  // The list already holds entries when the test starts, so the checks count the difference and
  // not a fixed total.
  const int before = count();
  // Prefixes one past the width of their family (33 over 32, 129 over 128), a part above 255, an
  // address with too few parts, and nothing at all.
  for (const char* bad : {"10.0.0.0/33", "1.2.3.256", "1.2.3", "", "2001:db8::/129"})
    EXPECT_EQ(call("POST", "/quilora/access-control/blocklist", {{"start", bad}}).status, 400)
        << bad;
  auto v4 = call("POST", "/quilora/access-control/blocklist",
                 {{"start", " 200.1.3.0/24 "}, {"label", " 刷量 "}});
  ASSERT_EQ(v4.status, 201) << v4.body;
  auto v6 = call("POST", "/quilora/access-control/blocklist", {{"start", "2001:db8:beef::/48"}});
  ASSERT_EQ(v6.status, 201) << v6.body;
  EXPECT_EQ(call("POST", "/quilora/access-control/blocklist", {{"start", "200.1.3.9/24"}}).status,
            409);
  EXPECT_EQ(count(), before + 2);

  auto list = call("GET", "/quilora/access-control/blocklist?limit=500").json_body();
  json mine4, mine6, baseline;
  for (const auto& e : list) {
    if (e["id"] == v4.json_body()["id"]) mine4 = e;
    if (e["id"] == v6.json_body()["id"]) mine6 = e;
    // An entry without enterpriseId belongs to no single enterprise. One is kept to show below
    // that an enterprise cannot delete it.
    if (!e.contains("enterpriseId")) baseline = e;
  }
  // 200·2^24 + 1·2^16 + 3·2^8 = 3355509504, and the end is 255 higher. A signed 32-bit value would
  // turn negative, hence the unsigned literals.
  EXPECT_EQ(mine4["startIp"], 3355509504u);  // 200.1.3.0, above 2^31
  EXPECT_EQ(mine4["endIp"], 3355509759u);
  EXPECT_EQ(mine4["label"], "刷量");
  EXPECT_EQ(mine4["enterpriseId"], "ent-demo");
  // /48 fixes the first three groups; the remaining five run from all zeros to all ffff. IPv6
  // ranges have only the text bounds, as the missing startIp shows.
  EXPECT_EQ(mine6["start"], "2001:db8:beef::");
  EXPECT_EQ(mine6["end"], "2001:db8:beef:ffff:ffff:ffff:ffff:ffff");
  EXPECT_FALSE(mine6.contains("startIp"));
  ASSERT_FALSE(baseline.is_null());

  // The gate sees the new ranges at once.
  auto hit = call("POST", "/quilora/access-control/simulate",
                  {{"ip", "2001:db8:beef:1::2"}, {"geo", {{"country", "US"}}}})
                 .json_body();
  EXPECT_EQ(hit["dims"]["ip.blocklisted"], true);

  EXPECT_EQ(call("DELETE", "/quilora/access-control/blocklist/" + baseline["id"].get<std::string>())
                .status,
            403);
  EXPECT_EQ(
      call("DELETE", "/quilora/access-control/blocklist/" + mine4["id"].get<std::string>()).status,
      200);
  // A second delete of the same entry finds nothing and says so with 404. Only the IPv6 entry is
  // left from this test, which gives before + 1.
  EXPECT_EQ(
      call("DELETE", "/quilora/access-control/blocklist/" + mine4["id"].get<std::string>()).status,
      404);
  EXPECT_EQ(count(), before + 1);
}

// The public scan goes through the same decision: the gate, then the
// routing that was published last.
TEST_F(Routing, AScanIsDecidedByTheGateThenThePublishedRouting) {
  const auto codes = call("GET", "/quilora/codes?limit=1").json_body();
  ASSERT_FALSE(codes.empty());
  const std::string target = "/q/" + codes[0]["token"].get<std::string>();
  const std::string desktop =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0 Safari/537.36";
  // Sends no token, as a member of the public would. Only the language varies between calls; the
  // desktop user agent stays, and the strict gate at the end depends on it.
  const auto scan = [&](const std::string& lang) {
    Options o;
    o.headers = {{"User-Agent", desktop}, {"Accept-Language", lang}};
    return http_request(server->port(), "GET", target, "", o);
  };
  const json zh_shop = {
      {"id", "r_zh_shop"},
      {"match", "all"},
      {"conditions", {{{"dim", "lang"}, {"op", "eq"}, {"value", "zh"}}}},
      {"outcome", {{"kind", "redirect"}, {"url", "https://shop.demo-brand.example/zh"}}}};
  auto created = call("POST", "/quilora/routing", body("zh", json::array({zh_shop})));
  ASSERT_EQ(created.status, 201) << created.body;
  // A draft decides nothing yet.
  EXPECT_NE(scan("zh-CN,zh;q=0.9").status, 302);
  ASSERT_EQ(
      call("POST", "/quilora/routing/" + created.json_body()["id"].get<std::string>() + "/publish")
          .status,
      200);
  // The header zh-CN,zh;q=0.9 has to be reduced to zh for the eq condition to hold.
  auto routed = scan("zh-CN,zh;q=0.9");
  EXPECT_EQ(routed.status, 302);
  EXPECT_EQ(routed.header("location"), "https://shop.demo-brand.example/zh");
  // English matches no rule and gets the set's default, an experience, which is not answered with
  // a redirect.
  EXPECT_NE(scan("en-US").status, 302);

  // The strict gate refuses desktops before any routing.
  auto strict = call("GET", "/quilora/access-control/templates").json_body()["strict"];
  // The cloak makes a refusal visible as a redirect with an address of its own. The published
  // routing would send this Chinese visitor to /zh, so arriving at /safe proves the gate answered
  // first.
  strict["denyAction"] = {{"mode", "cloak"}, {"cloakUrl", "https://shop.demo-brand.example/safe"}};
  ASSERT_EQ(call("PUT", "/quilora/access-control/policy", strict).status, 200);
  auto cloaked = scan("zh-CN");
  EXPECT_EQ(cloaked.status, 302);
  EXPECT_EQ(cloaked.header("location"), "https://shop.demo-brand.example/safe");
  // (The block page is drawn by the renderer program; the console's end-to-end case sees it.)
}

}  // namespace
}  // namespace platform_dev::testing
