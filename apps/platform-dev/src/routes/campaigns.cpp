// Campaigns and playbooks. A campaign is created as a draft, taken live
// (or into approval when it carries a large prize), paused, resumed and
// ended; its status machine is in marketing.cpp and every change runs in
// one transaction with the status it was decided on. A playbook is a stored
// recipe whose typed parameters fill in a draft.
#include <ctime>
#include <random>

#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/marketing.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

// The limit is compared with std::string::size(), which counts bytes. A name made of three-byte
// UTF-8 Chinese characters can therefore hold 40 of them (40 * 3 = 120).
constexpr std::size_t kMaxName = 120;
// Caps the listing in redemptions at its newest rows. The participants and redeemed figures of a
// campaign are counted in SQL over all its rows, so they can exceed this number.
constexpr int kRedemptionsShown = 500;

// campaign_of reads these by position, from 0 for c.id to 16 for the won count, so a column added
// or moved here must be matched there. Position 15 counts every recorded attempt, lost and
// out-of-stock ones included, while 16 counts only the won ones. Queries must alias the table as
// c, since the subqueries refer to c.id.
constexpr std::string_view kColumns =
    "c.id, c.name, c.type, c.reward, c.rules, c.status, c.needs_approval, c.inventory_total, "
    "c.inventory_used, c.created_by, c.created_at, c.updated_at, c.approved_by, c.approved_at, "
    "c.playbook_id, (SELECT COUNT(*) FROM campaign_redemptions r WHERE r.campaign_id = c.id), "
    "(SELECT COUNT(*) FROM campaign_redemptions r WHERE r.campaign_id = c.id AND r.status = "
    "'won')";

// Turns the current row of a kColumns query into the reply object. Nullable columns are left out
// when NULL instead of being sent as null, so a client has to test for the key.
json campaign_of(const sql::Stmt& s) {
  // Parsing runs with exceptions off: malformed stored text gives a discarded JSON value here
  // instead of throwing in the middle of a listing.
  json out = {{"id", s.text(0)},
              {"name", s.text(1)},
              {"type", s.text(2)},
              {"reward", json::parse(s.text(3), nullptr, false)},
              {"status", s.text(5)},
              {"needsApproval", s.int64(6) != 0},
              {"inventoryUsed", s.int64(8)},
              {"createdBy", s.text(9)},
              {"createdAt", iso8601_utc(s.int64(10))},
              {"updatedAt", iso8601_utc(s.int64(11))},
              {"participants", s.int64(15)},
              {"redeemed", s.int64(16)}};
  if (!s.is_null(4)) out["rules"] = json::parse(s.text(4), nullptr, false);
  // A NULL total means the campaign has no stock limit, and then neither figure is sent. With a
  // total of 100 and 30 used, inventoryLeft is 70.
  if (!s.is_null(7)) {
    out["inventoryTotal"] = s.int64(7);
    out["inventoryLeft"] = s.int64(7) - s.int64(8);
  }
  if (!s.is_null(12)) out["approvedBy"] = s.text(12);
  if (!s.is_null(13)) out["approvedAt"] = iso8601_utc(s.int64(13));
  if (!s.is_null(14)) out["playbookId"] = s.text(14);
  return out;
}

// Keeps three outcomes apart: a storage error, an empty optional when this enterprise has no such
// campaign, and the campaign itself. Callers must check both levels before they use the JSON.
std::expected<std::optional<json>, sql::Error> campaign_json(sql::Db& db, std::string_view ent,
                                                             std::string_view id) {
  auto s = db.query("SELECT " + std::string(kColumns) +
                        " FROM campaigns c WHERE c.id = ?1 AND c.enterprise_id = ?2",
                    id, ent);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json>{};
  return std::optional<json>{campaign_of(*s)};
}

// The part of a campaign row that decisions rest on: status and the approval flags for the status
// machine, created_by for the ban on approving one's own campaign, and type, reward and rules for
// a redemption.
struct Found {
  std::string status;
  bool needs_approval = false;
  bool approved = false;
  std::string created_by;
  std::string type;
  json reward;
  json rules;
};

// Loads that row for one enterprise, or answers with an HTTP error. Update, change and redeem call
// it inside their transaction, so what they decide on is what they then write over.
std::expected<Found, HttpError> existing(sql::Db& db, std::string_view ent, std::string_view id) {
  auto s = first_row(db.query("SELECT status, needs_approval, approved_at IS NOT NULL, created_by, "
                              "type, reward, rules FROM campaigns WHERE id = ?1 AND "
                              "enterprise_id = ?2",
                              id, ent),
                     "活动不存在");
  if (!s) return std::unexpected(s.error());
  // The fields are filled by position and must keep the order of the SELECT. Approval is derived
  // from approved_at being set, not stored as a flag of its own. NULL rules become an empty
  // object, so redeem can look up keys without a null check.
  return Found{s->text(0),
               s->int64(1) != 0,
               s->int64(2) != 0,
               s->text(3),
               s->text(4),
               json::parse(s->text(5), nullptr, false),
               s->is_null(6) ? json::object() : json::parse(s->text(6), nullptr, false)};
}

// Empty rules are stored as NULL, the counterpart of existing, which turns NULL back into an empty
// object. Because of this, campaign_of leaves the rules key out for a campaign without rules.
std::optional<std::string> rules_text(const json& rules) {
  if (!rules.is_object() || rules.empty()) return std::nullopt;
  return rules.dump();
}

// The draft a create request describes, checked.
std::expected<json, HttpError> read_draft(const json& body) {
  // Checks run in order and the first failure is the answer. Nothing here touches the store, so
  // create can reject a bad body before it takes the lock.
  auto name = required_text(body, "name");
  if (!name) return std::unexpected(name.error());
  if (name->size() > kMaxName) return fail(400, "名称过长");
  auto type = required_text(body, "type");
  if (!type) return std::unexpected(type.error());
  // A missing reward is passed on as JSON null, which leaves the verdict to check_reward together
  // with the type.
  const auto reward = body.value("reward", json());
  if (auto r = check_reward(*type, reward); !r) return fail(400, r.error());
  auto rules = normalise_rules(body.value("rules", json()));
  if (!rules) return fail(400, rules.error());
  json draft = {{"name", *name}, {"type", *type}, {"reward", reward}, {"rules", *rules}};
  // Absent, null and 0 all leave the key out, which insert_campaign stores as NULL, meaning
  // unlimited. So 0 does not create a campaign with no stock; 50 sets a limit of 50, and -1 or 2.5
  // is refused.
  if (const auto it = body.find("inventoryTotal"); it != body.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
      return fail(400, "inventoryTotal 须为不小于 0 的整数");
    if (it->get<std::int64_t>() > 0) draft["inventoryTotal"] = it->get<std::int64_t>();
  }
  const auto approval = body.find("needsApproval");
  if (approval != body.end() && !approval->is_null() && !approval->is_boolean())
    return fail(400, "needsApproval 必须是布尔值");
  // Absent and null both count as false; a value of another type has already been refused above.
  draft["needsApproval"] =
      approval != body.end() && approval->is_boolean() && approval->get<bool>();
  return draft;
}

// Shared by create and from_playbook, which both hold the store lock. It expects a draft that has
// been checked: name, type and reward are read without testing that they exist. The new id is
// returned so the caller can read the row back.
std::expected<std::string, sql::Error> insert_campaign(sql::Db& db, const Principal& who,
                                                       const json& draft,
                                                       std::optional<std::string> playbook) {
  const auto id = crypto::random_id("cmp_", 8);
  const auto now = now_ms();
  std::optional<std::int64_t> inventory;
  if (draft.contains("inventoryTotal")) inventory = draft["inventoryTotal"].get<std::int64_t>();
  // The status is fixed to draft whatever the JSON says, so a new campaign has to pass through
  // change to go live. Parameter ?11 is used twice, which gives created_at and updated_at the same
  // value.
  auto r = db.run(
      "INSERT INTO campaigns (id, enterprise_id, name, type, reward, rules, status, "
      "needs_approval, inventory_total, playbook_id, created_by, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'draft', ?7, ?8, ?9, ?10, ?11, ?11)",
      id, who.enterprise_id, draft["name"].get<std::string>(), draft["type"].get<std::string>(),
      draft["reward"].dump(), rules_text(draft.value("rules", json::object())),
      draft.value("needsApproval", false), inventory, playbook, who.user_id, now);
  if (!r) return std::unexpected(r.error());
  return id;
}

// Reads the campaign back after a write, so the reply shows stored values and the computed counts,
// not an echo of the request. The caller must still hold the store lock.
Result answer_campaign(sql::Db& db, std::string_view ent, std::string_view id, int status) {
  auto out = campaign_json(db, ent, id);
  if (!out) return storage_failure(out.error());
  if (!*out) return fail(404, "活动不存在");
  return Reply::of(**out, status);
}

// Newest first. The rowid breaks ties between campaigns created in the same millisecond and keeps
// the order stable between calls.
Result list(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(guard->query("SELECT " + std::string(kColumns) +
                                           " FROM campaigns c WHERE c.enterprise_id = ?1 "
                                           "ORDER BY c.created_at DESC, c.rowid DESC",
                                       c.user().enterprise_id),
                          campaign_of);
}

Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto draft = read_draft(*body);
  if (!draft) return std::unexpected(draft.error());
  auto guard = c.app.store().lock();
  auto id = insert_campaign(guard.db(), c.user(), *draft, std::nullopt);
  if (!id) return storage_failure(id.error());
  return answer_campaign(guard.db(), c.user().enterprise_id, *id, 201);
}

// Replaces name, type, reward and rules together, so a body without rules does not keep the old
// ones by default. Inventory, needsApproval and status are not touched by an edit.
Result update(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  if (name->size() > kMaxName) return fail(400, "名称过长");
  // The edit form may change the type; the reward it sends carries it.
  const auto reward = body->value("reward", json());
  const auto type = reward.is_object() ? reward.value("kind", "") : std::string();
  if (auto r = check_reward(type, reward); !r) return fail(400, r.error());
  auto rules = normalise_rules(body->value("rules", json()));
  if (!rules) return fail(400, rules.error());

  const auto& who = c.user();
  const auto& id = c.param("campaignId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = existing(db, who.enterprise_id, id);
  if (!found) return std::unexpected(found.error());
  // The status machine is asked only whether an edit is allowed in the current status. The status
  // it returns is not used, and the UPDATE below leaves the column alone.
  if (auto next = campaign_next(found->status, CampaignAction::Edit, found->needs_approval,
                                found->approved);
      !next)
    return fail(409, next.error());
  // An approval was given for the prize as it was; a changed campaign is
  // approved anew before it goes live again.
  if (auto r = db.run(
          "UPDATE campaigns SET name = ?3, type = ?4, reward = ?5, rules = ?6, updated_at = ?7, "
          "approved_by = CASE WHEN needs_approval THEN NULL ELSE approved_by END, "
          "approved_at = CASE WHEN needs_approval THEN NULL ELSE approved_at END "
          "WHERE id = ?1 AND enterprise_id = ?2",
          id, who.enterprise_id, *name, type, reward.dump(), rules_text(*rules), now_ms());
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // The guard outlives the commit, so no other holder of the store lock can slip in between the
  // write and this read.
  return answer_campaign(db, who.enterprise_id, id, 200);
}

// Decides `action` on the stored status and writes the outcome in the same
// transaction, so two operators acting at once cannot both succeed.
Result change(Call& c, CampaignAction action) {
  const auto& who = c.user();
  const auto& id = c.param("campaignId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = existing(db, who.enterprise_id, id);
  if (!found) return std::unexpected(found.error());
  // The status machine speaks first, so an approval that does not fit the status gets 409 even
  // when the caller is also the creator; the 403 follows only for a step that would otherwise be
  // possible.
  auto next = campaign_next(found->status, action, found->needs_approval, found->approved);
  if (!next) return fail(409, next.error());
  if (action == CampaignAction::Approve && found->created_by == who.user_id)
    return fail(403, "不能审批自己创建的活动");
  const auto now = now_ms();
  std::expected<int, sql::Error> r;
  if (action == CampaignAction::Delete) {
    // For a delete the status machine serves as the permission check alone; the status it returned
    // is not written.
    r = db.run("DELETE FROM campaigns WHERE id = ?1 AND enterprise_id = ?2", id, who.enterprise_id);
  } else {
    // One statement serves every action but delete. Each timestamp is set only when the new status
    // matches it and otherwise keeps its value, whichever action led there: reaching active again
    // stamps activated_at again. ?5 is true only for an approval, which records the approver ?6
    // and the time ?4.
    r = db.run(
        "UPDATE campaigns SET status = ?3, updated_at = ?4, "
        "activated_at = CASE WHEN ?3 = 'active' THEN ?4 ELSE activated_at END, "
        "submitted_at = CASE WHEN ?3 = 'pending_approval' THEN ?4 ELSE submitted_at END, "
        "ended_at = CASE WHEN ?3 = 'ended' THEN ?4 ELSE ended_at END, "
        "approved_by = CASE WHEN ?5 THEN ?6 ELSE approved_by END, "
        "approved_at = CASE WHEN ?5 THEN ?4 ELSE approved_at END "
        "WHERE id = ?1 AND enterprise_id = ?2",
        id, who.enterprise_id, *next, now, action == CampaignAction::Approve, who.user_id);
  }
  if (!r) return storage_failure(r.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  if (action == CampaignAction::Delete) return Reply::empty();
  auto out = campaign_json(db, who.enterprise_id, id);
  if (!out) return storage_failure(out.error());
  if (!*out) return fail(404, "活动不存在");
  // Activation can end in two statuses. This flag tells the client whether the campaign now waits
  // for approval instead of being live.
  if (action == CampaignAction::Activate) (**out)["pendingApproval"] = *next == "pending_approval";
  return Reply::of(**out);
}

Result activate(Call& c) {
  return change(c, CampaignAction::Activate);
}
Result approve(Call& c) {
  return change(c, CampaignAction::Approve);
}
Result remove(Call& c) {
  return change(c, CampaignAction::Delete);
}

// Accepts target statuses rather than action names and maps them to Pause and End. Other statuses
// are refused here, so going live runs through the activate and approve routes with their own
// scopes.
Result set_status(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto status = required_text(*body, "status");
  if (!status) return std::unexpected(status.error());
  if (*status == "paused") return change(c, CampaignAction::Pause);
  if (*status == "ended") return change(c, CampaignAction::End);
  return fail(400, "status 只能是 paused 或 ended");
}

json redemption_of(const sql::Stmt& s) {
  json out = {{"id", s.text(0)}, {"status", s.text(3)}, {"ts", iso8601_utc(s.int64(6))}};
  if (!s.is_null(1)) out["profileId"] = s.text(1);
  if (!s.is_null(2)) out["code"] = s.text(2);
  if (!s.is_null(4)) out["prize"] = s.text(4);
  if (!s.is_null(5)) out["country"] = s.text(5);
  return out;
}

Result redemptions(Call& c) {
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  // The campaign is looked up first so that an unknown id answers 404 and not an empty list.
  if (auto found = existing(guard.db(), ent, c.param("campaignId")); !found)
    return std::unexpected(found.error());
  return codes::json_rows(
      guard->query("SELECT id, profile_id, code, status, prize, country, ts "
                   "FROM campaign_redemptions WHERE campaign_id = ?1 AND enterprise_id = ?2 "
                   "ORDER BY ts DESC, rowid DESC LIMIT ?3",
                   c.param("campaignId"), ent, kRedemptionsShown),
      redemption_of);
}

// Gives the server's local date and hour for the campaign rules, and stores the start of that
// local day in milliseconds for the daily limit. On an ordinary day at 22:13:20 the hour is 22 and
// day_start lies 80000 seconds back (22 * 3600 + 13 * 60 + 20). day_start must not be null.
Moment local_moment(std::int64_t ms, std::int64_t* day_start) {
  const auto secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::tm midnight = tm;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  *day_start = static_cast<std::int64_t>(std::mktime(&midnight)) * 1000;
  return {date, tm.tm_hour};
}

// Takes the query result directly so that a failed query and a failed step come back through one
// error. No row counts as 0.
std::expected<std::int64_t, sql::Error> count_of(std::expected<sql::Stmt, sql::Error> s) {
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  return *row ? s->int64(0) : 0;
}

// A consumer's participation after a scan. The inventory is taken with a
// conditional update in the same transaction as the record, so concurrent
// scans never hand out more rewards than the campaign holds.
Result redeem(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto code = required_text(*body, "code");
  if (!code) return std::unexpected(code.error());
  auto profile = optional_trimmed(*body, "profileId");
  if (!profile) return std::unexpected(profile.error());
  auto country = optional_trimmed(*body, "country");
  if (!country) return std::unexpected(country.error());

  const auto& who = c.user();
  const auto& id = c.param("campaignId");
  const auto now = now_ms();
  std::int64_t day_start = 0;
  const auto moment = local_moment(now, &day_start);
  // One generator per thread, seeded once, so threads draw without sharing state. Both rolls are
  // drawn before the lock is taken, whether or not the campaign turns out to be a lottery.
  thread_local std::mt19937_64 rng(std::random_device{}());
  const double roll = std::uniform_real_distribution<double>(0, 1)(rng);
  const double prize_roll = std::uniform_real_distribution<double>(0, 1)(rng);

  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = existing(db, who.enterprise_id, id);
  if (!found) return std::unexpected(found.error());
  // The status is read inside the transaction, so a campaign paused or ended just before is
  // refused here. This refusal and those below return before the insert, so they leave no record
  // and use up no stock.
  if (found->status != "active") return fail(409, "活动未在进行中");
  auto scanned = codes::existing(db, who.enterprise_id, *code);
  if (!scanned) return std::unexpected(scanned.error());
  if (scanned->status == "void") return fail(409, "码已作废: " + *code);
  if (auto ok = rules_admit(found->rules, moment, *country); !ok) return fail(409, ok.error());

  // The limits count by this key. Without a profile the code itself stands for the person, and the
  // code: prefix keeps such keys apart from plain profile ids.
  const auto person = profile->value_or("code:" + *code);
  if (const auto f = found->rules.find("frequency"); f != found->rules.end()) {
    auto total = count_of(
        db.query("SELECT COUNT(*) FROM campaign_redemptions WHERE campaign_id = ?1 AND person = ?2",
                 id, person));
    if (!total) return storage_failure(total.error());
    // Every recorded attempt counts, lost and out-of-stock ones too. With perPerson 3, the third
    // attempt finds 2 rows and passes, while the fourth finds 3 and is refused.
    if (f->contains("perPerson") && *total >= (*f)["perPerson"].get<std::int64_t>())
      return fail(409, "已达每人参与次数上限");
    auto today = count_of(db.query(
        "SELECT COUNT(*) FROM campaign_redemptions WHERE campaign_id = ?1 AND person = ?2 AND "
        "ts >= ?3",
        id, person, day_start));
    if (!today) return storage_failure(today.error());
    if (f->contains("perDay") && *today >= (*f)["perDay"].get<std::int64_t>())
      return fail(409, "已达每人每日参与次数上限");
  }

  std::string status = "won";
  std::optional<std::string> prize;
  // The roll is at least 0 and below 1, so a winRate of 0.25 loses on 0.25 and above and wins
  // about one time in four. A missing winRate counts as 0 and every roll loses. Other campaign
  // types skip the roll.
  if (found->type == "lottery" && roll >= found->reward.value("winRate", 0.0)) status = "lost";
  if (status == "won") {
    auto taken = db.run(
        "UPDATE campaigns SET inventory_used = inventory_used + 1 WHERE id = ?1 AND "
        "(inventory_total IS NULL OR inventory_used < inventory_total)",
        id);
    if (!taken) return storage_failure(taken.error());
    // The campaign was found in this same transaction, so no updated row means the stock is used
    // up. With a total of 2, used goes 0, 1, 2 and the third winner gets out_of_stock. The attempt
    // is still recorded.
    if (*taken == 0) status = "out_of_stock";
  }
  // A prize is picked only after stock has been taken, so lost and out-of-stock records carry
  // none.
  if (status == "won" && found->type == "lottery") prize = pick_prize(found->reward, prize_roll);
  const auto rid = crypto::random_id("red_", 8);
  if (auto r = db.run(
          "INSERT INTO campaign_redemptions (id, campaign_id, enterprise_id, profile_id, code, "
          "person, country, status, prize, ts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
          rid, id, who.enterprise_id, *profile, *code, person, *country, status, prize, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  json out = {{"id", rid}, {"status", status}};
  if (prize) out["prize"] = *prize;
  return Reply::of(out);
}

// Playbooks carry no enterprise filter: every enterprise sees the same list, ordered by position
// with the id as tie-break.
Result playbooks(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT id, name, description, category, params FROM campaign_playbooks "
                   "ORDER BY position, id"),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"name", s.text(1)},
                    {"description", s.text(2)},
                    {"category", s.text(3)},
                    {"params", json::parse(s.text(4), nullptr, false)}};
      });
}

Result from_playbook(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto playbook = required_text(*body, "playbookId");
  if (!playbook) return std::unexpected(playbook.error());
  const auto given = body->value("params", json::object());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto s = first_row(
      db.query("SELECT name, params, recipe FROM campaign_playbooks WHERE id = ?1", *playbook),
      "玩法不存在: " + *playbook);
  if (!s) return std::unexpected(s.error());
  // The columns are not passed in SELECT order: the recipe is column 2 and comes before the
  // parameter definitions in column 1. The values the client gave come last.
  auto draft = draft_from_playbook(s->text(0), json::parse(s->text(2), nullptr, false),
                                   json::parse(s->text(1), nullptr, false), given);
  if (!draft) return fail(400, draft.error());
  // The name length is checked here because this draft does not pass through read_draft, where
  // create applies the limit.
  if ((*draft)["name"].get<std::string>().size() > kMaxName) return fail(400, "名称过长");
  auto id = insert_campaign(db, c.user(), *draft, *playbook);
  if (!id) return storage_failure(id.error());
  return answer_campaign(db, c.user().enterprise_id, *id, 201);
}

}  // namespace

// The scopes split the work: reading, drafting (which covers edit and delete), running a campaign,
// and approving. Redeem asks for the same scopes as activate and status changes.
void add_campaign_routes(Router& r) {
  r.add({"GET", "/quilora/campaigns", Access::Signed, kReadScopes, false, list});
  r.add({"POST", "/quilora/campaigns", Access::Signed, kDraftScopes, false, create});
  r.add({"GET", "/quilora/campaigns/playbooks", Access::Signed, kReadScopes, false, playbooks});
  r.add({"POST", "/quilora/campaigns/from-playbook", Access::Signed, kDraftScopes, false,
         from_playbook});
  r.add({"PUT", "/quilora/campaigns/{campaignId}", Access::Signed, kDraftScopes, false, update});
  r.add({"DELETE", "/quilora/campaigns/{campaignId}", Access::Signed, kDraftScopes, false, remove});
  r.add({"POST", "/quilora/campaigns/{campaignId}/activate", Access::Signed, kManageScopes, false,
         activate});
  r.add({"POST", "/quilora/campaigns/{campaignId}/approve", Access::Signed, kApproveScopes, false,
         approve});
  r.add({"PUT", "/quilora/campaigns/{campaignId}/status", Access::Signed, kManageScopes, false,
         set_status});
  r.add({"GET", "/quilora/campaigns/{campaignId}/redemptions", Access::Signed, kReadScopes, false,
         redemptions});
  r.add({"POST", "/quilora/campaigns/{campaignId}/redeem", Access::Signed, kManageScopes, false,
         redeem});
}

}  // namespace platform_dev::marketing
