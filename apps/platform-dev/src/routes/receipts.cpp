// Purchase receipts uploaded by consumers, parsed into fields and scored for
// fraud; those the scoring cannot decide wait in the review queue. A review
// moves a receipt from "review" to "verified" or "rejected" exactly once.
// Approval grants the campaign reward, queues the conversion upload (unless
// the consumer opted out or is suppressed) and tags the profile; every step
// is written to the receipt's trail. Reading needs "quilora:receipt:read" or
// "quilora:profile:read"; deciding needs "quilora:receipt:approve".
#include <charconv>
#include <limits>
#include <random>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/profiles.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kRead = {"quilora:receipt:read", "quilora:profile:read"};
const std::vector<std::string> kApprove = {"quilora:receipt:approve"};

// Page size of list when the request names none; kMaxLimit is the most it may ask for. The queue
// has no paging.
constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 200;
// In bytes of the trimmed text, not characters.
constexpr std::size_t kMaxReason = 500;
constexpr std::string_view kVerifiedTag = "receipt_verified";
constexpr std::string_view kDefaultReward = "小票奖励 · 积分 +100";
// Three plain strings in braces make a JSON array. It is stored as text in
// conversion_uploads.platforms and repeated in the trail entry.
const json kConversionPlatforms = {"meta_capi", "google_ec", "tiktok_events"};

// Shared by list, queue and one. receipt_json reads these columns by number, so a new column
// belongs at the end, and a changed order means changing the indexes there.
constexpr std::string_view kColumns =
    "id, status, fraud_score, parsed, reject_reason, ts, profile_id, campaign_id, amount, "
    "decided_at, decided_by";

// Turns a row of kColumns into the answer's form. Nullable columns are left out instead of sent as
// null, so a client sees no decidedAt on a receipt that is still undecided.
json receipt_json(const sql::Stmt& s) {
  // The false argument makes a parse error give a discarded value instead of an exception. That
  // value isn't an object, so a damaged text becomes {} and the rest of the receipt is still
  // shown.
  auto parsed = json::parse(s.text(3), nullptr, false);
  json out = {{"id", s.text(0)},
              {"status", s.text(1)},
              {"parsed", parsed.is_object() ? parsed : json::object()},
              {"ts", iso8601_utc(s.int64(5))}};
  if (!s.is_null(2)) out["fraudScore"] = s.int64(2);
  if (auto v = s.optional_text(4)) out["rejectReason"] = *v;
  if (auto v = s.optional_text(6)) out["profileId"] = *v;
  if (auto v = s.optional_text(7)) out["campaignId"] = *v;
  if (!s.is_null(8)) out["amount"] = s.real(8);
  if (!s.is_null(9)) out["decidedAt"] = iso8601_utc(s.int64(9));
  if (auto v = s.optional_text(10)) out["decidedBy"] = *v;
  return out;
}

// Appends one step to a receipt's history. It opens no transaction of its own: in review it shares
// the caller's, so callers must pass its error on and not commit, or a change could stand without
// its entry.
std::expected<void, sql::Error> trail(sql::Db& db, std::string_view enterprise,
                                      std::string_view receipt, std::string_view action,
                                      const json& detail, std::string_view actor, std::int64_t ts) {
  auto r = db.run(
      "INSERT INTO receipt_trail (enterprise_id, receipt_id, action, detail, actor, ts) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6)",
      enterprise, receipt, action, detail.dump(), actor, ts);
  if (!r) return std::unexpected(r.error());
  return {};
}

// Opted out of advertising signals, or any of its identities suppressed.
std::expected<bool, sql::Error> conversion_blocked(sql::Db& db, std::string_view enterprise,
                                                   std::string_view profile) {
  auto attrs = profiles::attrs_of(db, profile);
  if (!attrs) return std::unexpected(attrs.error());
  // Just an explicit false blocks. A profile without consent data, or with consent that isn't an
  // object or has no ad_signals, goes on to the suppression check.
  const auto consent = attrs->find("consent");
  if (consent != attrs->end() && consent->is_object() && consent->contains("ad_signals") &&
      (*consent)["ad_signals"] == false)
    return true;
  // Matches a suppression of the profile itself, or of an identity it holds with the same type and
  // value. Suppressing an identity therefore blocks whichever profile holds it, with no entry for
  // the profile. step() answers true when a row was found, which is the result.
  auto q = db.query(
      "SELECT 1 FROM suppressions s WHERE s.enterprise_id = ?1 AND ((s.identifier_type = "
      "'profile' AND s.identifier_value = ?2) OR EXISTS (SELECT 1 FROM profile_identities i "
      "WHERE i.profile_id = ?2 AND i.key_type = s.identifier_type AND i.key_value = "
      "s.identifier_value)) LIMIT 1",
      enterprise, profile);
  if (!q) return std::unexpected(q.error());
  return q->step();
}

// What approve_effects needs to know of a receipt. review fills it from the stored row and seed by
// hand, so both go through the same effects. An empty optional is stored as NULL, except for the
// reward, which falls back to kDefaultReward.
struct Pending {
  std::string id;
  std::optional<std::string> profile;
  std::optional<std::string> campaign;
  std::optional<std::string> reward;
  std::optional<double> amount;
};

// The effects of an approval, each written to the trail; answers them.
std::expected<json, sql::Error> approve_effects(sql::Db& db, std::string_view enterprise,
                                                const Pending& r, std::string_view actor,
                                                std::int64_t ts) {
  // Runs inside the caller's transaction and stops at the first error, leaving it to the caller
  // not to commit. receipt_id is UNIQUE in receipt_rewards and conversion_uploads, so running the
  // effects twice for one receipt fails as a storage error instead of granting a second reward.
  const auto reward = r.reward.value_or(std::string(kDefaultReward));
  if (auto x = db.run(
          "INSERT INTO receipt_rewards (id, enterprise_id, receipt_id, profile_id, campaign_id, "
          "reward, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          crypto::random_id("rwd_", 8), enterprise, r.id, r.profile, r.campaign, reward, ts);
      !x)
    return std::unexpected(x.error());
  json effects = {{"reward", reward}};
  if (auto t = trail(db, enterprise, r.id, "reward", {{"reward", reward}}, actor, ts); !t)
    return std::unexpected(t.error());

  // A row is written in each case, and its status tells why nothing is to be sent: "no_profile"
  // without an owner, "suppressed" when conversion_blocked says so, otherwise "queued". Whatever
  // handles these rows has to look at the status and not just at their presence.
  std::string upload = "no_profile";
  if (r.profile) {
    auto blocked = conversion_blocked(db, enterprise, *r.profile);
    if (!blocked) return std::unexpected(blocked.error());
    upload = *blocked ? "suppressed" : "queued";
  }
  if (auto x = db.run(
          "INSERT INTO conversion_uploads (id, enterprise_id, receipt_id, profile_id, value, "
          "platforms, status, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          crypto::random_id("cvu_", 8), enterprise, r.id, r.profile, r.amount,
          kConversionPlatforms.dump(), upload, ts);
      !x)
    return std::unexpected(x.error());
  effects["conversion"] = upload;
  if (auto t = trail(db, enterprise, r.id, "conversion",
                     {{"status", upload}, {"platforms", kConversionPlatforms}}, actor, ts);
      !t)
    return std::unexpected(t.error());

  // A receipt without a profile has nobody to tag, so its effects carry no "tag" key and its trail
  // has no such step.
  if (r.profile) {
    auto added = profiles::add_tag(db, *r.profile, kVerifiedTag, "receipt", ts);
    if (!added) return std::unexpected(added.error());
    effects["tag"] = kVerifiedTag;
    if (auto t = trail(db, enterprise, r.id, "tag",
                       {{"profileId", *r.profile}, {"tag", kVerifiedTag}}, actor, ts);
        !t)
      return std::unexpected(t.error());
  }
  return effects;
}

// A missing parameter gives the fallback; one that is present must be a whole number within min
// and max, both included, or the answer is a 400. For limit, 1 and 200 pass while 0 and 201 don't.
std::expected<std::int64_t, HttpError> whole_number(const Request& req, const std::string& name,
                                                    std::int64_t fallback, std::int64_t min,
                                                    std::int64_t max) {
  const auto text = req.query_value(name);
  if (!text) return fallback;
  std::int64_t v = 0;
  const auto* end = text->data() + text->size();
  const auto [p, ec] = std::from_chars(text->data(), end, v);
  // from_chars stops at the first character that doesn't fit, so p != end catches "20x". It takes
  // no leading space or plus sign, and an empty text or a number too big for 64 bits sets ec.
  if (ec != std::errc() || p != end || v < min || v > max)
    return std::unexpected(HttpError{
        400, name + " 必须是 " + std::to_string(min) + " 到 " + std::to_string(max) + " 的整数"});
  return v;
}

// Without a status parameter NULL is bound to ?2 and the filter lets every status through; an
// unknown status gives an empty list, not an error. The id breaks ties between equal times, so
// that rows don't shift between pages.
Result list(Call& c) {
  auto limit = whole_number(c.req, "limit", kDefaultLimit, 1, kMaxLimit);
  if (!limit) return std::unexpected(limit.error());
  auto offset = whole_number(c.req, "offset", 0, 0, std::numeric_limits<std::int32_t>::max());
  if (!offset) return std::unexpected(offset.error());
  const auto status = c.req.query_value("status");
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT " + std::string(kColumns) +
                       " FROM receipts WHERE enterprise_id = ?1 AND (?2 IS NULL OR status = ?2) "
                       "ORDER BY ts DESC, id DESC LIMIT ?3 OFFSET ?4",
                   c.user().enterprise_id, status, *limit, *offset),
      receipt_json);
}

// Highest score first, so the most suspicious receipts are seen first; unscored ones come after
// all scored ones, and equal scores go newest first. The whole queue is returned without a limit.
Result queue(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT " + std::string(kColumns) +
                       " FROM receipts WHERE enterprise_id = ?1 AND status = 'review' "
                       "ORDER BY fraud_score DESC NULLS LAST, ts DESC, id",
                   c.user().enterprise_id),
      receipt_json);
}

// The receipt with its full trail. Both queries run under one read guard, and a receipt of another
// enterprise gives the same 404 as an unknown id.
Result one(Call& c) {
  auto guard = c.app.store().read();
  auto& db = guard.db();
  const auto& ent = c.user().enterprise_id;
  auto q = db.query(
      "SELECT " + std::string(kColumns) + " FROM receipts WHERE id = ?1 AND enterprise_id = ?2",
      c.param("receiptId"), ent);
  if (!q) return storage_failure(q.error());
  auto row = q->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "小票不存在: " + c.param("receiptId"));
  auto out = receipt_json(*q);
  // Ordered by seq, the insertion number, because the steps of one review share a timestamp and ts
  // could not put them in order.
  auto steps = db.query(
      "SELECT action, detail, actor, ts FROM receipt_trail WHERE receipt_id = ?1 AND "
      "enterprise_id = ?2 ORDER BY seq",
      c.param("receiptId"), ent);
  if (!steps) return storage_failure(steps.error());
  json list = json::array();
  for (;;) {
    auto more = steps->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    // A detail that can't be parsed becomes {}, so one damaged entry doesn't hide the rest of the
    // trail.
    auto detail = json::parse(steps->text(1), nullptr, false);
    list.push_back({{"action", steps->text(0)},
                    {"detail", detail.is_discarded() ? json::object() : detail},
                    {"actor", steps->text(2)},
                    {"ts", iso8601_utc(steps->int64(3))}});
  }
  out["trail"] = std::move(list);
  return Reply::of(out);
}

// Decides a waiting receipt. The body is checked in full before the lock; then the status check,
// the update, the trail and the effects of an approval run in one transaction under one lock, so
// two reviewers can't both decide the same receipt.
Result review(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto decision = required_text(*body, "decision");
  if (!decision) return std::unexpected(decision.error());
  if (*decision != "approve" && *decision != "reject")
    return fail(400, "decision 只能是 approve 或 reject");
  auto reason = optional_trimmed(*body, "reason");
  if (!reason) return std::unexpected(reason.error());
  // reason holds an optional inside the expected: the first test was for an invalid value, this
  // one is for a missing reason. A rejection must have one, which the later **reason depends on.
  if (*decision == "reject" && !*reason) return fail(400, "驳回需要填写原因");
  if (*reason && (*reason)->size() > kMaxReason) return fail(400, "原因过长");

  const auto& who = c.user();
  // Taken once, so the receipt, its trail entries, the reward and the upload all carry the same
  // time.
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto q = db.query(
      "SELECT status, profile_id, campaign_id, reward, amount FROM receipts WHERE id = ?1 AND "
      "enterprise_id = ?2",
      c.param("receiptId"), who.enterprise_id);
  if (!q) return storage_failure(q.error());
  auto row = q->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "小票不存在: " + c.param("receiptId"));
  const auto status = q->text(0);
  // Two separate refusals: "pending" may still reach the queue later, while anything else but
  // "review" has already been decided.
  if (status == "pending") return fail(409, "小票仍在处理中,暂不能复核");
  if (status != "review") return fail(409, "小票已裁决,不能再次复核");
  // Copies what the effects need out of the row. The amount is set separately so that NULL stays
  // empty and doesn't turn into 0.
  Pending pending{c.param("receiptId"), q->optional_text(1), q->optional_text(2),
                  q->optional_text(3), std::nullopt};
  if (!q->is_null(4)) pending.amount = q->real(4);

  const bool approve = *decision == "approve";
  const auto next = approve ? "verified" : "rejected";
  // The WHERE repeats the 'review' status, so the statement itself can't overwrite a decision. An
  // approval stores NULL as reject_reason; a reason sent along with it is checked for length but
  // not kept.
  if (auto r = db.run(
          "UPDATE receipts SET status = ?3, reject_reason = ?4, decided_at = ?5, decided_by = ?6 "
          "WHERE id = ?1 AND enterprise_id = ?2 AND status = 'review'",
          pending.id, who.enterprise_id, next, approve ? std::optional<std::string>{} : *reason,
          now, who.user_id);
      !r)
    return storage_failure(r.error());
  json detail = {{"decision", *decision}};
  if (!approve) detail["reason"] = **reason;
  // Written before the effects, so the decision gets the lower seq and the trail shows it ahead of
  // reward, conversion and tag.
  if (auto t = trail(db, who.enterprise_id, pending.id, *decision, detail, who.user_id, now); !t)
    return storage_failure(t.error());
  json effects = json::object();
  if (approve) {
    auto e = approve_effects(db, who.enterprise_id, pending, who.user_id, now);
    if (!e) return storage_failure(e.error());
    effects = std::move(*e);
  }
  // Comes after the effects, so that the decision and what follows from it are stored together; an
  // error in any step above returns before this line.
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"ok", true}, {"status", next}, {"effects", effects}});
}

// The reading routes take kRead and the decision takes kApprove. The handlers fetch the id as
// "receiptId", so the name in braces has to match.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/receipts", Access::Signed, kRead, false, list});
  r.add({"GET", "/quilora/receipts/review/queue", Access::Signed, kRead, false, queue});
  r.add({"GET", "/quilora/receipts/{receiptId}", Access::Signed, kRead, false, one});
  r.add({"POST", "/quilora/receipts/{receiptId}/review", Access::Signed, kApprove, false, review});
}

// A demo purchase: chain, branch and article. The pointers refer to string literals, so copying an
// entry costs nothing and needs no cleanup.
struct DemoField {
  const char* merchant;
  const char* store;
  const char* item;
};
constexpr DemoField kShops[] = {
    {"茶语时光", "上海静安嘉里中心店", "明前龙井 250g"},
    {"山野茶铺", "杭州西湖银泰店", "白毫银针礼盒"},
    {"茶语时光", "深圳万象城店", "冷泡茶 12 入"},
    {"茶语时光官方旗舰店", "天猫", "年货礼盒 · 臻选"},
    {"城市便利", "北京国贸店", "瓶装乌龙 500ml × 6"},
};
constexpr const char* kPayments[] = {"微信支付", "支付宝", "银联", "现金"};

// Fills the demo enterprise with 38 receipts in all four statuses. The ids are fixed, so a second
// run on the same tables fails on the primary key. Times are counted back from now, so the demo
// data looks recent whenever it is created.
std::expected<void, sql::Error> seed(sql::Db& db) {
  const std::string ent(demo::kEnterpriseId);
  constexpr std::int64_t kHour = 3600LL * 1000;
  const auto now = now_ms();
  // A fixed start value gives the same sequence of draws on each run. Adding, removing or
  // reordering a draw in the loop changes the values of all later receipts.
  std::mt19937 rng(7102026);
  // Profiles have to exist before this runs for receipts to get an owner; with none, every receipt
  // is stored without one. Merged profiles are skipped.
  auto ids = db.query(
      "SELECT id FROM profiles WHERE enterprise_id = ?1 AND merged_into IS NULL ORDER BY "
      "created_at, id LIMIT 60",
      ent);
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::string> owners;
  for (;;) {
    auto more = ids->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    owners.push_back(ids->text(0));
  }
  struct Plan {
    const char* status;
    int count;
  };
  // n runs on across the groups while k restarts in each: 0 to 12 are in review, 13 to 24
  // verified, 25 to 31 rejected and 32 to 37 pending. The modulo tests below use n, so they spread
  // over all groups.
  static constexpr Plan kPlan[] = {
      {"review", 13}, {"verified", 12}, {"rejected", 7}, {"pending", 6}};
  static constexpr const char* kRejectReasons[] = {"小票金额与订单不符", "同一小票重复上传",
                                                   "图片模糊无法辨认", "非活动门店小票"};
  int n = 0;
  const auto actor = demo::user_id("operator");
  for (const auto& plan : kPlan) {
    for (int k = 0; k < plan.count; ++k, ++n) {
      const auto& shop = kShops[n % std::size(kShops)];
      // About seven hours between receipts, with up to five hours of jitter: n = 10 lies 70 to 75
      // hours back. A higher n is an older receipt, and none lies in the future.
      const auto ts = now - static_cast<std::int64_t>(n * 7 + rng() % 6) * kHour;
      const double total = 30 + static_cast<double>(rng() % 1800) + (rng() % 10) * 0.1;
      json parsed = {{"merchant", shop.merchant}, {"total", total}};
      // Bought two hours before the upload; the first ten characters of the ISO time are the date.
      parsed["purchasedAt"] = iso8601_utc(ts - 2 * kHour).substr(0, 10);
      // These tests leave out a field at regular steps, so the demo also has receipts that were
      // parsed incompletely: n = 3 has no store, n = 2 no items, odd n no invoice number and n = 4
      // no payment.
      if (n % 4 != 3) parsed["store"] = shop.store;
      if (n % 3 != 2) parsed["items"] = json::array({shop.item});
      if (n % 2 == 0) parsed["invoiceNo"] = "FP" + std::to_string(44030000 + n * 37);
      if (n % 5 != 4) parsed["payment"] = kPayments[n % std::size(kPayments)];
      // Scores: high for the suspicious, none for a few that were never scored.
      std::optional<std::int64_t> score;
      // n = 5, 11, 17 and so on have no score. Pending receipts lose theirs after the draw, so
      // their status doesn't alter the random sequence.
      if (n % 6 != 5) score = static_cast<std::int64_t>(rng() % 100);
      if (std::string_view(plan.status) == "pending") score.reset();
      std::optional<std::string> owner;
      // n = 8, 17, 26 and 35 get no owner, which shows the "no_profile" case for a verified one.
      // The step of 7 spreads the rest over the list: with 60 owners, n = 10 takes number 70 % 60
      // = 10.
      if (!owners.empty() && n % 9 != 8) owner = owners[(n * 7) % owners.size()];
      const auto id = "rcpt_" + std::to_string(880100 + n * 13);
      std::optional<std::string> reason;
      if (std::string_view(plan.status) == "rejected")
        reason = kRejectReasons[k % std::size(kRejectReasons)];
      // A reason is set just for the rejected group, so from here on its presence stands for
      // "rejected" and its absence, on a decided receipt, for "verified".
      const bool decided = std::string_view(plan.status) == "verified" || reason.has_value();
      // The receipt has to be inserted first: receipt_trail, receipt_rewards and
      // conversion_uploads all refer to its id.
      if (auto r = db.run(
              "INSERT INTO receipts (id, enterprise_id, profile_id, campaign_id, reward, status, "
              "fraud_score, parsed, reject_reason, amount, ts, decided_at, decided_by) VALUES "
              "(?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
              id, ent, owner, std::string("cmp_spring_tea"), plan.status, score, parsed.dump(),
              reason, total, ts, decided ? std::optional<std::int64_t>(ts + kHour) : std::nullopt,
              decided ? std::optional<std::string>(actor) : std::nullopt);
          !r)
        return std::unexpected(r.error());
      // Every receipt starts its trail with this step; an unscored one records a JSON null as its
      // score.
      if (auto t = trail(db, ent, id, "submitted", {{"fraudScore", score ? json(*score) : json()}},
                         "consumer", ts);
          !t)
        return t;
      if (owner)
        if (auto e = profiles::add_event(db, ent, *owner, "receipt", id, total, ts); !e) return e;
      if (!decided) continue;
      json detail = {{"decision", reason ? "reject" : "approve"}};
      if (reason) detail["reason"] = *reason;
      if (auto t = trail(db, ent, id, reason ? "reject" : "approve", detail, actor, ts + kHour); !t)
        return t;
      // Verified receipts go through the same effects as a real approval, so the demo's rewards,
      // uploads, tags and trail fit together. The empty reward makes them take the default one.
      if (!reason) {
        Pending p{id, owner, std::string("cmp_spring_tea"), std::nullopt, total};
        if (auto e = approve_effects(db, ent, p, actor, ts + kHour); !e)
          return std::unexpected(e.error());
      }
    }
  }
  return {};
}

}  // namespace

// Bundles the area's tables, routes and demo data. The schema carries two rules the code above
// leans on: the UNIQUE receipt_id allows one reward and one upload per receipt, and the growing
// seq keeps the trail in the order it was written. parsed and detail hold JSON as text, and times
// are integers in milliseconds.
Area receipts_area() {
  return {"receipts",
          {{"receipts-1", R"sql(
CREATE TABLE receipts (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  profile_id TEXT REFERENCES profiles (id),
  campaign_id TEXT,
  reward TEXT,
  status TEXT NOT NULL,
  fraud_score INTEGER,
  parsed TEXT NOT NULL DEFAULT '{}',
  reject_reason TEXT,
  amount REAL,
  ts INTEGER NOT NULL,
  decided_at INTEGER,
  decided_by TEXT
);
CREATE INDEX receipts_by_status ON receipts (enterprise_id, status, ts);
CREATE INDEX receipts_by_time ON receipts (enterprise_id, ts);
CREATE TABLE receipt_trail (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  enterprise_id TEXT NOT NULL,
  receipt_id TEXT NOT NULL REFERENCES receipts (id),
  action TEXT NOT NULL,
  detail TEXT NOT NULL,
  actor TEXT,
  ts INTEGER NOT NULL
);
CREATE INDEX receipt_trail_by_receipt ON receipt_trail (receipt_id, seq);
CREATE TABLE receipt_rewards (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  receipt_id TEXT NOT NULL UNIQUE REFERENCES receipts (id),
  profile_id TEXT,
  campaign_id TEXT,
  reward TEXT NOT NULL,
  ts INTEGER NOT NULL
);
CREATE TABLE conversion_uploads (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  receipt_id TEXT NOT NULL UNIQUE REFERENCES receipts (id),
  profile_id TEXT,
  value REAL,
  platforms TEXT NOT NULL,
  status TEXT NOT NULL,
  ts INTEGER NOT NULL
);
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
