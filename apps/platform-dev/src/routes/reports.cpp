// Read-only reports over the enterprise's own rows: the overview of a period
// against the one before it, daily series, scans by place, the live pulse,
// rule-based insights and CSV exports. Days are UTC calendar days; a period
// is "from" inclusive to "to" exclusive.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"

namespace platform_dev {
namespace {

// In milliseconds, like the stored times. The SQL below spells out the same value as 86400000, so
// the two have to agree.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kHour = 3600LL * 1000;
// Bounds the per-day series an answer carries.
constexpr std::int64_t kMaxDays = 3660;

const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:create",
                                        "quilora:code:manage"};

// A half-open range: a scan at exactly "to" belongs to the next period, so neighbouring periods
// neither overlap nor leave a gap. The queries use the bare bounds, while days() is for periods of
// bounded length.
struct Period {
  std::int64_t from = 0;  // ms, UTC midnight
  std::int64_t to = 0;
  // Divides without remainder for a period from read_period, since both its ends are midnights.
  [[nodiscard]] std::int64_t days() const { return (to - from) / kDay; }
  // The equally long period that ends where this one starts: 8 to 15 January gives 1 to 8 January.
  [[nodiscard]] Period previous() const { return {from - (to - from), from}; }
};

// Takes exactly YYYY-MM-DD and returns that day's UTC midnight in milliseconds, or nothing.
// "1970-01-02" gives 86400000; "2025-1-2" fails on its length.
std::optional<std::int64_t> day_start(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // The whole field must be digits that from_chars can use up: "1a" stops after one character, so
  // end falls short and the date is refused.
  const auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
    int v = 0;
    const auto* first = text.data() + at;
    const auto [end, ec] = std::from_chars(first, first + len, v);
    if (ec != std::errc{} || end != first + len) return std::nullopt;
    return v;
  };
  const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                        std::chrono::month{static_cast<unsigned>(*m)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  // Catches days the calendar doesn't have: 2025-02-30 has the right shape but fails here, and so
  // does month 13.
  if (!ymd.ok()) return std::nullopt;
  const auto since = std::chrono::sys_days(ymd).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// The inverse of day_start for midnights. Other times are rounded down to their day: 90000000 ms,
// one hour into the second day, gives "1970-01-02".
std::string day_text(std::int64_t ms) {
  const std::chrono::sys_days d{
      std::chrono::floor<std::chrono::days>(std::chrono::milliseconds(ms))};
  const std::chrono::year_month_day ymd{d};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return out;
}

// "from" and "to" both or neither; a given period must be whole days, in
// order and of bounded length.
std::expected<std::optional<Period>, HttpError> read_period(const Request& req) {
  // The result has two layers: an error means a bad request, while an empty optional means no
  // period was asked for, and each report decides what that stands for.
  const auto from = req.query_value("from"), to = req.query_value("to");
  if (!from && !to) return std::optional<Period>{};
  if (!from || !to) return std::unexpected(HttpError{400, "from 与 to 需同时提供"});
  const auto f = day_start(*from), t = day_start(*to);
  if (!f || !t) return std::unexpected(HttpError{400, "日期格式应为 YYYY-MM-DD"});
  // Equal days are refused as well, since "to" is exclusive and the period would be empty. A
  // single day is asked for with the following day as "to", so days() is at least 1.
  if (*f >= *t) return std::unexpected(HttpError{400, "from 必须早于 to"});
  if ((*t - *f) / kDay > kMaxDays)
    return std::unexpected(HttpError{400, "区间最长 " + std::to_string(kMaxDays) + " 天"});
  return std::optional<Period>{Period{*f, *t}};
}

// For reports that can't do without a period, such as a daily series, whose length comes from it.
std::expected<Period, HttpError> required_period(const Request& req) {
  auto p = read_period(req);
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(HttpError{400, "缺少参数 from 与 to"});
  return **p;
}

// Takes the result of a query as it is, so callers can pass db.query(...) straight in and check
// for errors once: a failed query and a failed step come back the same way. f sees one row at a
// time and must copy what it wants to keep, as the next step moves the statement on.
template <class F>
std::expected<void, sql::Error> each_row(std::expected<sql::Stmt, sql::Error> s, F&& f) {
  if (!s) return std::unexpected(s.error());
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    f(*s);
  }
}

// Rows of (key, count) as an object.
std::expected<json, sql::Error> count_map(std::expected<sql::Stmt, sql::Error> s) {
  // A NULL key is filed under "direct", which suits scans without a channel. Queries where NULL
  // means something else have to filter it out first, as verdicts does. With no rows the answer is
  // {}, not null.
  json out = json::object();
  auto r = each_row(std::move(s), [&](sql::Stmt& row) {
    out[row.is_null(0) ? "direct" : row.text(0)] = row.int64(1);
  });
  if (!r) return std::unexpected(r.error());
  return out;
}

// Expects the flat key-to-count object of count_map; a nested value would make get throw.
std::int64_t map_total(const json& m) {
  std::int64_t sum = 0;
  for (const auto& [k, v] : m.items()) sum += v.get<std::int64_t>();
  return sum;
}

// Scans of the enterprise's codes; ?1 enterprise, ?2 and ?3 the time range.
// Each scan carries its code's enterprise (see inspection.cpp).
constexpr std::string_view kScansIn =
    " FROM code_scans s WHERE s.enterprise_id = ?1 AND s.ts >= ?2 AND s.ts < ?3";

// Chooses the table and time column that daily counts; read_metric maps the request's words to it.
enum class Metric { Codes, Scans, Anomalies };

// Element i is the day i days after p.from, so counts must hold one entry per day, in order. From
// 1 January, index 2 becomes the point for 3 January.
json series_of(const Period& p, const std::vector<std::int64_t>& counts) {
  json out = json::array();
  for (std::size_t i = 0; i < counts.size(); ++i)
    out.push_back(
        {{"day", day_text(p.from + static_cast<std::int64_t>(i) * kDay)}, {"count", counts[i]}});
  return out;
}

// One count per day of the period, zero-filled.
std::expected<json, sql::Error> daily(sql::Db& db, const std::string& ent, const Period& p,
                                      Metric m) {
  // Each query turns a time into a day index by integer division of the milliseconds since p.from.
  // As p.from is a midnight, the indexes match UTC days: a scan 30 hours in gives 108000000 /
  // 86400000 = 1, the second day. All three take enterprise, from and to as ?1 to ?3, so one call
  // below serves them all.
  std::string sql;
  switch (m) {
    case Metric::Codes:
      sql =
          "SELECT (created_at - ?2) / 86400000, COUNT(*) FROM codes WHERE enterprise_id = ?1 "
          "AND created_at >= ?2 AND created_at < ?3 GROUP BY 1";
      break;
    case Metric::Scans:
      sql = "SELECT (s.ts - ?2) / 86400000, COUNT(*)" + std::string(kScansIn) + " GROUP BY 1";
      break;
    case Metric::Anomalies:
      sql =
          "SELECT (ts - ?2) / 86400000, COUNT(*) FROM channel_anomalies WHERE enterprise_id = "
          "?1 AND ts >= ?2 AND ts < ?3 GROUP BY 1";
      break;
  }
  // One slot per day, and days without rows keep their zero. The size comes from the period, so it
  // must be one that read_period has bounded; the open-ended range used for all-time figures would
  // ask for billions of entries.
  std::vector<std::int64_t> counts(static_cast<std::size_t>(p.days()), 0);
  auto r = each_row(db.query(sql, ent, p.from, p.to), [&](sql::Stmt& row) {
    const auto i = row.int64(0);
    // The WHERE already keeps the index in range for whole-day periods; the check protects the
    // vector should a period end partway through a day.
    if (i >= 0 && i < static_cast<std::int64_t>(counts.size()))
      counts[static_cast<std::size_t>(i)] = row.int64(1);
  });
  if (!r) return std::unexpected(r.error());
  return series_of(p, counts);
}

// Gives points of the same form as series_of, so a chart can treat it like the other series.
json zero_series(const Period& p) {
  json out = json::array();
  for (std::int64_t d = 0; d < p.days(); ++d)
    out.push_back({{"day", day_text(p.from + d * kDay)}, {"count", 0}});
  return out;
}

// Adds up the points of a daily series, so a period's figure and its chart come from the same rows
// and can't disagree.
std::int64_t series_total(const json& series) {
  std::int64_t sum = 0;
  for (const auto& point : series) sum += point["count"].get<std::int64_t>();
  return sum;
}

// The period's scans per day and per verdict, in one pass over the rows.
std::expected<json, sql::Error> scan_days(sql::Db& db, const std::string& ent, const Period& p,
                                          json& by_verdict) {
  // Does the work of daily for scans and of verdicts in a single query. by_verdict is an output
  // and is reset first, so it holds nothing from an earlier call.
  std::vector<std::int64_t> counts(static_cast<std::size_t>(p.days()), 0);
  by_verdict = json::object();
  auto r = each_row(db.query("SELECT (s.ts - ?2) / 86400000, s.verdict, COUNT(*)" +
                                 std::string(kScansIn) + " GROUP BY 1, 2",
                             ent, p.from, p.to),
                    [&](sql::Stmt& row) {
                      const auto i = row.int64(0);
                      const auto n = row.int64(2);
                      // Added, not assigned as in daily: grouping by day and verdict gives a day
                      // several rows. Two verdicts with 3 and 2 scans on the first day make
                      // counts[0] = 5.
                      if (i >= 0 && i < static_cast<std::int64_t>(counts.size()))
                        counts[static_cast<std::size_t>(i)] += n;
                      // A scan without a verdict still counts for its day, so the verdicts may add
                      // up to less than the scans.
                      if (!row.is_null(1)) {
                        // The index operator creates a missing entry as null, so the first row of
                        // a verdict starts from 0 and later days add to it.
                        auto& slot = by_verdict[row.text(1)];
                        slot = (slot.is_number() ? slot.get<std::int64_t>() : 0) + n;
                      }
                    });
  if (!r) return std::unexpected(r.error());
  return series_of(p, counts);
}

// Each scan was judged when it was stored (see inspection.h).
std::expected<json, sql::Error> verdicts(sql::Db& db, const std::string& ent,
                                         const std::optional<Period>& p) {
  // Stands for "all time" so that one query covers both cases. Just its two ends are used here;
  // calling days() on it to size a series would be far too large.
  const Period all{0, std::numeric_limits<std::int64_t>::max()};
  const auto& range = p ? *p : all;
  return count_map(db.query("SELECT s.verdict, COUNT(*)" + std::string(kScansIn) +
                                " AND s.verdict IS NOT NULL GROUP BY 1",
                            ent, range.from, range.to));
}

// Channel-integrity alerts raised in the range.
std::expected<std::int64_t, sql::Error> anomaly_count(sql::Db& db, const std::string& ent,
                                                      const Period& p) {
  // COUNT without GROUP BY gives one row even when nothing matches, so the value can be read after
  // a single step.
  auto s = db.query(
      "SELECT COUNT(*) FROM channel_anomalies WHERE enterprise_id = ?1 AND ts >= ?2 AND ts < ?3",
      ent, p.from, p.to);
  if (!s) return std::unexpected(s.error());
  if (auto r = s->step(); !r) return std::unexpected(r.error());
  return s->int64(0);
}

// The total is added up from the status counts and not queried separately, so it matches byStatus
// by construction.
std::expected<json, sql::Error> code_totals(sql::Db& db, const std::string& ent) {
  auto by_status = count_map(
      db.query("SELECT status, COUNT(*) FROM codes WHERE enterprise_id = ?1 GROUP BY status", ent));
  if (!by_status) return std::unexpected(by_status.error());
  return json{{"total", map_total(*by_status)}, {"byStatus", *by_status}};
}

// Points exchanged for rewards, by status; all of them without a period.
std::expected<json, sql::Error> redemptions(sql::Db& db, const std::string& ent,
                                            const std::optional<Period>& p) {
  // Same open-ended range as in verdicts. A redemption is placed by its ts, while its status is
  // the one the row has now.
  const Period all{0, std::numeric_limits<std::int64_t>::max()};
  const auto& range = p ? *p : all;
  return count_map(db.query(
      "SELECT status, COUNT(*) FROM loyalty_redemptions WHERE enterprise_id = ?1 AND ts >= ?2 "
      "AND ts < ?3 GROUP BY status",
      ent, range.from, range.to));
}

// Gift cards by status and the balance still spendable on them (in cents).
std::expected<json, sql::Error> gift_cards(sql::Db& db, const std::string& ent) {
  auto by_status = count_map(db.query(
      "SELECT status, COUNT(*) FROM gift_cards WHERE enterprise_id = ?1 GROUP BY status", ent));
  if (!by_status) return std::unexpected(by_status.error());
  // Void cards still show up in byStatus, but their balance is left out. SUM over no rows is NULL,
  // which COALESCE turns into 0.
  std::int64_t outstanding = 0;
  auto r = each_row(db.query("SELECT COALESCE(SUM(balance), 0) FROM gift_cards WHERE "
                             "enterprise_id = ?1 AND status <> 'void'",
                             ent),
                    [&](sql::Stmt& row) { outstanding = row.int64(0); });
  if (!r) return std::unexpected(r.error());
  return json{{"byStatus", *by_status}, {"outstandingBalance", outstanding}};
}

// Counts all of the enterprise's campaigns, whatever their state or age; overview therefore puts
// it among the cumulative figures.
std::expected<std::int64_t, sql::Error> campaign_count(sql::Db& db, const std::string& ent) {
  std::int64_t n = 0;
  auto r = each_row(db.query("SELECT COUNT(*) FROM campaigns WHERE enterprise_id = ?1", ent),
                    [&](sql::Stmt& row) { n = row.int64(0); });
  if (!r) return std::unexpected(r.error());
  return n;
}

// The figures of one period. This server keeps no profiles, receipts,
// conversions, registrations or customer segments, so those count zero.
std::expected<json, sql::Error> period_figures(sql::Db& db, const std::string& ent, const Period& p,
                                               json* series) {
  // The counts of codes, scans and anomalies are the sums of their daily series. The series
  // themselves are handed out just when the caller passes a pointer: overview does so for the
  // chosen period and passes nullptr for the one before, where the totals are enough.
  auto codes = daily(db, ent, p, Metric::Codes);
  if (!codes) return std::unexpected(codes.error());
  json by_verdict;
  auto scans = scan_days(db, ent, p, by_verdict);
  if (!scans) return std::unexpected(scans.error());
  auto exchanged = redemptions(db, ent, p);
  if (!exchanged) return std::unexpected(exchanged.error());
  auto anomalies = daily(db, ent, p, Metric::Anomalies);
  if (!anomalies) return std::unexpected(anomalies.error());
  const json none = {{"byStatus", json::object()}};
  json out = {{"newCodes", series_total(*codes)},
              {"scans", series_total(*scans)},
              {"newProfiles", 0},
              {"anomalies", series_total(*anomalies)},
              {"registrations", 0},
              {"newSegments", 0},
              {"receipts", none},
              {"redemptions", {{"byStatus", *exchanged}}},
              {"conversions", none},
              {"verifications", {{"byVerdict", by_verdict}}}};
  if (series) {
    *series = {{"codes", *codes},
               {"scans", *scans},
               {"profiles", zero_series(p)},
               {"anomalies", *anomalies}};
  }
  return out;
}

// Answers in one of two forms. Without a period it gives all-time figures at the top level; with
// one it gives "period", "previous", "cumulative" and "series". All queries share one read guard,
// taken after the parameters have been checked.
Result overview(Call& c) {
  auto period = read_period(c.req);
  if (!period) return std::unexpected(period.error());
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().read();
  auto codes = code_totals(guard.db(), ent);
  if (!codes) return storage_failure(codes.error());
  auto cards = gift_cards(guard.db(), ent);
  if (!cards) return storage_failure(cards.error());
  auto campaigns = campaign_count(guard.db(), ent);
  if (!campaigns) return storage_failure(campaigns.error());
  // The codes, cards and campaigns read above don't depend on a period and go into both forms of
  // the answer.
  if (!*period) {
    auto by_verdict = verdicts(guard.db(), ent, std::nullopt);
    if (!by_verdict) return storage_failure(by_verdict.error());
    auto exchanged = redemptions(guard.db(), ent, std::nullopt);
    if (!exchanged) return storage_failure(exchanged.error());
    auto anomalies = anomaly_count(guard.db(), ent, {0, std::numeric_limits<std::int64_t>::max()});
    if (!anomalies) return storage_failure(anomalies.error());
    return Reply::of({{"codes", *codes},
                      {"profiles", 0},
                      {"verifications", {{"byVerdict", *by_verdict}}},
                      {"anomalies", *anomalies},
                      {"campaigns", *campaigns},
                      {"giftCards", *cards},
                      {"redemptions", {{"byStatus", *exchanged}}}});
  }
  json series;
  auto now = period_figures(guard.db(), ent, **period, &series);
  if (!now) return storage_failure(now.error());
  // Same length as the chosen period and ending where it starts, so the two sets of figures can be
  // compared directly.
  auto before = period_figures(guard.db(), ent, (*period)->previous(), nullptr);
  if (!before) return storage_failure(before.error());
  return Reply::of({{"period", *now},
                    {"previous", *before},
                    {"cumulative",
                     {{"codes", *codes},
                      {"profiles", 0},
                      {"campaigns", *campaigns},
                      {"giftCards", {{"outstandingBalance", (*cards)["outstandingBalance"]}}}}},
                    {"series", series}});
}

// A missing metric means scans; an unknown word is a 400 and not a silent default. trend and the
// CSV export share this, so they accept the same words.
std::expected<Metric, HttpError> read_metric(const Request& req) {
  const auto m = req.query_value("metric").value_or("scans");
  if (m == "scans") return Metric::Scans;
  if (m == "codes") return Metric::Codes;
  if (m == "anomalies") return Metric::Anomalies;
  return std::unexpected(HttpError{400, "metric 只能是 scans、codes 或 anomalies"});
}

// The series is the whole answer: a bare array with one point per day, zeros included. A period is
// required because daily sizes its result by it.
Result trend(Call& c) {
  auto metric = read_metric(c.req);
  if (!metric) return std::unexpected(metric.error());
  auto period = required_period(c.req);
  if (!period) return std::unexpected(period.error());
  auto guard = c.app.store().read();
  auto series = daily(guard.db(), c.user().enterprise_id, *period, *metric);
  if (!series) return storage_failure(series.error());
  return Reply::of(*series);
}

// No conversions are uploaded to ad platforms here, so nothing is sent and
// the rate is zero.
json match_figures() {
  return {{"matchRate", 0.0}, {"matched", 0}, {"sent", 0}};
}

// Takes the same optional period as overview, so a malformed or half-given one gets a 400 here
// too.
Result match_rate(Call& c) {
  auto period = read_period(c.req);
  if (!period) return std::unexpected(period.error());
  return Reply::of(match_figures());
}

// Rolling windows that end now, not calendar days: the last hour and the last 24 hours by channel,
// plus the twelve newest scans.
Result live(Call& c) {
  const auto& ent = c.user().enterprise_id;
  const auto now = now_ms();
  auto guard = c.app.store().read();
  const std::string by_channel =
      "SELECT s.channel, COUNT(*)" + std::string(kScansIn) + " GROUP BY 1";
  // The upper bound is exclusive, so now + 1 is needed to include a scan stored in this very
  // millisecond.
  auto hour = count_map(guard->query(by_channel, ent, now - kHour, now + 1));
  if (!hour) return storage_failure(hour.error());
  auto day = count_map(guard->query(by_channel, ent, now - kDay, now + 1));
  if (!day) return storage_failure(day.error());
  json recent = json::array();
  // Joined to codes for the token. The twelve are the newest of all time, so on a quiet day they
  // can be older than the 24 hours above. ts stays in milliseconds here.
  auto r = each_row(
      guard->query("SELECT c.token, s.channel, s.ts FROM code_scans s JOIN codes c ON c.id = "
                   "s.code_id WHERE c.enterprise_id = ?1 ORDER BY s.ts DESC LIMIT 12",
                   ent),
      [&](sql::Stmt& row) {
        json scan = {{"token", row.text(0)}, {"ts", row.int64(2)}};
        // A scan without a channel has no "channel" key here, whereas the two counts above file it
        // under "direct".
        if (!row.is_null(1)) scan["channel"] = row.text(1);
        recent.push_back(std::move(scan));
      });
  if (!r) return storage_failure(r.error());
  return Reply::of({{"last1h", *hour}, {"last24h", *day}, {"recentScans", recent}});
}

// Display name of a channel key; an unknown key is shown as it is, so a new channel appears in the
// text before it is added here.
std::string channel_name(const std::string& key) {
  static const std::map<std::string, std::string> names = {
      {"amazon", "Amazon"},    {"tiktok", "TikTok"}, {"wechat", "微信"},    {"offline", "线下"},
      {"dtc_store", "独立站"}, {"qr", "二维码"},     {"nfc", "NFC"},        {"short_link", "短链"},
      {"direct", "直接"},      {"web", "网页"},      {"browser", "浏览器"}, {"alipay", "支付宝"}};
  const auto it = names.find(key);
  return it == names.end() ? key : it->second;
}

// Rounds to a whole percent: 66.7 gives "67%". The doubled sign in the format prints a single one.
std::string percent_text(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.0f%%", v);
  return out;
}

// Builds short sentences from simple figures, each with a "kind" beside its text. A sentence whose
// figures would be empty is left out, so the list varies in length.
Result insights(Call& c) {
  const auto& ent = c.user().enterprise_id;
  const auto now = now_ms();
  auto guard = c.app.store().read();
  json out = json::array();

  // The two windows meet at now - 7 days: the older excludes that moment and the newer includes
  // it, so no scan is counted twice or dropped.
  auto week = guard->query("SELECT COUNT(*)" + std::string(kScansIn), ent, now - 7 * kDay, now + 1);
  auto before =
      guard->query("SELECT COUNT(*)" + std::string(kScansIn), ent, now - 14 * kDay, now - 7 * kDay);
  // Both results are checked together, and the first failure is the one reported. Each query
  // returns a single count row, so one step apiece is enough.
  if (!week || !before) return storage_failure(!week ? week.error() : before.error());
  if (auto a = week->step(), b = before->step(); !a || !b)
    return storage_failure(!a ? a.error() : b.error());
  const auto w = week->int64(0), p = before->int64(0);
  if (w > 0 || p > 0) {
    std::string text = "近 7 天扫码 " + std::to_string(w) + " 次";
    // The change is relative to the earlier week, so a zero there would mean dividing by zero;
    // that case gets its own wording.
    if (p > 0) {
      const double change =
          (static_cast<double>(w) - static_cast<double>(p)) * 100.0 / static_cast<double>(p);
      text += change >= 0 ? ",较前 7 天上升 " : ",较前 7 天下降 ";
      // The direction is already in the words, so the number is passed without its sign. 150 scans
      // after 100 read as a rise of 50%, and 80 after 100 as a fall of 20%.
      text += percent_text(change >= 0 ? change : -change);
    } else {
      text += ",前 7 天没有扫码";
    }
    out.push_back({{"kind", "scan_trend"}, {"text", text}});
  }

  auto channels =
      count_map(guard->query("SELECT s.channel, COUNT(*)" + std::string(kScansIn) + " GROUP BY 1",
                             ent, now - 30 * kDay, now + 1));
  if (!channels) return storage_failure(channels.error());
  if (const auto total = map_total(*channels); total > 0) {
    std::string top;
    // Starts below any count, so the first channel is taken in any case. The strict comparison
    // below keeps the earlier channel on a tie, and the comma joins count and name so that both
    // change together.
    std::int64_t most = -1;
    for (const auto& [k, v] : channels->items())
      if (v.get<std::int64_t>() > most) most = v.get<std::int64_t>(), top = k;
    out.push_back(
        {{"kind", "top_channel"},
         {"text",
          "近 30 天扫码最多的渠道是" + channel_name(top) + "(" + std::to_string(most) + " 次,占 " +
              percent_text(static_cast<double>(most) * 100.0 / static_cast<double>(total)) + ")"}});
  }

  auto codes = code_totals(guard.db(), ent);
  if (!codes) return storage_failure(codes.error());
  if (const auto total = (*codes)["total"].get<std::int64_t>(); total > 0) {
    // With no active code the key is missing from byStatus, and value gives 0. The typed zero
    // matters, as value returns the type of its default. 50 active of 200 codes read as 25%.
    const auto active = (*codes)["byStatus"].value("active", std::int64_t{0});
    out.push_back(
        {{"kind", "activation"},
         {"text",
          "已发码 " + std::to_string(total) + " 个,已激活 " + std::to_string(active) + " 个(" +
              percent_text(static_cast<double>(active) * 100.0 / static_cast<double>(total)) +
              ")"}});
  }
  out.push_back(
      {{"kind", "match_rate"}, {"text", "还没有回灌的转化:配置广告平台凭证后即可计算回灌匹配率"}});
  return Reply::of({{"insights", out}});
}

// Where the demo's cities are, for the bubbles of the city level.
const std::map<std::string, std::pair<double, double>>& city_places() {
  static const std::map<std::string, std::pair<double, double>> places = {
      {"深圳", {22.54, 114.06}},         {"广州", {23.13, 113.26}},
      {"上海", {31.23, 121.47}},         {"杭州", {30.27, 120.16}},
      {"北京", {39.90, 116.41}},         {"成都", {30.57, 104.07}},
      {"南京", {32.06, 118.80}},         {"厦门", {24.48, 118.09}},
      {"台北", {25.03, 121.57}},         {"香港", {22.32, 114.17}},
      {"Los Angeles", {34.05, -118.24}}, {"San Francisco", {37.77, -122.42}},
      {"New York", {40.71, -74.01}},     {"Houston", {29.76, -95.37}},
      {"Seattle", {47.61, -122.33}},     {"Miami", {25.76, -80.19}},
      {"Chicago", {41.88, -87.63}},      {"Toronto", {43.65, -79.38}},
      {"London", {51.51, -0.13}},        {"Ciudad de México", {19.43, -99.13}},
      {"Tokyo", {35.68, 139.69}},        {"Seoul", {37.57, 126.98}},
      {"Berlin", {52.52, 13.40}},        {"Munich", {48.14, 11.58}},
      {"Paris", {48.86, 2.35}},          {"Sydney", {-33.87, 151.21}},
      {"Dubai", {25.20, 55.27}},         {"Singapore", {1.35, 103.82}}};
  return places;
}

// Counts scans by place, one level at a time: countries, the regions of a country, or the cities
// of a region. Each lower level needs the names of the levels above it, or it answers 400.
Result geo(Call& c) {
  const auto level = c.req.query_value("level").value_or("country");
  const auto country = c.req.query_value("country"), region = c.req.query_value("region");
  // Places come from the scanning device: a malformed one is skipped rather
  // than failing the whole report.
  const auto field = [](std::string_view name) {
    // json_extract raises an error on malformed JSON, so json_valid is asked first and CASE yields
    // NULL instead. The name becomes part of the SQL text, so it has to be one of the fixed words
    // below; the request's country and region are bound as parameters.
    return "(CASE WHEN json_valid(s.geo) THEN json_extract(s.geo, '$." + std::string(name) +
           "') END)";
  };
  // key is the level being counted and where narrows it to the chosen parents. Its placeholders go
  // on from ?4, because kScansIn uses ?1 to ?3.
  std::string key, where;
  if (level == "country") {
    key = field("country");
  } else if (level == "region") {
    if (!country) return fail(400, "省/州级需提供 country");
    key = field("region");
    where = " AND " + field("country") + " = ?4";
  } else if (level == "city") {
    if (!country || !region) return fail(400, "城市级需提供 country 与 region");
    key = field("city");
    where = " AND " + field("country") + " = ?4 AND " + field("region") + " = ?5";
  } else {
    return fail(400, "level 只能是 country、region 或 city");
  }
  auto period = read_period(c.req);
  if (!period) return std::unexpected(period.error());
  // Without a period all scans count. The open end is fine here, since no per-day series is built
  // from it.
  const Period range = period->value_or(Period{0, std::numeric_limits<std::int64_t>::max()});
  // Scans without the wanted place, malformed ones included, have a NULL key and are dropped, so
  // the buckets can add up to less than all scans. Largest first, and equal counts by name.
  const std::string sql = "SELECT " + key + " AS k, COUNT(*)" + std::string(kScansIn) + where +
                          " AND " + key + " IS NOT NULL GROUP BY k ORDER BY 2 DESC, k";
  auto guard = c.app.store().read();
  json buckets = json::array();
  const auto add = [&](sql::Stmt& row) {
    // "code" and "name" both carry the place as it was stored; no translation takes place.
    json b = {{"code", row.text(0)}, {"name", row.text(0)}, {"count", row.int64(1)}};
    // A position is added just at city level and just for listed cities, so clients have to cope
    // with buckets that lack lat and lon.
    if (level == "city")
      if (const auto it = city_places().find(row.text(0)); it != city_places().end())
        b["lat"] = it->second.first, b["lon"] = it->second.second;
    buckets.push_back(std::move(b));
  };
  const auto& ent = c.user().enterprise_id;
  // The three calls differ in how many values they bind, which must match the placeholders each
  // level put into the SQL. country and region can be dereferenced here because the level checks
  // above refused the request without them.
  auto r = level == "country" ? each_row(guard->query(sql, ent, range.from, range.to), add)
           : level == "region"
               ? each_row(guard->query(sql, ent, range.from, range.to, *country), add)
               : each_row(guard->query(sql, ent, range.from, range.to, *country, *region), add);
  if (!r) return storage_failure(r.error());
  return Reply::of({{"level", level}, {"buckets", buckets}});
}

// The kind becomes part of the download's file name inside quotes, so it should stay one of the
// fixed words; export_report calls this after comparing it with "trend" or "match-rate".
Reply csv(std::string body, const std::string& kind) {
  return Reply::bytes(std::move(body), "text/csv; charset=utf-8")
      .header("Content-Disposition", "attachment; filename=\"quilora-" + kind + ".csv\"");
}

// The trend export reads the same parameters and calls the same daily as the trend route, so file
// and chart show the same numbers.
Result export_report(Call& c) {
  const auto kind = c.req.query_value("kind").value_or("");
  if (kind == "trend") {
    auto metric = read_metric(c.req);
    if (!metric) return std::unexpected(metric.error());
    auto period = required_period(c.req);
    if (!period) return std::unexpected(period.error());
    auto guard = c.app.store().read();
    auto series = daily(guard.db(), c.user().enterprise_id, *period, *metric);
    if (!series) return storage_failure(series.error());
    std::string out = "day,count\r\n";
    // Dates and whole numbers contain no commas or quotes, so the fields need no escaping. A text
    // column added here would.
    for (const auto& p : *series)
      out += p["day"].get<std::string>() + "," + std::to_string(p["count"].get<std::int64_t>()) +
             "\r\n";
    return csv(std::move(out), kind);
  }
  if (kind == "match-rate") {
    auto period = read_period(c.req);
    if (!period) return std::unexpected(period.error());
    const auto m = match_figures();
    std::string out = "from,to,sent,matched,matchRate\r\n";
    // A single data row. Without a period the first two fields stay empty but keep their commas,
    // so the columns still line up with the header.
    out += (*period ? day_text((*period)->from) : "") + "," +
           (*period ? day_text((*period)->to) : "") + "," + m["sent"].dump() + "," +
           m["matched"].dump() + "," + m["matchRate"].dump() + "\r\n";
    return csv(std::move(out), kind);
  }
  // A missing kind ends up here too, as it was read as an empty text.
  return fail(400, "kind 只能是 trend 或 match-rate");
}

// All of them are GET routes with the same scopes, and the handlers that touch the store take
// read() and not lock(). A report that writes would need a different guard.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/reports/overview", Access::Signed, kRead, false, overview});
  r.add({"GET", "/quilora/reports/trend", Access::Signed, kRead, false, trend});
  r.add({"GET", "/quilora/reports/match-rate", Access::Signed, kRead, false, match_rate});
  r.add({"GET", "/quilora/reports/live", Access::Signed, kRead, false, live});
  r.add({"GET", "/quilora/reports/insights", Access::Signed, kRead, false, insights});
  r.add({"GET", "/quilora/reports/geo", Access::Signed, kRead, false, geo});
  r.add({"GET", "/quilora/reports/export", Access::Signed, kRead, false, export_report});
}

}  // namespace

// Reports read the codes, inspection and marketing areas' tables and keep
// none of their own.
Area reports_area() {
  // No tables and no demo data, hence the empty list and the nullptr. The queries above depend on
  // the column names of other areas' tables, so a change to those has to be carried over here.
  return {"reports", {}, add_routes, nullptr};
}

}  // namespace platform_dev
