// Demo rows of the inspection area. Scans go in oldest first, so the table's
// trigger judges each against the scans before it, as it would live.
#include <algorithm>
#include <array>
#include <random>

#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/inspection.h"

namespace platform_dev::inspection {
namespace {

// Times are in milliseconds and need 64 bits: 30 days is 2,592,000,000, more than a 32-bit int
// holds.
constexpr std::int64_t kHour = 3600LL * 1000;
constexpr std::int64_t kDay = 24 * kHour;

struct Place {
  const char* country;
  const char* region;
  const char* city;
};

constexpr std::array<Place, 6> kUsPlaces = {{
    {"US", "California", "Los Angeles"},
    {"US", "New York", "New York"},
    {"US", "Texas", "Houston"},
    {"US", "Washington", "Seattle"},
    {"US", "Florida", "Miami"},
    {"US", "Illinois", "Chicago"},
}};
constexpr std::array<Place, 3> kNearUs = {{
    {"CA", "Ontario", "Toronto"},
    {"GB", "England", "London"},
    {"MX", "Ciudad de México", "Ciudad de México"},
}};
// seed_demo picks entries 0 (深圳) and 3 (杭州) by index for its fixed scenes, so reordering the rows
// moves those scans elsewhere.
constexpr std::array<Place, 18> kWorld = {{
    {"CN", "广东", "深圳"},
    {"CN", "广东", "广州"},
    {"CN", "上海", "上海"},
    {"CN", "浙江", "杭州"},
    {"CN", "北京", "北京"},
    {"CN", "四川", "成都"},
    {"CN", "江苏", "南京"},
    {"CN", "福建", "厦门"},
    {"TW", "台北", "台北"},
    {"HK", "香港", "香港"},
    {"JP", "Tokyo", "Tokyo"},
    {"KR", "Seoul", "Seoul"},
    {"SG", "Singapore", "Singapore"},
    {"DE", "Bavaria", "Munich"},
    {"FR", "Île-de-France", "Paris"},
    {"AU", "New South Wales", "Sydney"},
    {"AE", "Dubai", "Dubai"},
    {"US", "California", "San Francisco"},
}};
constexpr std::array<const char*, 6> kChannels = {"wechat",  "tiktok", "dtc_store",
                                                  "offline", "web",    "qr"};
// Both device ids are written out again in kEvents; change them together, or the demo events no
// longer point at the listed devices.
constexpr std::string_view kBlackDevice = "dev-7f3a9c";
constexpr std::string_view kWhiteDevice = "dev-22b1e0";

// A scan held in memory until the whole set can be sorted by ts. An empty device means that the
// stored JSON carries no id.
struct Scan {
  std::int64_t code_id;
  std::int64_t ts;
  std::string channel;
  Place place;
  std::string device;
};

struct ActiveCode {
  std::int64_t id;
  std::int64_t activated;
  std::string batch;
};

// The fixed order by id matters: the seeded generator deals its rolls in this order, and the
// scenes in seed_demo take the first codes of a batch.
std::expected<std::vector<ActiveCode>, sql::Error> active_codes(sql::Db& db) {
  auto s = db.query(
      "SELECT c.id, c.activated_at, b.label FROM codes c JOIN code_batches b ON b.rowid = "
      "c.batch_no WHERE c.enterprise_id = ?1 AND c.status = 'active' ORDER BY c.id",
      demo::kEnterpriseId);
  if (!s) return std::unexpected(s.error());
  std::vector<ActiveCode> out;
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    // A false step marks the end of the rows, so this is the normal way out of the loop.
    if (!*more) return out;
    out.push_back({s->int64(0), s->int64(1), s->text(2)});
  }
}

// Drops the int and keeps only the error, so that writes can share the void result type of their
// callers.
std::expected<void, sql::Error> ok(std::expected<int, sql::Error> r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<void, sql::Error> list_subject(sql::Db& db, std::string_view device,
                                             std::string_view list, std::string_view reason,
                                             std::int64_t at) {
  return ok(db.run(
      "INSERT INTO risk_lists (enterprise_id, subject_type, subject_id, list, reason, created_by, "
      "created_at) VALUES (?1, 'device', ?2, ?3, ?4, ?5, ?6)",
      demo::kEnterpriseId, device, list, reason, demo::user_id("operator"), at));
}

// A null disposition means the event is still open. The reason may be null even for a handled
// event, as in the "ip" row.
struct DemoEvent {
  const char* subject_type;
  const char* subject_id;  // nullptr: none
  int score;
  const char* tier;
  const char* action;
  const char* reasons;
  const char* signals;
  int days_ago;
  const char* disposition;  // nullptr: open
  const char* reason;
};

constexpr std::array<DemoEvent, 5> kEvents = {{
    {"device", "dev-7f3a9c", 92, "high", "block",
     R"(["同一设备 1 小时内扫 38 个不同码","设备指纹与已知黑产设备一致"])",
     R"({"codesPerHour":38,"fingerprintMatch":true})", 21, "blacklist", "演示:羊毛党设备"},
    {"device", "dev-22b1e0", 63, "medium", "challenge", R"(["同一设备 1 小时内扫 8 次"])",
     R"({"scansPerHour":8})", 15, "whitelist", "内部质检手机"},
    {"ip", "203.0.113.7", 74, "medium", "challenge", R"(["同一 IP 30 分钟内注册 5 个账号"])",
     R"({"accountsIn30m":5})", 9, "confirm", nullptr},
    {"account", "mbr-10293", 58, "medium", "challenge", R"(["7 天内领券 14 次"])",
     R"({"couponsIn7d":14})", 6, nullptr, nullptr},
    {"campaign", nullptr, 41, "low", "allow", R"(["活动领券量 1 小时内突增 6 倍"])",
     R"({"surge":6})", 1, nullptr, nullptr},
}};

std::expected<void, sql::Error> seed_events(sql::Db& db, std::int64_t now) {
  for (const auto& e : kEvents) {
    // The ages are relative to the moment of seeding, so the demo looks equally recent whenever it
    // is run. A handled event is closed two hours after it occurred; for open ones the CASE in the
    // statement leaves disposed_at null.
    const auto ts = now - e.days_ago * kDay;
    auto r = db.run(
        "INSERT INTO risk_events (id, enterprise_id, subject_type, subject_id, score, tier, "
        "action, reasons, signals, ts, disposition, disposed_by, disposed_at, disposed_reason) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "CASE WHEN ?11 IS NULL THEN NULL ELSE ?13 END, ?14)",
        crypto::random_id("re_", 8), demo::kEnterpriseId, e.subject_type,
        e.subject_id ? std::optional<std::string>(e.subject_id) : std::nullopt, e.score, e.tier,
        e.action, e.reasons, e.signals, ts,
        e.disposition ? std::optional<std::string>(e.disposition) : std::nullopt,
        e.disposition ? std::optional<std::string>("operator") : std::nullopt, ts + 2 * kHour,
        e.reason ? std::optional<std::string>(e.reason) : std::nullopt);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

// The order of steps matters. Channel limits and device lists are written before any scan, because
// the trigger runs on each insert and can only see rows that are already there. Scans are first
// collected from all scenes, then sorted and inserted, and the anomalies and risk events follow.
// The first error ends the seeding.
std::expected<void, sql::Error> seed_demo(sql::Db& db) {
  const auto now = now_ms();
  // A fixed seed makes the rolls repeat from run to run, but times still shift with now. Adding or
  // removing a call to rng changes every roll after it.
  std::mt19937 rng(20261221);
  // Returns a time from `from` up to but excluding `to`. An empty range gives `from`, which also
  // avoids a modulo by zero. The generator yields at most 4,294,967,295, so a result lies within
  // about 49.7 days of `from`.
  const auto pick = [&](std::int64_t from, std::int64_t to) {
    return to <= from ? from : from + static_cast<std::int64_t>(rng() % (to - from));
  };

  // The spring launch is sold on Amazon in the US only.
  if (auto r = ok(db.run("UPDATE codes SET authorized_channel = 'amazon-us', authorized_region = "
                         "'US' WHERE enterprise_id = ?1 AND batch_id = (SELECT id FROM "
                         "code_batches WHERE enterprise_id = ?1 AND label = '2026 春季首发')",
                         demo::kEnterpriseId));
      !r)
    return r;
  if (auto r = list_subject(db, kBlackDevice, "black", "演示:羊毛党设备", now - 20 * kDay); !r)
    return r;
  if (auto r = list_subject(db, kWhiteDevice, "white", "内部质检手机", now - 15 * kDay); !r)
    return r;

  auto codes = active_codes(db);
  if (!codes) return std::unexpected(codes.error());
  std::vector<Scan> scans;
  std::vector<std::int64_t> clone_candidates, trace_pilot;
  for (const auto& c : *codes) {
    // No random scan comes earlier than one hour after activation. For a code activated within the
    // last hour this lies in the future, which the clamp at the insert corrects.
    const auto from = c.activated + kHour;
    if (c.batch == "2026 春季首发") {
      // One or two scans for each code of this batch.
      for (int k = 1 + static_cast<int>(rng() % 2); k > 0; --k) {
        const auto roll = rng() % 100;
        // Rolls 0 to 69 give amazon, 70 to 84 tiktok and 85 to 99 offline, so about 70, 15 and 15
        // percent.
        const char* channel = roll < 70 ? "amazon" : roll < 85 ? "tiktok" : "offline";
        // About three scans in four land in the US; the rest fall in Canada, Britain or Mexico,
        // outside the region authorized above.
        const auto where = rng() % 100;
        const Place place =
            where < 75 ? kUsPlaces[rng() % kUsPlaces.size()] : kNearUs[rng() % kNearUs.size()];
        scans.push_back({c.id, pick(from, now), channel, place, ""});
      }
      // Keeps this batch out of the worldwide scans below.
      continue;
    }
    // The labels must match the stored batch labels exactly; otherwise these lists stay empty and
    // the scenes built on them are skipped without an error.
    if (c.batch == "导购门店码") clone_candidates.push_back(c.id);
    if (c.batch == "溯源试点") trace_pilot.push_back(c.id);
    // One to three scans each. The braces evaluate their items from left to right, so time,
    // channel and place take their rolls in a fixed order.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
      scans.push_back({c.id, pick(from, now), kChannels[rng() % kChannels.size()],
                       kWorld[rng() % kWorld.size()], ""});
  }
  // A copied label: one code scanned in four countries within five hours.
  if (!clone_candidates.empty()) {
    // Each stop is in a different country from the one before it, so every step is a jump across
    // borders.
    constexpr std::array<Place, 6> hops = {{{"CN", "广东", "深圳"},
                                            {"US", "California", "Los Angeles"},
                                            {"DE", "Bavaria", "Munich"},
                                            {"CN", "上海", "上海"},
                                            {"US", "New York", "New York"},
                                            {"JP", "Tokyo", "Tokyo"}}};
    // The six scans are 50 minutes apart, at 0, 50, 100, 150, 200 and 250 minutes, so the last
    // comes 4 hours 10 minutes after the first.
    const auto start = now - 3 * kDay;
    for (std::size_t i = 0; i < hops.size(); ++i)
      scans.push_back({clone_candidates.front(), start + static_cast<std::int64_t>(i) * 50 * 60000,
                       "web", hops[i], ""});
  }
  // The blacklisted device scans up to three codes, one each at 48, 47 and 46 hours before now.
  // The fourth code, index 3, is left for the QA phone, whose eight scans at ten-minute steps span
  // 70 minutes.
  for (std::size_t i = 0; i < trace_pilot.size() && i < 3; ++i)
    scans.push_back({trace_pilot[i], now - 2 * kDay + static_cast<std::int64_t>(i) * kHour,
                     "wechat", kWorld[0], std::string(kBlackDevice)});
  // The QA phone scans one code over and over: whitelisted, so not flagged.
  if (trace_pilot.size() > 3)
    for (int i = 0; i < 8; ++i)
      scans.push_back({trace_pilot[3], now - kDay + i * 10 * 60000, "qr", kWorld[3],
                       std::string(kWhiteDevice)});

  // The scans were gathered code by code and scene by scene, so their times are mixed. Without
  // this sort the trigger would judge some scans before earlier ones were stored.
  std::ranges::sort(scans, {}, &Scan::ts);
  auto insert = db.prepare(
      "INSERT INTO code_scans (id, code_id, ts, channel, geo, device) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6)");
  if (!insert) return std::unexpected(insert.error());
  for (const auto& s : scans) {
    const json geo = {
        {"country", s.place.country}, {"region", s.place.region}, {"city", s.place.city}};
    json device = {{"os", "iOS"}, {"browser", "Safari"}};
    // Without a device the id key is left out altogether rather than stored as an empty string.
    if (!s.device.empty()) device["id"] = s.device;
    // The one prepared statement serves all rows, so it is reset before new values are bound.
    // Clamping ts to now keeps scans out of the future and leaves the sorted order intact.
    insert->reset()
        .bind(1, crypto::random_id("scan_", 8))
        .bind(2, s.code_id)
        .bind(3, std::min(s.ts, now))
        .bind(4, s.channel)
        .bind(5, geo.dump())
        .bind(6, device.dump());
    if (auto r = insert->run(); !r) return std::unexpected(r.error());
  }

  // Listings seen on Amazon under another seller, reported by the brand's
  // marketplace watch.
  for (int days : {30, 12, 4}) {
    // The seller name contains quotes and a comma; dump escapes the quotes, so the text stays
    // valid JSON.
    const json detail = {
        {"listing", "B0C9QX7T2R"}, {"seller", "QuickDeal, \"US\""}, {"price", "12.90 USD"}};
    // The offset days % 7 turns 30, 12 and 4 into 2, 5 and 4, so the three reports fall on
    // different codes of the batch, counted by seq. If the batch has too few codes the SELECT
    // yields no row, and nothing is inserted without an error.
    auto r = db.run(
        "INSERT INTO channel_anomalies (id, enterprise_id, code_id, kind, detail, ts) "
        "SELECT ?1, c.enterprise_id, c.id, 'amazon_hijack_suspect', ?2, ?3 FROM codes c "
        "JOIN code_batches b ON b.rowid = c.batch_no WHERE c.enterprise_id = ?4 "
        "AND b.label = '2026 春季首发' ORDER BY c.seq LIMIT 1 OFFSET ?5",
        crypto::random_id("an_", 8), detail.dump(), now - days * kDay, demo::kEnterpriseId,
        days % 7);
    if (!r) return std::unexpected(r.error());
  }
  return seed_events(db, now);
}

}  // namespace platform_dev::inspection
