// Demo marketing rows: the playbook library, campaigns in every status with
// participations drawn from the demo codes' scans, repurchase codes with
// redemptions over the last week, a loyalty programme with gift cards, and
// promoters with commissions in every settlement status.
#include <array>
#include <random>

#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/http.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

using json = nlohmann::json;
// Times here are in milliseconds. The LL suffix keeps products 64-bit: the 58-day offset of the
// oldest campaign is 5,011,200,000 ms, which a 32-bit int can't hold.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kHour = 3600LL * 1000;

std::string ent() {
  return std::string(demo::kEnterpriseId);
}

// Drops whatever value db.run yields and keeps only its error, so each seeder can return the
// result as its own. Every insert below goes through it and the seeder stops at the first failure;
// rows written before that stay unless the caller rolls them back.
template <class... Args>
std::expected<void, sql::Error> run(sql::Db& db, std::string_view sql, const Args&... args) {
  auto r = db.run(sql, args...);
  if (!r) return std::unexpected(r.error());
  return {};
}

// params and recipe hold JSON text. params is an array of form fields; recipe is a campaign
// template whose "bind" object pairs a field key with a JSON pointer into the template. Each bind
// key must match a key in params. A pointer may name a path the template does not hold yet, such
// as /rules/timeWindow/end.
struct DemoPlaybook {
  const char* id;
  const char* name;
  const char* category;
  const char* description;
  const char* params;
  const char* recipe;
};

// The order here is what gets stored: seed_playbooks numbers the entries from 1, so moving one
// changes its position column.
const std::array<DemoPlaybook, 5> kPlaybooks = {{
    {"pb_scan_coupon", "扫码满减券", "拉新获客",
     "消费者扫码即领满减券,适合新品首发拉新。填优惠金额和门槛即可上线。",
     R"json([{"key":"name","label":"活动名称","type":"string","required":true},
         {"key":"value","label":"优惠金额","type":"number","required":true},
         {"key":"threshold","label":"使用门槛(满多少可用)","type":"number"},
         {"key":"currency","label":"币种","type":"enum","options":["CNY","USD","EUR"]},
         {"key":"inventory","label":"发券总量","type":"number"}])json",
     R"json({"type":"coupon",
         "reward":{"kind":"coupon","discountType":"amount_off","value":10,"threshold":0,"currency":"CNY"},
         "bind":{"name":"/name","value":"/reward/value","threshold":"/reward/threshold",
                 "currency":"/reward/currency","inventory":"/inventoryTotal"}})json"},
    {"pb_lucky_draw", "扫码抽大奖", "促活复购",
     "扫码即抽奖,奖池按权重分配中奖名额。含大奖,上线前需审批。",
     R"json([{"key":"name","label":"活动名称","type":"string","required":true},
         {"key":"winRate","label":"中奖率(0~1)","type":"number","required":true},
         {"key":"grandPrize","label":"大奖名称","type":"string","required":true},
         {"key":"end","label":"结束日期","type":"date"},
         {"key":"countries","label":"投放国家码","type":"string[]"}])json",
     R"json({"type":"lottery","needsApproval":true,
         "reward":{"kind":"lottery","winRate":0.1,
                   "prizes":[{"name":"一等奖","weight":1},{"name":"参与奖券","weight":9}]},
         "bind":{"name":"/name","winRate":"/reward/winRate","grandPrize":"/reward/prizes/0/name",
                 "end":"/rules/timeWindow/end","countries":"/rules/region/allow"}})json"},
    {"pb_repurchase_cashback", "复购返现", "促活复购",
     "第二次购买扫码返现,按比例返还到账户,提升复购率。",
     R"json([{"key":"name","label":"活动名称","type":"string","required":true},
         {"key":"percent","label":"返现比例(%)","type":"number","required":true},
         {"key":"perPerson","label":"每人累计上限","type":"number"}])json",
     R"json({"type":"cashback",
         "reward":{"kind":"cashback","mode":"percent","value":5,"currency":"CNY"},
         "bind":{"name":"/name","percent":"/reward/value","perPerson":"/rules/frequency/perPerson"}})json"},
    {"pb_unbox_gift", "开箱有礼", "拉新获客", "开箱扫码领实物赠品,可限定投放地区。",
     R"json([{"key":"name","label":"活动名称","type":"string","required":true},
         {"key":"giftName","label":"赠品名称","type":"string","required":true},
         {"key":"sku","label":"赠品 SKU","type":"string"},
         {"key":"countries","label":"投放国家码","type":"string[]"}])json",
     R"json({"type":"gift","reward":{"kind":"gift","name":"","sku":""},
         "bind":{"name":"/name","giftName":"/reward/name","sku":"/reward/sku",
                 "countries":"/rules/region/allow"}})json"},
    {"pb_holiday_discount", "节日限时折扣", "", "节日期间扫码领折扣券,按日期自动生效与失效。",
     R"json([{"key":"name","label":"活动名称","type":"string","required":true},
         {"key":"discount","label":"折扣(%)","type":"number","required":true},
         {"key":"start","label":"开始日期","type":"date","required":true},
         {"key":"end","label":"结束日期","type":"date","required":true}])json",
     R"json({"type":"coupon",
         "reward":{"kind":"coupon","discountType":"percent","value":15,"threshold":0,"currency":"CNY"},
         "bind":{"name":"/name","discount":"/reward/value","start":"/rules/timeWindow/start",
                 "end":"/rules/timeWindow/end"}})json"},
}};

// reward and rules are JSON text that seed_campaigns parses before storing. status also decides
// which timestamps the row gets, so it has to fit days_ago: an ended campaign is activated one day
// after creation and ended five days ago, and so must be more than six days old.
struct DemoCampaign {
  const char* name;
  const char* type;
  const char* reward;
  const char* rules;  // may be null
  const char* status;
  bool needs_approval;
  int inventory;  // 0: none
  const char* creator;
  int days_ago;
  // An upper bound, not a promise: the campaign gets fewer when the scans run out.
  int participations;  // drawn from the scans
};

// Order matters, because scans are dealt out down the list: the first campaign takes up to 14, the
// cashback the next 8 and the ended one the next 10. With fewer than 32 scans the later campaigns
// come up short. Inserting a row with participations also shifts the random draws of those after
// it.
const std::array<DemoCampaign, 7> kCampaigns = {{
    {"双11 满减券", "coupon",
     R"json({"kind":"coupon","discountType":"amount_off","value":10,"threshold":99,"currency":"CNY"})json",
     R"json({"region":{"allow":["CN"]},"frequency":{"perPerson":2}})json", "active", false, 500,
     "operator", 40, 14},
    {"春季扫码抽大奖", "lottery",
     R"json({"kind":"lottery","winRate":0.2,"prizes":[{"name":"一等奖 · 扫地机器人","weight":1},{"name":"二等奖 · 保温杯","weight":3},{"name":"参与奖券","weight":16}]})json",
     R"json({"timeWindow":{"dailyHours":[9,22]}})json", "pending_approval", true, 200, "operator",
     6, 0},
    {"周年庆 iPhone 大奖", "lottery",
     R"json({"kind":"lottery","winRate":0.05,"prizes":[{"name":"iPhone 16","weight":1},{"name":"品牌周边","weight":19}]})json",
     nullptr, "pending_approval", true, 50, "admin", 3, 0},
    {"会员复购返现", "cashback",
     R"json({"kind":"cashback","mode":"percent","value":5,"currency":"CNY"})json",
     R"json({"frequency":{"perDay":1}})json", "paused", false, 0, "operator", 30, 8},
    {"开箱赠帆布袋", "gift", R"json({"kind":"gift","name":"品牌帆布袋","sku":"GIFT-BAG-01"})json",
     R"json({"timeWindow":{"start":"2026-01-01","end":"2026-03-31"},"region":{"allow":["CN","SG"]}})json",
     "draft", false, 300, "operator", 2, 0},
    {"新品试饮抽奖", "lottery",
     R"json({"kind":"lottery","winRate":0.1,"prizes":[{"name":"一等奖","weight":1}]})json", nullptr,
     "draft", false, 0, "operator", 1, 0},
    {"2025 年货节礼盒", "coupon",
     R"json({"kind":"coupon","discountType":"percent","value":15,"threshold":100,"currency":"CNY"})json",
     nullptr, "ended", false, 100, "operator", 58, 10},
}};

// The parts of a code scan that a participation is built from. country is empty when the scan's
// geo data gives none.
struct Scan {
  std::string token;
  std::int64_t ts = 0;
  std::string country;
};

// The demo rows' JSON texts are constants of this file; a broken one is
// reported like a storage failure instead of throwing.
std::expected<json, sql::Error> parse(const char* text) {
  // With exceptions turned off, nlohmann::json returns a discarded value on bad input, which
  // is_discarded has to catch before the value is used.
  auto v = json::parse(text, nullptr, false);
  if (v.is_discarded()) return std::unexpected(std::string("demo JSON does not parse: ") + text);
  return v;
}

// Returns the enterprise's scans oldest first, with the scan id breaking ties between equal
// timestamps so that the order is stable. Everything is read into a vector, since seed_campaigns
// walks it by index across several campaigns.
std::expected<std::vector<Scan>, sql::Error> demo_scans(sql::Db& db) {
  auto s = db.query(
      "SELECT c.token, s.ts, s.geo FROM code_scans s JOIN codes c ON c.id = s.code_id "
      "WHERE c.enterprise_id = ?1 ORDER BY s.ts, s.id",
      ent());
  if (!s) return std::unexpected(s.error());
  std::vector<Scan> out;
  for (;;) {
    // step has three outcomes: an error, true for a row that can be read, and false once the rows
    // are used up.
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // A missing geo is read as an empty object. Text that does not parse gives a discarded value,
    // which is not an object, so the scan is kept with an empty country rather than dropped.
    const auto geo = json::parse(s->optional_text(2).value_or("{}"), nullptr, false);
    out.push_back({s->text(0), s->int64(1), geo.is_object() ? geo.value("country", "") : ""});
  }
  return out;
}

}  // namespace

// Parses both JSON texts of a playbook before inserting it, so a malformed constant never reaches
// the table. Storing dump() instead of the literal also strips the line breaks and indentation of
// the raw strings.
std::expected<void, sql::Error> seed_playbooks(sql::Db& db) {
  int position = 0;
  for (const auto& p : kPlaybooks) {
    const auto params = parse(p.params);
    if (!params) return std::unexpected(params.error());
    const auto recipe = parse(p.recipe);
    if (!recipe) return std::unexpected(recipe.error());
    // position is raised inside the argument list, which is fine because no other argument reads
    // it; the first playbook gets 1.
    if (auto r = run(db,
                     "INSERT INTO campaign_playbooks (id, name, description, category, params, "
                     "recipe, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     p.id, p.name, p.description, p.category, params->dump(), recipe->dump(),
                     ++position);
        !r)
      return r;
  }
  return {};
}

// Needs the demo codes and their scans in the database first: without them the campaigns are still
// inserted, but with no participations and an inventory_used of 0.
std::expected<void, sql::Error> seed_campaigns(sql::Db& db) {
  auto scans = demo_scans(db);
  if (!scans) return std::unexpected(scans.error());
  const auto now = now_ms();
  // The fixed seed makes the draws repeat from run to run. The output of mt19937 is set by the
  // standard, and taking remainders instead of using a distribution class keeps the results equal
  // across standard libraries. Timestamps still follow the current time.
  std::mt19937 rng(20261221);
  // Lives outside the campaign loop so that no scan is used for two campaigns.
  std::size_t next_scan = 0;
  for (const auto& c : kCampaigns) {
    const auto id = crypto::random_id("cmp_", 8);
    const auto created = now - c.days_ago * kDay;
    // Copied into a std::string so that the comparisons below look at the text; == on two const
    // char* would compare addresses.
    const std::string status = c.status;
    // True for the statuses a campaign can only reach after going live, which therefore need an
    // activation time.
    const bool live_before = status == "active" || status == "paused" || status == "ended";
    const auto reward = parse(c.reward);
    if (!reward) return std::unexpected(reward.error());
    std::optional<std::string> rules;
    if (c.rules) {
      auto parsed = parse(c.rules);
      if (!parsed) return std::unexpected(parsed.error());
      rules = parsed->dump();
    }
    // Zero in the table becomes an empty optional, keeping "no limit set" apart from a stock of
    // zero.
    std::optional<std::int64_t> inventory;
    if (c.inventory > 0) inventory = c.inventory;
    const auto creator = demo::user_id(c.creator);
    // These stay empty unless the status calls for them. The active campaign, created 40 days ago,
    // gets an activation 39 days ago; a pending one is submitted an hour after creation; a draft
    // gets none of the three.
    std::optional<std::int64_t> activated, submitted, ended;
    if (live_before) activated = created + kDay;
    if (status == "pending_approval") submitted = created + kHour;
    if (status == "ended") ended = now - 5 * kDay;
    // ?11 is bound once and fills both created_at and updated_at, so the parameters after it are
    // numbered one behind their columns.
    if (auto r = run(db,
                     "INSERT INTO campaigns (id, enterprise_id, name, type, reward, rules, status, "
                     "needs_approval, inventory_total, created_by, created_at, updated_at, "
                     "submitted_at, activated_at, ended_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                     "?8, ?9, ?10, ?11, ?11, ?12, ?13, ?14)",
                     id, ent(), c.name, c.type, reward->dump(), rules, c.status, c.needs_approval,
                     inventory, creator, created, submitted, activated, ended);
        !r)
      return r;
    int won = 0;
    // Stops at the campaign's quota or at the end of the scans, whichever comes first.
    for (int i = 0; i < c.participations && next_scan < scans->size(); ++i) {
      const auto& scan = (*scans)[next_scan++];
      // About a third of the consumers never signed in.
      std::optional<std::string> profile;
      // The first draw decides whether there is a profile, and only then does a second pick one of
      // prof_1000 to prof_1039. seed_loyalty draws from the same range, so the two data sets share
      // consumers.
      if (rng() % 3 != 0) profile = "prof_" + std::to_string(1000 + rng() % 40);
      const bool lottery = std::string_view(c.type) == "lottery";
      // Only a lottery can lose, with odds of three in four. For other types the && stops early,
      // so no random number is used up and the outcome is "won".
      const std::string outcome = lottery && rng() % 4 != 0 ? "lost" : "won";
      if (outcome == "won") ++won;
      // A scan may be older than the campaign, so the participation is placed an hour after the
      // later of scan and activation. A scan from 50 days ago in a campaign activated 39 days ago
      // lands one hour after activation. The insert caps the time at now, since a very recent scan
      // plus an hour would lie in the future.
      const auto ts = std::max(scan.ts, activated.value_or(created)) + kHour;
      // person falls back to the code's token when there is no profile, so an anonymous
      // participant still has an identity. An unknown country is passed as an empty optional
      // rather than an empty string.
      if (auto r = run(db,
                       "INSERT INTO campaign_redemptions (id, campaign_id, enterprise_id, "
                       "profile_id, code, person, country, status, ts) VALUES (?1, ?2, ?3, ?4, "
                       "?5, ?6, ?7, ?8, ?9)",
                       crypto::random_id("red_", 8), id, ent(), profile, scan.token,
                       profile.value_or("code:" + scan.token),
                       scan.country.empty() ? std::optional<std::string>{} : scan.country, outcome,
                       std::min(ts, now));
          !r)
        return r;
    }
    // The number of wins is known only after the loop, so the campaign row is corrected here. This
    // keeps inventory_used equal to the count of its "won" rows: 14 for the first campaign if
    // there are enough scans.
    if (auto r = run(db, "UPDATE campaigns SET inventory_used = ?2 WHERE id = ?1", id, won); !r)
      return r;
  }
  return {};
}

// The store link is dated 50 days back so that it predates every code below, the oldest being
// issued a little over 45 days ago.
std::expected<void, sql::Error> seed_round_trip(sql::Db& db) {
  const auto now = now_ms();
  if (auto r = run(db,
                   "INSERT INTO marketing_store_links (enterprise_id, shop_domain, connected_at) "
                   "VALUES (?1, 'demo-shop.myshopify.example', ?2)",
                   ent(), now - 50 * kDay);
      !r)
    return r;
  // One repurchase code. Ages count back from now, so a redeemed row needs redeemed_days_ago below
  // issued_days_ago. order_amount is in whole currency units and is read only for redeemed rows.
  struct Row {
    const char* value;
    const char* profile;  // may be null
    const char* status;   // "expired" is an issued code past its expiry
    int issued_days_ago;
    int redeemed_days_ago;  // for redeemed codes
    double order_amount;
  };
  static constexpr std::array<Row, 14> kRows = {{
      {"15%", "prof_1001", "redeemed", 9, 0, 268.0},
      {"-20", "prof_1002", "redeemed", 8, 1, 159.9},
      {"10%", nullptr, "redeemed", 10, 1, 88.0},
      {"-5", "prof_1004", "redeemed", 12, 3, 45.5},
      {"15%", "prof_1005", "redeemed", 14, 5, 312.0},
      {"-10", nullptr, "redeemed", 20, 12, 120.0},
      {"10%", "prof_1007", "issued", 2, 0, 0},
      {"-5", "prof_1008", "issued", 1, 0, 0},
      {"15%", nullptr, "issued", 4, 0, 0},
      {"-20", "prof_1010", "issued", 6, 0, 0},
      {"10%", "prof_1011", "issued", 0, 0, 0},
      {"-10", "prof_1012", "expired", 45, 0, 0},
      {"15%", nullptr, "expired", 40, 0, 0},
      {"-5", "prof_1014", "void", 15, 0, 0},
  }};
  int n = 0;
  for (const auto& row : kRows) {
    ++n;
    // The extra n hours keep rows from sharing a timestamp and put even a code issued "0 days ago"
    // in the past: row 11 was issued 11 hours ago.
    const auto issued = now - row.issued_days_ago * kDay - n * kHour;
    const std::string kind = row.status;
    // "expired" is never stored. Such a row is written as "issued", and only its expires_at shows
    // that it has run out.
    const auto status = kind == "expired" ? "issued" : row.status;
    // The 30-day life puts expiry in the past only for rows at least 30 days old: the code issued
    // 40 days ago ran out about 10 days ago. The others get 60 days, and the oldest of them, at 20
    // days, still has about 39 left.
    const auto expires = issued + (kind == "expired" ? 30 : 60) * kDay;
    std::optional<std::int64_t> redeemed, voided, cents;
    std::optional<std::string> order;
    if (kind == "redeemed") {
      // 600'000 ms is ten minutes, so the first row counts as redeemed ten minutes ago.
      redeemed = now - row.redeemed_days_ago * kDay - n * 600'000;
      // Adding 0.5 rounds to the nearest cent. The cast alone truncates and could lose a cent when
      // a product such as 159.9 * 100 falls just below the whole number. This works for amounts
      // that are not negative.
      cents = static_cast<std::int64_t>(row.order_amount * 100 + 0.5);
      order = "SO-2026" + std::to_string(4100 + n);
    }
    if (kind == "void") voided = issued + 2 * kDay;
    std::optional<std::string> profile;
    if (row.profile) profile = row.profile;
    std::string code = "RT-DEMO";
    // n starts at 1, so the letters run from B to O for the 14 rows and the first code is
    // RT-DEMOB17. The letter alone keeps the codes distinct; more than 25 rows would run past Z.
    code += static_cast<char>('A' + n);
    code += std::to_string(10 + n * 7);
    if (auto r = run(db,
                     "INSERT INTO round_trip_codes (id, enterprise_id, code, value, profile_id, "
                     "status, pushed_to_store, order_ref, redeemed_cents, issued_by, issued_at, "
                     "expires_at, redeemed_at, voided_by, voided_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                     "?6, 1, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                     crypto::random_id("rt_", 8), ent(), code, row.value, profile, status, order,
                     cents, demo::user_id("operator"), issued, expires, redeemed,
                     voided ? std::optional<std::string>(demo::user_id("operator")) : std::nullopt,
                     voided);
        !r)
      return r;
  }
  return {};
}

// Writes earn actions, rewards, a points history, redemptions and gift cards. Rewards must come
// before redemptions, which refer to their generated ids.
std::expected<void, sql::Error> seed_loyalty(sql::Db& db) {
  const auto now = now_ms();
  struct Action {
    const char* key;
    int points;
    bool enabled;
  };
  // The points loop below picks from the first three entries by index, so reordering or shortening
  // this list changes which actions show up in the history.
  static constexpr std::array<Action, 4> kActions = {
      {{"scan", 10, true}, {"receipt", 50, true}, {"review", 20, false}, {"register", 100, true}}};
  // Shared by the actions (1 to 4), the rewards (5 to 9) and the gift cards (10 to 15) and never
  // reset. Each "(N - ++n) * kDay" relies on that: adding an action also makes the rewards and
  // cards a day younger, and a card with n above 20 would be dated in the future.
  int n = 0;
  for (const auto& a : kActions)
    if (auto r = run(db,
                     "INSERT INTO loyalty_earn_actions (id, enterprise_id, action, points, "
                     "enabled, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
                     crypto::random_id("ea_", 6), ent(), a.key, a.points, a.enabled,
                     now - (40 - ++n) * kDay);
        !r)
      return r;

  struct Reward {
    const char* name;
    const char* type;
    int cost;
    bool enabled;
  };
  static constexpr std::array<Reward, 5> kRewards = {{{"满 100 减 20 券", "coupon", 500, true},
                                                      {"10 元账户余额", "store_credit", 1000, true},
                                                      {"50 元礼品卡", "gift_card", 4500, true},
                                                      {"品牌帆布袋", "physical", 3000, false},
                                                      {"限量保温杯", "physical", 6000, true}}};
  // Keeps each generated id with its table entry for the redemptions. The pointers stay valid
  // because kRewards is static.
  std::vector<std::pair<std::string, const Reward*>> rewards;
  for (const auto& w : kRewards) {
    const auto id = crypto::random_id("rw_", 6);
    rewards.emplace_back(id, &w);
    if (auto r = run(db,
                     "INSERT INTO loyalty_rewards (id, enterprise_id, name, type, cost_points, "
                     "enabled, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     id, ent(), w.name, w.type, w.cost, w.enabled, now - (30 - ++n) * kDay);
        !r)
      return r;
  }

  std::mt19937 rng(20261222);
  for (int i = 0; i < 60; ++i) {
    const auto& a = kActions[rng() % 3];
    const auto profile = "prof_" + std::to_string(1000 + rng() % 40);
    // Earned points go in as positive deltas of 60 times the action's value, so a scan adds 600.
    // The 40-day window is 3,456,000,000 ms, which still fits the generator's 32-bit range; a
    // window beyond about 49 days would never be fully covered.
    if (auto r = run(db,
                     "INSERT INTO loyalty_points (enterprise_id, profile_id, delta, reason, ts) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     ent(), profile, a.points * 60, std::string("earn:") + a.key,
                     now - static_cast<std::int64_t>(rng() % (40 * kDay)));
        !r)
      return r;
  }
  static constexpr std::array<const char*, 10> kRedemptionStatuses = {
      "fulfilled", "fulfilled", "fulfilled", "fulfilled", "fulfilled",
      "fulfilled", "pending",   "pending",   "shipped",   "cancelled"};
  for (const auto* status : kRedemptionStatuses) {
    // Reward, profile and time are drawn in separate statements, which fixes the order of the
    // draws and so keeps the data repeatable.
    const auto& [reward_id, reward] = rewards[rng() % rewards.size()];
    const auto profile = "prof_" + std::to_string(1000 + rng() % 40);
    const auto ts = now - static_cast<std::int64_t>(rng() % (20 * kDay));
    if (auto r = run(db,
                     "INSERT INTO loyalty_redemptions (id, enterprise_id, reward_id, reward_name, "
                     "profile_id, cost_points, status, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     crypto::random_id("lrd_", 6), ent(), reward_id, reward->name, profile,
                     reward->cost, status, ts);
        !r)
      return r;
    // A cancelled redemption keeps its row but costs no points, so the ten redemptions give nine
    // debits.
    if (std::string_view(status) == "cancelled") continue;
    // The debit reuses the redemption's profile and timestamp, so the two rows can be matched;
    // spending is a negative delta in the same table as the earnings.
    if (auto r = run(db,
                     "INSERT INTO loyalty_points (enterprise_id, profile_id, delta, reason, ts) "
                     "VALUES (?1, ?2, ?3, 'redeem', ?4)",
                     ent(), profile, -reward->cost, ts);
        !r)
      return r;
  }

  struct Card {
    const char* code;
    int balance;
    const char* currency;  // may be null
    const char* owner;     // may be null
    const char* status;
    bool delivered;
  };
  static constexpr std::array<Card, 6> kCards = {{
      {"GC-DEMO-0001-AAAA", 5000, "CNY", "prof_1003", "active", true},
      {"GC-DEMO-0002-BBBB", 10000, "CNY", "prof_1009", "active", false},
      {"GC-DEMO-0003-CCCC", 2000, "USD", nullptr, "active", false},
      {"GC-DEMO-0004-DDDD", 0, "CNY", "prof_1015", "void", true},
      {"GC-DEMO-0005-EEEE", 5000, nullptr, nullptr, "active", false},
      {"GC-DEMO-0006-FFFF", 3000, "CNY", "prof_1021", "active", true},
  }};
  for (const auto& card : kCards) {
    // A void card has a balance of 0, so its initial balance can't be taken from the table and is
    // written as 5000. The other cards are unspent, with both balances equal.
    const bool voided = std::string_view(card.status) == "void";
    // n goes on from the rewards, so the cards were issued 10 down to 5 days ago. That leaves room
    // for a delivery an hour later and a voiding a day later.
    const auto issued = now - (20 - ++n) * kDay;
    std::optional<std::string> currency, owner;
    if (card.currency) currency = card.currency;
    if (card.owner) owner = card.owner;
    if (auto r = run(db,
                     "INSERT INTO gift_cards (code, enterprise_id, balance, initial_balance, "
                     "currency, owner_profile, status, issued_by, issued_at, delivered_at, "
                     "voided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                     card.code, ent(), card.balance, voided ? 5000 : card.balance, currency, owner,
                     card.status, demo::user_id("operator"), issued,
                     card.delivered ? std::optional<std::int64_t>(issued + kHour) : std::nullopt,
                     voided ? std::optional<std::int64_t>(issued + kDay) : std::nullopt);
        !r)
      return r;
  }
  return {};
}

// Promoters and their codes go in before the commissions, which carry a promoter's id and name and
// one of those codes.
std::expected<void, sql::Error> seed_promoters(sql::Db& db) {
  const auto now = now_ms();
  struct Promoter {
    const char* id;
    const char* name;
    const char* status;
  };
  static constexpr std::array<Promoter, 3> kPromoters = {{{"prm_demo_wang", "王小美", "active"},
                                                          {"prm_demo_li", "李导购", "active"},
                                                          {"prm_demo_chen", "陈店长", "disabled"}}};
  int n = 0;
  for (const auto& p : kPromoters) {
    ++n;
    if (auto r = run(db,
                     "INSERT INTO promoters (id, enterprise_id, name, status, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     p.id, ent(), p.name, p.status, now - (45 - n) * kDay);
        !r)
      return r;
    // The code joins the promoter's number, from 1, and k: the first promoter gets PR-DEMO10 and
    // PR-DEMO11. They are dated five days after the promoter was created.
    for (int k = 0; k < 2; ++k)
      if (auto r = run(db,
                       "INSERT INTO promoter_codes (code, enterprise_id, promoter_id, issued_at) "
                       "VALUES (?1, ?2, ?3, ?4)",
                       "PR-DEMO" + std::to_string(n) + std::to_string(k), ent(), p.id,
                       now - (40 - n) * kDay);
          !r)
        return r;
  }
  struct Commission {
    // Zero-based index into kPromoters, used without a range check, so it must stay between 0 and
    // 2.
    int promoter;
    int order_cents;
    const char* status;
    int days_ago;
  };
  // A decided commission must be more than a day old, because its decision is dated a day after
  // creation; the youngest here is five days old.
  static constexpr std::array<Commission, 10> kCommissions = {{
      {0, 29900, "pending", 1},
      {0, 15800, "pending", 2},
      {1, 45600, "pending", 2},
      {0, 12000, "approved", 5},
      {1, 88800, "approved", 6},
      {0, 39900, "paid", 12},
      {1, 21000, "paid", 15},
      {2, 56000, "paid", 25},
      {1, 9900, "rejected", 9},
      {2, 18800, "rejected", 20},
  }};
  // Restarted so that order references run from SO-20263001 to SO-20263010, clear of the
  // SO-20264101 and up used by seed_round_trip.
  n = 0;
  for (const auto& c : kCommissions) {
    ++n;
    const auto& p = kPromoters[static_cast<std::size_t>(c.promoter)];
    const auto created = now - c.days_ago * kDay - n * kHour;
    // Everything but "pending" has been decided, so rejected rows also get a decider and a time.
    const bool decided = std::string_view(c.status) != "pending";
    // The commission is 5% of the order, with 50 added so that the integer division rounds to the
    // nearest cent: 29900 gives 149550 / 100 = 1495. The code is the promoter's first one, and the
    // + 1 turns the zero-based index into the number used above: index 2 gives PR-DEMO30.
    if (auto r = run(db,
                     "INSERT INTO promoter_commissions (id, enterprise_id, promoter_id, "
                     "promoter_name, code, order_ref, order_cents, amount_cents, status, "
                     "created_at, decided_by, decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                     "?9, ?10, ?11, ?12)",
                     crypto::random_id("cms_", 6), ent(), p.id, p.name,
                     "PR-DEMO" + std::to_string(c.promoter + 1) + "0",
                     "SO-2026" + std::to_string(3000 + n), c.order_cents,
                     (c.order_cents * 5 + 50) / 100, c.status, created,
                     decided ? std::optional<std::string>(demo::user_id("operator")) : std::nullopt,
                     decided ? std::optional<std::int64_t>(created + kDay) : std::nullopt);
        !r)
      return r;
  }
  return {};
}

}  // namespace platform_dev::marketing
