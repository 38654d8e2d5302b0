// The report figures through the real server, computed from codes and scans
// that the test itself adds on top of the demo rows.
#include <gtest/gtest.h>

#include <set>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Tests add their own codes and scans through issue_and_scan() and then look either at differences
// or at the country "ZZ", because the demo rows are in the same database.
class Reports : public SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    // The range includes `from` and excludes `to`: today up to tomorrow is exactly one day.
    today = "from=" + utc_day(0) + "&to=" + utc_day(1);
  }

  // Gives the raw response for tests that look at a status, a header or a CSV body; ok() builds on
  // it for JSON answers.
  Response get(const std::string& path, const std::string& as = "") const {
    return server->api("GET", path, {.token = as.empty() ? token : as});
  }
  json ok(const std::string& path) const {
    const auto res = get(path);
    EXPECT_EQ(res.status, 200) << path << " " << res.body;
    return res.json_body();
  }

  // Three bound codes issued now; the first scanned twice and the second once,
  // all in the made-up country "ZZ".
  std::vector<std::string> issue_and_scan() const {
    // The status of this call is not checked by itself. A refused batch has no token list, so the
    // conversion to a vector below would throw and fail the test.
    const auto batch = server
                           ->api_json("POST", "/quilora/codes/batch",
                                      {{"segmentPrefix", "RP"},
                                       {"count", 3},
                                       {"resolutionType", "item"},
                                       {"ref", "SKU-R"}},
                                      {.token = token})
                           .json_body();
    std::vector<std::string> tokens = batch["tokens"];
    // Scans go in through a /dev route with the admin token, and the place is given in the body,
    // so the figures do not depend on where the test runs.
    const auto scan = [&](const std::string& t, const char* region, const char* city) {
      const auto res = server->api_json(
          "POST", "/dev/codes/" + t + "/scans",
          {{"channel", "wechat"}, {"geo", {{"country", "ZZ"}, {"region", region}, {"city", city}}}},
          {.token = admin});
      EXPECT_EQ(res.status, 200) << res.body;
    };
    // The order matters to the tests: region R1 gets two scans and R2 one, tokens[1] is the newest
    // scan, and tokens[2] stays unscanned.
    scan(tokens[0], "R1", "C1");
    scan(tokens[0], "R1", "C2");
    scan(tokens[1], "R2", "C3");
    return tokens;
  }

  std::string today;
};

TEST_F(Reports, OverviewCountsThePeriodAndThePeriodBefore) {
  // Demo rows may also fall on today, so the figures are read before and after and only the
  // difference is checked.
  const auto before = ok("/quilora/reports/overview?" + today);
  issue_and_scan();
  const auto after = ok("/quilora/reports/overview?" + today);

  EXPECT_EQ(after["period"]["newCodes"], before["period"]["newCodes"].get<int>() + 3);
  EXPECT_EQ(after["period"]["scans"], before["period"]["scans"].get<int>() + 3);
  // Two first scans and one repeat, all in one country.
  const auto verdicts = [](const json& o, const char* v) {
    // A verdict that has not occurred yet may be absent from the map, and it then counts as 0.
    return o["period"]["verifications"]["byVerdict"].value(v, 0);
  };
  // The first scans of tokens[0] and tokens[1] are "activated"; the second scan of tokens[0] is
  // "genuine". That second scan names another city but must not be given a different verdict.
  EXPECT_EQ(verdicts(after, "activated"), verdicts(before, "activated") + 2);
  EXPECT_EQ(verdicts(after, "genuine"), verdicts(before, "genuine") + 1);
  EXPECT_EQ(after["cumulative"]["codes"]["total"],
            before["cumulative"]["codes"]["total"].get<int>() + 3);
  // These figures depend on the demo rows, so only their presence and type are checked.
  for (const char* key : {"newProfiles", "anomalies", "registrations", "newSegments"})
    EXPECT_TRUE(after["previous"][key].is_number()) << key;
  for (const char* key : {"receipts", "redemptions", "conversions"})
    EXPECT_TRUE(after["period"][key]["byStatus"].is_object()) << key;

  // One day asked for: one point per series, for that day.
  for (const char* key : {"codes", "scans", "profiles", "anomalies"}) {
    // Fatal, because the next line reads the first point.
    ASSERT_EQ(after["series"][key].size(), 1u) << key;
    EXPECT_EQ(after["series"][key][0]["day"], utc_day(0));
  }
  // The series and the period total must agree when the range is a single day.
  EXPECT_EQ(after["series"]["scans"][0]["count"], after["period"]["scans"]);

  // Without dates: the all-time summary, whose totals agree with the statuses.
  const auto all = ok("/quilora/reports/overview");
  // The cumulative total does not depend on the range: asked with dates or without, it is the same
  // number.
  EXPECT_EQ(all["codes"]["total"], after["cumulative"]["codes"]["total"]);
  int sum = 0;
  for (const auto& [status, n] : all["codes"]["byStatus"].items()) sum += n.get<int>();
  EXPECT_EQ(all["codes"]["total"], sum);
  EXPECT_FALSE(all.contains("period"));
}

TEST_F(Reports, TrendHasOnePointPerDayAndTheExportMatchesIt) {
  issue_and_scan();
  // Six days back up to tomorrow, with `to` excluded, gives 6 + 1 = 7 points. Index 0 is the
  // oldest day and index 6 is today.
  const auto range = "from=" + utc_day(-6) + "&to=" + utc_day(1);
  const auto trend = ok("/quilora/reports/trend?metric=scans&" + range);
  ASSERT_EQ(trend.size(), 7u);
  EXPECT_EQ(trend[0]["day"], utc_day(-6));
  EXPECT_EQ(trend[6]["day"], utc_day(0));
  // At least 3 and not exactly 3, as demo scans may add to today's count.
  EXPECT_GE(trend[6]["count"].get<int>(), 3);

  const auto csv = get("/quilora/reports/export?kind=trend&metric=scans&" + range);
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_TRUE(csv.header("content-type").value_or("").starts_with("text/csv"));
  EXPECT_TRUE(csv.body.starts_with("day,count\r\n")) << csv.body;
  // The expected row is built from the JSON answer, so both forms must give the same count. The
  // closing CRLF keeps a count of 3 from matching a row that says 30.
  EXPECT_NE(csv.body.find(utc_day(0) + "," + std::to_string(trend[6]["count"].get<int>()) + "\r\n"),
            std::string::npos)
      << csv.body;

  const auto rate = get("/quilora/reports/export?kind=match-rate&" + today);
  ASSERT_EQ(rate.status, 200) << rate.body;
  // Only the header and the echoed range are compared. The comma at the end makes sure that the
  // figures follow in the same row.
  EXPECT_TRUE(rate.body.starts_with("from,to,sent,matched,matchRate\r\n" + utc_day(0) + "," +
                                    utc_day(1) + ","))
      << rate.body;
  const auto figures = ok("/quilora/reports/match-rate?" + today);
  // With nothing sent, the rate has no denominator, yet it must still arrive as a number and not
  // as null.
  EXPECT_EQ(figures["sent"], 0);
  EXPECT_TRUE(figures["matchRate"].is_number());
}

TEST_F(Reports, GeoDrillsFromCountryToRegionToCity) {
  issue_and_scan();
  const auto countries = ok("/quilora/reports/geo?level=country&" + today);
  EXPECT_EQ(countries["level"], "country");
  bool found = false;
  // The other countries come from demo rows, so the test searches for "ZZ" and does not rely on
  // its position or on the number of buckets.
  for (const auto& b : countries["buckets"])
    if (b["code"] == "ZZ") {
      found = true;
      EXPECT_EQ(b["count"], 3);
    }
  EXPECT_TRUE(found) << countries.dump();

  const auto regions = ok("/quilora/reports/geo?level=region&country=ZZ&" + today);
  // The exact comparison is possible because all scans in "ZZ" come from this test. It also fixes
  // the order, R1 with 2 before R2 with 1, and the name repeating the code for these regions.
  EXPECT_EQ(regions["buckets"], json::parse(R"([{"code":"R1","name":"R1","count":2},
                                                {"code":"R2","name":"R2","count":1}])"));
  // Asked without dates this time: the range is optional here. R1 was scanned once in C1 and once
  // in C2, so there are two buckets of 1.
  const auto cities = ok("/quilora/reports/geo?level=city&country=ZZ&region=R1");
  ASSERT_EQ(cities["buckets"].size(), 2u);
  EXPECT_EQ(cities["buckets"][0]["count"], 1);

  // A quote in a place name is a value, not SQL.
  EXPECT_EQ(ok("/quilora/reports/geo?level=region&country=ZZ%27%20OR%201%3D1--")["buckets"],
            json::array());
}

TEST_F(Reports, LivePulseShowsTheNewestScansFirstAndInsightsAreRuleBased) {
  const auto tokens = issue_and_scan();
  const auto live = ok("/quilora/reports/live");
  ASSERT_FALSE(live["recentScans"].empty());
  EXPECT_LE(live["recentScans"].size(), 12u);
  // tokens[1] was scanned last by issue_and_scan(), so it must come first even though all three
  // scans were made moments apart.
  EXPECT_EQ(live["recentScans"][0]["token"], tokens[1]);
  EXPECT_EQ(live["recentScans"][0]["channel"], "wechat");
  EXPECT_GE(live["last1h"]["wechat"].get<int>(), 3);
  // The last hour lies within the last day, so the longer window can not count less.
  EXPECT_GE(live["last24h"]["wechat"], live["last1h"]["wechat"]);

  const auto insights = ok("/quilora/reports/insights")["insights"];
  std::set<std::string> kinds;
  for (const auto& i : insights) {
    kinds.insert(i["kind"].get<std::string>());
    EXPECT_FALSE(i["text"].get<std::string>().empty());
  }
  // These three kinds must be present; further kinds are allowed and do not fail the test.
  for (const char* kind : {"scan_trend", "top_channel", "match_rate"})
    EXPECT_TRUE(kinds.contains(kind)) << kind << " in " << insights.dump();
}

TEST_F(Reports, BadQueriesAreRefusedWithTheirReason) {
  // The exact message shows which check refused the query. 2026-02-30 is well formed but no real
  // date, and 2026-3-1 lacks its zeros; both get the format message. An equal `from` and `to` is
  // refused as an empty range. 2000-01-01 to 2026-01-01 is 9497 days, far over the 3660 allowed.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/quilora/reports/overview?from=" + utc_day(0), "from 与 to 需同时提供"},
      {"/quilora/reports/overview?from=2026-02-30&to=2026-03-02", "日期格式应为 YYYY-MM-DD"},
      {"/quilora/reports/overview?from=2026-3-1&to=2026-03-02", "日期格式应为 YYYY-MM-DD"},
      {"/quilora/reports/match-rate?from=2026-03-02&to=2026-03-02", "from 必须早于 to"},
      {"/quilora/reports/overview?from=2000-01-01&to=2026-01-01", "区间最长 3660 天"},
      {"/quilora/reports/trend?metric=scans", "缺少参数 from 与 to"},
      {"/quilora/reports/trend?metric=drop&" + today, "metric 只能是 scans、codes 或 anomalies"},
      {"/quilora/reports/geo?level=planet", "level 只能是 country、region 或 city"},
      {"/quilora/reports/geo?level=region", "省/州级需提供 country"},
      {"/quilora/reports/geo?level=city&country=CN", "城市级需提供 country 与 region"},
      {"/quilora/reports/export?kind=all", "kind 只能是 trend 或 match-rate"},
  };
  for (const auto& c : cases) {
    const auto res = get(c.path);
    EXPECT_EQ(res.status, 400) << c.path;
    // A missing message reads as "", which matches no case, so it fails as a mismatch.
    EXPECT_EQ(res.json_body().value("message", ""), c.message) << c.path;
  }
}

TEST_F(Reports, NeedTheCodeReadScope) {
  EXPECT_EQ(server->api("GET", "/quilora/reports/live", {}).status, 401);
  // The outsider is signed in but may not read codes, hence 403 where the missing token above
  // gives 401. The viewer's read right is enough.
  EXPECT_EQ(get("/quilora/reports/live", server->access_token("outsider")).status, 403);
  EXPECT_EQ(get("/quilora/reports/live", server->access_token("viewer")).status, 200);
}

}  // namespace
}  // namespace platform_dev::testing
