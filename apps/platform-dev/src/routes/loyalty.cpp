// Loyalty: the actions that earn points, the rewards catalogue that points
// buy, and the programme's totals from the points ledger.
#include <algorithm>
#include <array>
#include <cctype>

#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev::marketing {
namespace {

// Validates and stores what earns points and what points can buy, and sums the points ledger for
// one enterprise. The handlers that take a body check it before they lock the store, then run a
// single SQL statement bound to the caller's enterprise_id, so no explicit transaction is needed.
// Updates and deletes end in changed_or_missing, which turns the number of rows hit into an empty
// reply or a 404. The ledger itself, loyalty_points, is only read here.
constexpr std::size_t kMaxActionKey = 64;
// Compared with std::string::size, so it counts bytes: a Chinese character takes three in UTF-8,
// and 40 of them fill the limit.
constexpr std::size_t kMaxRewardName = 120;
// The error text in points_field spells this number out, so change both together.
constexpr std::int64_t kMaxPoints = 10'000'000;
// The table has no CHECK on the type, so this list is what limits it in add_reward, whose error
// text repeats the names.
constexpr std::array<std::string_view, 4> kRewardTypes = {"coupon", "store_credit", "gift_card",
                                                          "physical"};

// Letters, digits and "_", "-", ".", ":" only: the key travels in paths.
bool action_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxActionKey) return false;
  for (char ch : key) {
    // std::isalnum is undefined for negative values, which a byte above 127 has where char is
    // signed.
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != ':') return false;
  }
  return true;
}

// Reads a required whole number from lo to kMaxPoints. Actions pass 0, so an action may earn
// nothing; rewards pass 1.
std::expected<std::int64_t, HttpError> points_field(const json& body, const char* key,
                                                    std::int64_t lo) {
  const auto it = body.find(key);
  // The order of the tests matters: presence, then type, then value. 5.0 and "5" are refused as
  // not being integers. An unsigned value too large for int64, such as 2^63, turns negative in the
  // conversion and so falls below lo.
  if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() < lo ||
      it->get<std::int64_t>() > kMaxPoints)
    return fail(400, std::string(key) + " 须为 " + std::to_string(lo) + " 到 10000000 的整数");
  return it->get<std::int64_t>();
}

// There is no default: a missing field, null, 0 and 1 are all refused, so a toggle has to say
// which state it wants.
std::expected<bool, HttpError> enabled_field(const json& body) {
  const auto it = body.find("enabled");
  if (it == body.end() || !it->is_boolean()) return fail(400, "enabled 必须是布尔值");
  return it->get<bool>();
}

// Zero rows means that no row matched both the key and the caller's enterprise, so a row of
// another enterprise gets the same 404 as one that does not exist. SQLite counts matched rows even
// if the values stay the same, so enabling an enabled entry succeeds.
Result changed_or_missing(std::expected<int, sql::Error> r, std::string_view missing) {
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, std::string(missing));
  return Reply::empty();
}

// Lists in order of creation, with rowid settling ties within one millisecond. put_action updates
// rows in place, so an edited action keeps its position.
Result list_actions(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT id, action, points, enabled, updated_at FROM loyalty_earn_actions "
                   "WHERE enterprise_id = ?1 ORDER BY created_at, rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        // The indexes follow the order of the SELECT above; a column added in the middle shifts
        // them.
        return json{{"id", s.text(0)},
                    {"action", s.text(1)},
                    {"points", s.int64(2)},
                    {"enabled", s.int64(3) != 0},
                    {"updatedAt", iso8601_utc(s.int64(4))}};
      });
}

// Configuring a key that exists sets its points anew and keeps it as it was
// otherwise.
Result put_action(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto action = required_text(*body, "action");
  if (!action) return std::unexpected(action.error());
  if (!action_key(*action)) return fail(400, "动作 key 只能含字母、数字和 _ - . :(至多 64 个)");
  auto points = points_field(*body, "points", 0);
  if (!points) return std::unexpected(points.error());
  // Taken once and bound to both time columns, so a new action starts with equal creation and
  // update times.
  const auto now = now_ms();
  auto guard = c.app.store().lock();
  // On a conflict the new random id is discarded and the row keeps its id, enabled flag and
  // creation time. An action disabled at 10 points and posted again with 20 then gives 20 and is
  // still disabled.
  if (auto r = guard->run(
          "INSERT INTO loyalty_earn_actions (id, enterprise_id, action, points, enabled, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?5) "
          "ON CONFLICT (enterprise_id, action) DO UPDATE SET points = excluded.points, "
          "updated_at = excluded.updated_at",
          crypto::random_id("ea_", 6), c.user().enterprise_id, *action, *points, now);
      !r)
    return storage_failure(r.error());
  // Names the action by its key, because the id generated above is not the stored one when the key
  // already existed.
  return Reply::of({{"action", *action}, {"points", *points}});
}

// Sets the flag to the requested state instead of flipping it, so repeating a request gives the
// same result.
Result toggle_action(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto enabled = enabled_field(*body);
  if (!enabled) return std::unexpected(enabled.error());
  auto guard = c.app.store().lock();
  return changed_or_missing(
      guard->run("UPDATE loyalty_earn_actions SET enabled = ?3, updated_at = ?4 "
                 "WHERE enterprise_id = ?1 AND action = ?2",
                 c.user().enterprise_id, c.param("action"), *enabled, now_ms()),
      "赚分动作不存在");
}

// Deleting forgets the row entirely: posting the same key later makes a new one, with a new id,
// enabled and last in the list.
Result delete_action(Call& c) {
  auto guard = c.app.store().lock();
  return changed_or_missing(
      guard->run("DELETE FROM loyalty_earn_actions WHERE enterprise_id = ?1 AND action = ?2",
                 c.user().enterprise_id, c.param("action")),
      "赚分动作不存在");
}

// Disabled rewards are listed too, with their flag, so that they can be switched on again.
Result list_rewards(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT id, name, type, cost_points, enabled FROM loyalty_rewards "
                   "WHERE enterprise_id = ?1 ORDER BY created_at, rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"name", s.text(1)},
                    {"type", s.text(2)},
                    {"costPoints", s.int64(3)},
                    {"enabled", s.int64(4) != 0}};
      });
}

// Shared by add_reward and update_reward so that both hold names to the same limit.
std::expected<std::string, HttpError> reward_name(const json& body) {
  auto name = required_text(body, "name");
  if (!name) return std::unexpected(name.error());
  if (name->size() > kMaxRewardName) return fail(400, "标的名过长");
  return name;
}

// Adds a reward, enabled from the start. Names need not be unique, so sending the same body twice
// makes two rewards with different ids.
Result add_reward(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = reward_name(*body);
  if (!name) return std::unexpected(name.error());
  auto type = required_text(*body, "type");
  if (!type) return std::unexpected(type.error());
  if (std::find(kRewardTypes.begin(), kRewardTypes.end(), *type) == kRewardTypes.end())
    return fail(400, "标的类型只能是 coupon、store_credit、gift_card 或 physical");
  // The table's CHECK also demands at least 1; testing here makes a bad cost a 400 and not a
  // storage failure.
  auto cost = points_field(*body, "costPoints", 1);
  if (!cost) return std::unexpected(cost.error());
  const auto id = crypto::random_id("rw_", 6);
  auto guard = c.app.store().lock();
  if (auto r = guard->run(
          "INSERT INTO loyalty_rewards (id, enterprise_id, name, type, cost_points, enabled, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
          id, c.user().enterprise_id, *name, *type, *cost, now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}}, 201);
}

// Name and cost are both required, even to change one of them. The type stays as it was created,
// and a type in the body is not looked at.
Result update_reward(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = reward_name(*body);
  if (!name) return std::unexpected(name.error());
  auto cost = points_field(*body, "costPoints", 1);
  if (!cost) return std::unexpected(cost.error());
  auto guard = c.app.store().lock();
  return changed_or_missing(
      guard->run("UPDATE loyalty_rewards SET name = ?3, cost_points = ?4 WHERE id = ?1 AND "
                 "enterprise_id = ?2",
                 c.param("rewardId"), c.user().enterprise_id, *name, *cost),
      "兑换标的不存在");
}

// Switches one reward on or off; list_rewards is the handler that returns the catalogue.
Result list_reward(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto enabled = enabled_field(*body);
  if (!enabled) return std::unexpected(enabled.error());
  auto guard = c.app.store().lock();
  return changed_or_missing(
      guard->run("UPDATE loyalty_rewards SET enabled = ?3 WHERE id = ?1 AND enterprise_id = ?2",
                 c.param("rewardId"), c.user().enterprise_id, *enabled),
      "兑换标的不存在");
}

// Removes the reward only. loyalty_redemptions has no foreign key to it and holds its own reward
// name and cost, so redemption rows stay as they are.
Result delete_reward(Call& c) {
  auto guard = c.app.store().lock();
  return changed_or_missing(
      guard->run("DELETE FROM loyalty_rewards WHERE id = ?1 AND enterprise_id = ?2",
                 c.param("rewardId"), c.user().enterprise_id),
      "兑换标的不存在");
}

// Splits the ledger by sign: entries of 100, -30 and 20 give 120 issued, 30 redeemed and a net of
// 90. SUM over no matching entries is NULL, and COALESCE turns that into 0. Members are the
// distinct profiles with at least one entry.
Result summary(Call& c) {
  auto guard = c.app.store().lock();
  auto s = guard->query(
      "SELECT COALESCE(SUM(CASE WHEN delta > 0 THEN delta END), 0), "
      "COALESCE(SUM(CASE WHEN delta < 0 THEN -delta END), 0), COUNT(DISTINCT profile_id) "
      "FROM loyalty_points WHERE enterprise_id = ?1",
      c.user().enterprise_id);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  // An aggregate without GROUP BY yields exactly one row, even for an empty ledger, so only the
  // error needs checking.
  if (!row) return storage_failure(row.error());
  const auto issued = s->int64(0);
  const auto redeemed = s->int64(1);
  return Reply::of({{"totalIssued", issued},
                    {"totalRedeemed", redeemed},
                    {"net", issued - redeemed},
                    {"members", s->int64(2)}});
}

}  // namespace

// The GET routes ask for kReadScopes and the others for kManageScopes. The names {action} and
// {rewardId} must match what the handlers pass to c.param.
void add_loyalty_routes(Router& r) {
  r.add({"GET", "/quilora/loyalty/summary", Access::Signed, kReadScopes, false, summary});
  r.add({"GET", "/quilora/loyalty/earn-actions", Access::Signed, kReadScopes, false, list_actions});
  r.add(
      {"POST", "/quilora/loyalty/earn-actions", Access::Signed, kManageScopes, false, put_action});
  r.add({"PATCH", "/quilora/loyalty/earn-actions/{action}", Access::Signed, kManageScopes, false,
         toggle_action});
  r.add({"DELETE", "/quilora/loyalty/earn-actions/{action}", Access::Signed, kManageScopes, false,
         delete_action});
  r.add({"GET", "/quilora/loyalty/catalog", Access::Signed, kReadScopes, false, list_rewards});
  r.add({"POST", "/quilora/loyalty/catalog", Access::Signed, kManageScopes, false, add_reward});
  r.add({"PUT", "/quilora/loyalty/catalog/{rewardId}", Access::Signed, kManageScopes, false,
         update_reward});
  r.add({"PUT", "/quilora/loyalty/catalog/{rewardId}/enabled", Access::Signed, kManageScopes, false,
         list_reward});
  r.add({"DELETE", "/quilora/loyalty/catalog/{rewardId}", Access::Signed, kManageScopes, false,
         delete_reward});
}

}  // namespace platform_dev::marketing
