// Verdicts, anomalies and risk events through the real server: scans the
// test records itself, judged again here by an independent reading of the
// rules, disposals with their lists, authorisations and the SKU record.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Records scans through a dev endpoint and checks the verdicts, alerts and risk events that the
// server derives from them. The first test feeds every ScanCase to the server and to Model, and
// compares the growth of the server's counters with the model's tallies, so what was counted
// earlier does not matter. The other tests follow disposals into the lists, authorizations by
// batch or by token, and the record of a SKU. Scan order matters throughout, because a verdict
// depends on the earlier scans of the same code.
struct ScanCase {
  int code;  // index into the test's codes
  std::string channel;
  std::string country;
  std::string device;  // empty: none
};

// The verdict rules, read independently: every scan of a test happens within
// seconds, so any earlier scan of the code in another country is a jump.
struct Model {
  std::map<int, std::vector<std::string>> countries;  // earlier scans' countries per code
  // Set by the test to mirror what it did to its codes on the server. The numbers are indexes as
  // in ScanCase, not tokens.
  std::set<int> void_codes, unbound_codes, black_codes;
  std::set<std::string> black_devices, white_devices;
  std::map<std::string, int> verdicts;
  int channel_alerts = 0, region_alerts = 0;

  // Judges a scan by those before it and then adds it to the history, so calls must come in the
  // order in which the server gets the scans. Only a code with authorised set can raise alerts.
  void scan(const ScanCase& s, bool authorised) {
    auto& before = countries[s.code];
    bool jump = false;
    // Looks at all earlier scans, not just the last. Once a code has been seen in two countries,
    // each later scan is a jump, since it differs from at least one of them.
    for (const auto& c : before) jump = jump || c != s.country;
    // Taken before this scan is added, so prior reaches 5 on the sixth scan of a code.
    const auto prior = before.size();
    const bool black = black_codes.contains(s.code) || black_devices.contains(s.device);
    const bool white = white_devices.contains(s.device);
    std::string v;
    // The order sets the precedence: void or unbound beats everything, and a blacklist entry beats
    // a whitelisted device. The whitelist only switches off the jump and repeat checks, so such a
    // scan is still activated or genuine.
    if (void_codes.contains(s.code) || unbound_codes.contains(s.code))
      v = "invalid";
    else if (black || (!white && (jump || prior >= 5)))
      v = "suspicious";
    else
      v = prior == 0 ? "activated" : "genuine";
    ++verdicts[v];
    before.push_back(s.country);
    // Alerts are independent of the verdict: a genuine scan can raise one, and a single scan can
    // raise both. An authorised amazon-us also covers plain amazon, and the country matches in
    // either case.
    if (authorised) {
      if (s.channel != "amazon" && s.channel != "amazon-us") ++channel_alerts;
      if (s.country != "US" && s.country != "us") ++region_alerts;
    }
  }
};

class Inspection : public SignedInTest {
 protected:
  // Takes any 2xx status, so reads and creating calls can share it. An empty last argument means
  // the fixture's own token.
  json ok(const std::string& method, const std::string& path, const json& body = nullptr,
          const std::string& as = "") const {
    const auto res = body.is_null()
                         ? server->api(method, path, {.token = as.empty() ? token : as})
                         : server->api_json(method, path, body, {.token = as.empty() ? token : as});
    EXPECT_TRUE(res.status >= 200 && res.status < 300) << method << " " << path << " " << res.body;
    return res.json_body();
  }
  std::vector<std::string> issue(const char* prefix, int count, bool bound = true) const {
    json body = {{"segmentPrefix", prefix}, {"count", count}};
    // The comma puts both assignments under the one if. An unbound batch gets neither field, and
    // scans of its codes count as invalid.
    if (bound) body["resolutionType"] = "item", body["ref"] = "SKU-INSPECT";
    return ok("POST", "/quilora/codes/batch", body)["tokens"];
  }
  // The code index in s is not used here, so the caller must pass the token that belongs to it. A
  // device is sent only if the case has one.
  void scan(const std::string& code, const ScanCase& s) const {
    json body = {{"channel", s.channel}, {"geo", {{"country", s.country}}}};
    if (!s.device.empty()) body["device"] = {{"id", s.device}};
    ok("POST", "/dev/codes/" + code + "/scans", body, admin);
  }
  json today() const {
    return ok("GET", "/quilora/reports/overview?from=" + utc_day(0) + "&to=" + utc_day(1));
  }
  // A kind that is not in the stats counts as 0, so a before and after difference works even if no
  // such alert existed yet.
  static int count_of(const json& stats, const std::string& kind) {
    for (const auto& s : stats)
      if (s["kind"] == kind) return s["count"];
    return 0;
  }
  // Keeps the server's order, which the disposal test uses to find the newer event first. An event
  // without a subjectId reads as an empty string and cannot match an issued code.
  json events_of(const std::string& subject) const {
    json out = json::array();
    for (const auto& e : ok("GET", "/quilora/risk/events"))
      if (e.value("subjectId", "") == subject) out.push_back(e);
    return out;
  }
};

TEST_F(Inspection, VerdictsAndAlertsEqualAnIndependentReadingOfTheScans) {
  const auto before = today();
  const auto stats_before = ok("GET", "/quilora/audit-panel/stats");
  auto codes = issue("IV", 6);
  const auto blank = issue("IB", 1, false);
  codes.push_back(blank[0]);  // index 6: never bound
  // Codes 0 and 1 may only be sold on Amazon in the US.
  EXPECT_EQ(ok("POST", "/quilora/audit-panel/authorize",
               {{"tokens", {codes[0], " " + codes[1] + " ", codes[1], ""}},
                {"authorizedChannel", " amazon-us "},
                {"authorizedRegion", "US"}})["updated"],
            2);
  // Voided before it is ever scanned, so that its single scan below is invalid. The model learns
  // of it as index 5.
  ok("POST", "/quilora/codes/" + codes[5] + "/void", {{"reason", "test"}});

  Model model;
  model.void_codes = {5};
  model.unbound_codes = {6};
  // Code 0 goes activated, genuine, genuine, then suspicious in CA. Code 1 is activated. Code 2 is
  // activated, four times genuine, then suspicious on the sixth scan. Code 3 is activated, then
  // suspicious in DE. Codes 5 and 6 are invalid. That makes 4 activated, 6 genuine, 3 suspicious
  // and 2 invalid. The alerts are tiktok and offline for the channel and CA for the region.
  std::vector<ScanCase> scans = {
      {0, "amazon", "US", ""},      {0, "amazon", "US", ""},  {0, "tiktok", "US", ""},
      {0, "amazon", "CA", ""},      {1, "offline", "us", ""}, {2, "wechat", "CN", ""},
      {2, "wechat", "CN", ""},      {2, "wechat", "CN", ""},  {2, "wechat", "CN", ""},
      {2, "wechat", "CN", ""},      {2, "wechat", "CN", ""},  {3, "web", "JP", "dev-qa-1"},
      {3, "web", "DE", "dev-qa-1"}, {5, "web", "CN", ""},     {6, "web", "CN", ""},
  };
  for (const auto& s : scans) {
    scan(codes[static_cast<std::size_t>(s.code)], s);
    // Codes 0 and 1 are the ones authorised above.
    model.scan(s, s.code <= 1);
  }

  const auto after = today();
  // A verdict may be missing from the report, so value reads it as 0 on both sides.
  for (const auto& [verdict, n] : model.verdicts)
    EXPECT_EQ(after["period"]["verifications"]["byVerdict"].value(verdict, 0),
              before["period"]["verifications"]["byVerdict"].value(verdict, 0) + n)
        << verdict;
  EXPECT_EQ(after["period"]["scans"].get<int>() - before["period"]["scans"].get<int>(),
            static_cast<int>(scans.size()));
  // Summed by kind and not by scan, because one scan can break both restrictions. Here it is 2 + 1
  // = 3.
  const int alerts = model.channel_alerts + model.region_alerts;
  EXPECT_EQ(after["period"]["anomalies"].get<int>() - before["period"]["anomalies"].get<int>(),
            alerts);
  EXPECT_EQ(after["series"]["anomalies"][0]["count"], after["period"]["anomalies"]);

  const auto stats = ok("GET", "/quilora/audit-panel/stats");
  EXPECT_EQ(count_of(stats, "channel_mismatch") - count_of(stats_before, "channel_mismatch"),
            model.channel_alerts);
  EXPECT_EQ(count_of(stats, "region_mismatch") - count_of(stats_before, "region_mismatch"),
            model.region_alerts);
  // The CA scan of code 0 is the only region mismatch this test causes, so it has to head the
  // list.
  const auto mine = ok("GET", "/quilora/audit-panel/anomalies?kind=region_mismatch");
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine[0]["token"], codes[0]);  // newest first
  EXPECT_EQ(mine[0]["detail"]["country"], "CA");
  EXPECT_EQ(mine[0]["detail"]["authorizedRegion"], "US");
  for (const auto& a : mine) EXPECT_EQ(a["kind"], "region_mismatch");

  // One open event per code, however many of its scans were suspicious.
  const auto repeat = events_of(codes[2]);
  // Repetition alone scores 10, which is low and still allowed. The sixth scan is the suspicious
  // one, with five before it, hence 6 in the reason and 5 in priorScans.
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_EQ(repeat[0]["subjectType"], "code");
  EXPECT_EQ(repeat[0]["score"], 10);
  EXPECT_EQ(repeat[0]["tier"], "low");
  EXPECT_EQ(repeat[0]["action"], "allow");
  EXPECT_EQ(repeat[0]["reasons"], json::array({"同一码已扫 6 次"}));
  EXPECT_EQ(repeat[0]["signals"]["priorScans"], 5);
  const auto jump = events_of(codes[3]);
  // A country jump alone scores 60, which is enough for the medium tier and a challenge.
  ASSERT_EQ(jump.size(), 1u);
  EXPECT_EQ(jump[0]["score"], 60);
  EXPECT_EQ(jump[0]["tier"], "medium");
  EXPECT_EQ(jump[0]["action"], "challenge");
  EXPECT_EQ(jump[0]["signals"]["countryJump"], true);
  EXPECT_TRUE(events_of(codes[5]).empty());  // invalid, not suspicious
}

TEST_F(Inspection, DisposalsFollowTheirRulesAndFeedTheLists) {
  const auto codes = issue("ID", 2);
  // CN and then FR on the same code makes the second scan suspicious, which opens the single event
  // disposed of below.
  scan(codes[0], {0, "web", "CN", "dev-x"});
  scan(codes[0], {0, "web", "FR", "dev-x"});
  const auto event = events_of(codes[0]);
  ASSERT_EQ(event.size(), 1u);
  const auto path = "/quilora/risk/events/" + event[0]["id"].get<std::string>() + "/dispose";

  struct Case {
    json body;
    std::string as;
    int status;
    std::string message;
  };
  const std::string viewer = server->access_token("viewer");
  // All of these hit an event that is still open, and none may dispose of it, or the accepted
  // blacklisting further down would answer 409. Blanks do not count as a reason, and 1501
  // characters are too many. The viewer's row has no message, so only its status is checked.
  const std::vector<Case> refused = {
      {{{"action", "delete"}}, "", 400, "action 只能是 confirm、whitelist、blacklist 或 escalate"},
      {{{"action", "blacklist"}}, "", 400, "拉黑对象需填写处置原因"},
      {{{"action", "blacklist"}, {"reason", "   "}}, "", 400, "拉黑对象需填写处置原因"},
      {{{"action", "blacklist"}, {"reason", std::string(1501, 'x')}}, "", 400, "处置原因过长"},
      {{{"reason", "x"}}, "", 400, "缺少字段 action"},
      {{{"action", "confirm"}}, viewer, 403, ""},
  };
  for (const auto& c : refused) {
    const auto res = server->api_json("POST", path, c.body, {.token = c.as.empty() ? token : c.as});
    EXPECT_EQ(res.status, c.status) << c.body.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(res.json_body().value("message", ""), c.message);
    }
  }
  EXPECT_EQ(server
                ->api_json("POST", "/quilora/risk/events/re_nope/dispose", {{"action", "confirm"}},
                           {.token = token})
                .status,
            404);

  // The subject is the code, so that is what goes on the blacklist. The reason is stored without
  // its outer blanks.
  ok("POST", path, {{"action", "blacklist"}, {"reason", "  复制码,整批下架  "}});
  const auto disposed = events_of(codes[0]);
  ASSERT_EQ(disposed.size(), 1u);
  EXPECT_EQ(disposed[0]["disposition"], "blacklist");
  EXPECT_EQ(disposed[0]["disposedReason"], "复制码,整批下架");
  EXPECT_EQ(disposed[0]["disposedBy"], "operator");
  EXPECT_TRUE(disposed[0]["disposedAt"].is_string());
  const auto again = server->api_json("POST", path, {{"action", "confirm"}}, {.token = token});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json_body().value("message", ""), "该风险事件已处置");

  // The blacklisted code's next scan is suspicious at once, in a new event.
  const auto before = today()["period"]["verifications"]["byVerdict"].value("suspicious", 0);
  // No device is sent this time, so the blacklist reason checked below can only come from the code
  // itself.
  scan(codes[0], {0, "web", "FR", ""});
  EXPECT_EQ(today()["period"]["verifications"]["byVerdict"].value("suspicious", 0), before + 1);
  const auto next = events_of(codes[0]);
  // The disposed event takes no further scans: it stays as it was, and the new open one is listed
  // ahead of it.
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0]["score"], 100);  // 90 + 60 for the jump, at most 100
  EXPECT_EQ(next[0]["reasons"], json::array({"对象在黑名单中", "6 小时内在不同国家扫码"}));
  EXPECT_EQ(next[0]["action"], "block");
  EXPECT_FALSE(next[0].contains("disposition"));

  // The demo's whitelisted device: its jumps are not flagged.
  scan(codes[1], {1, "web", "CN", "dev-22b1e0"});
  // CN to JP would be a jump, just as CN to FR was for the first code. The device is what keeps
  // this from opening an event.
  scan(codes[1], {1, "web", "JP", "dev-22b1e0"});
  EXPECT_TRUE(events_of(codes[1]).empty());

  // An event without a subject id cannot put anything on a list.
  std::string campaign;
  // Needs an open event without a subject in the seeded data; if there are several, the last one
  // listed is used.
  for (const auto& e : ok("GET", "/quilora/risk/events"))
    if (!e.contains("subjectId") && !e.contains("disposition")) campaign = e["id"];
  ASSERT_FALSE(campaign.empty());
  const auto listless = server->api_json("POST", "/quilora/risk/events/" + campaign + "/dispose",
                                         {{"action", "whitelist"}}, {.token = token});
  EXPECT_EQ(listless.status, 409);
  EXPECT_EQ(listless.json_body().value("message", ""), "该风险事件没有可加入名单的对象");
  // Escalating needs no subject, so it works on the very event that was just refused a list entry.
  // That refusal must have left the event open.
  ok("POST", "/quilora/risk/events/" + campaign + "/dispose", {{"action", "escalate"}});
}

TEST_F(Inspection, AuthorizationTargetsOneBatchOrListedTokens) {
  const auto batch =
      ok("POST", "/quilora/codes/batch",
         {{"segmentPrefix", "IA"}, {"count", 3}, {"resolutionType", "item"}, {"ref", "SKU-A"}});
  const std::string id = batch["batchId"];
  struct Case {
    json body;
    int status;
    std::string message;
  };
  // Naming both a batch and tokens is refused just like naming neither. Blanks count as unset, for
  // the channel as well as for tokens. All rows but the last fail on the body alone with 400; the
  // last is well formed and gets 404 because there is no such batch.
  const std::vector<Case> cases = {
      {{{"authorizedChannel", "x"}}, 400, "需提供 batchId 或 tokens 之一"},
      {{{"batchId", id}, {"tokens", {"a"}}, {"authorizedChannel", "x"}},
       400,
       "需提供 batchId 或 tokens 之一"},
      {{{"batchId", id}, {"authorizedChannel", "  "}}, 400, "授权渠道与授权区域至少填写一项"},
      {{{"tokens", {" ", ""}}, {"authorizedRegion", "US"}}, 400, "tokens 不能为空"},
      {{{"tokens", "A,B"}, {"authorizedRegion", "US"}}, 400, "字段 tokens 必须是列表"},
      {{{"tokens", {1}}, {"authorizedRegion", "US"}}, 400, "tokens 只能包含文本"},
      {{{"batchId", "b-none"}, {"authorizedRegion", "US"}}, 404, "批次不存在: b-none"},
  };
  for (const auto& c : cases) {
    const auto res =
        server->api_json("POST", "/quilora/audit-panel/authorize", c.body, {.token = token});
    EXPECT_EQ(res.status, c.status) << c.body.dump();
    EXPECT_EQ(res.json_body().value("message", ""), c.message) << c.body.dump();
  }
  EXPECT_EQ(ok("POST", "/quilora/audit-panel/authorize",
               {{"batchId", id}, {"authorizedRegion", "DE"}})["updated"],
            3);
  // A token of another enterprise or none at all is not counted.
  EXPECT_EQ(ok("POST", "/quilora/audit-panel/authorize",
               {{"tokens", {batch["tokens"][0], "NOSUCHTOKEN000"}},
                {"authorizedChannel", "web"}})["updated"],
            1);
  // Only the region was set on the third code: a channel never alerts there.
  scan(batch["tokens"][2], {0, "tiktok", "FR", ""});
  // DE satisfies the region set for the batch, so tiktok breaks only the channel web that was set
  // on this code.
  scan(batch["tokens"][0], {0, "tiktok", "DE", ""});
  const auto alerts = ok("GET", "/quilora/audit-panel/anomalies");
  // Grouped by code so that alerts for other codes do not disturb the check. Comparing whole
  // vectors also shows that each code got exactly one alert.
  std::map<std::string, std::vector<std::string>> kinds;
  for (const auto& a : alerts) kinds[a["token"]].push_back(a["kind"]);
  EXPECT_EQ(kinds[batch["tokens"][2]], std::vector<std::string>{"region_mismatch"});
  EXPECT_EQ(kinds[batch["tokens"][0]], std::vector<std::string>{"channel_mismatch"});

  // A viewer can read the stats but not authorize, and the outsider is refused even the reading of
  // risk events.
  const auto viewer = server->access_token("viewer");
  EXPECT_EQ(server
                ->api_json("POST", "/quilora/audit-panel/authorize",
                           {{"batchId", id}, {"authorizedRegion", "US"}}, {.token = viewer})
                .status,
            403);
  EXPECT_EQ(server->api("GET", "/quilora/audit-panel/stats", {.token = viewer}).status, 200);
  EXPECT_EQ(server->api("GET", "/quilora/risk/events", {.token = server->access_token("outsider")})
                .status,
            403);
}

TEST_F(Inspection, SkuTraceKeepsTheRecordsFieldOrder) {
  const auto res = server->api("GET", "/quilora/trace/skus/SKU-TEA-002", {.token = token});
  ASSERT_EQ(res.status, 200);
  // Compared as raw text, because a parsed nlohmann json object sorts its keys by default and
  // would hide the order. The lot without a value must appear as null and not be left out.
  EXPECT_EQ(
      res.body,
      R"({"origin":"CN","material":"明前龙井","batch":"T2026-04","lot":null,"grade":"特级"})");
  // %2F keeps the slash inside one path segment, so the SKU asked for is SKU-NONE/1. An unknown
  // SKU gives an empty object with a success status, not a 404.
  EXPECT_EQ(ok("GET", "/quilora/trace/skus/SKU-NONE%2F1"), json::object());
}

}  // namespace
}  // namespace platform_dev::testing
