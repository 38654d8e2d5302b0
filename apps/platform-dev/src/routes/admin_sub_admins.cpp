// Sub-administrators: members granted module patterns ("shop:*",
// "ads:campaign:*") with a data scope of their own, optionally per module.
// The patterns count among the member's effective scopes while the grant is
// active (access.h).
#include "platform_dev/access.h"
#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev::admin {
namespace {

// Manages grants that make a member a sub-administrator, one row per grant in sub_admin_grants.
// For create and update, draft_of first turns the body into a checked Draft, and only then is the
// store locked and the row written. Lists and per-module scopes are kept as JSON text, which list
// decodes again, with a fallback for text that does not parse. Revoking stamps revoked_at and
// keeps the row, so old grants stay listed while the other statements treat a null revoked_at as
// active.
json parsed(const std::string& text, json fallback) {
  auto v = json::parse(text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

Result list(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query(
          "SELECT g.id, g.user_id, u.display_name, u.email, g.module_scopes, g.data_scope, "
          "g.managed_dept_ids, g.managed_shop_ids, g.module_data_scopes, g.notes, "
          "g.granted_at, g.revoked_at FROM sub_admin_grants g LEFT JOIN users u ON u.id = "
          "g.user_id WHERE g.enterprise_id = ?1 ORDER BY g.granted_at DESC, g.id",
          c.user().enterprise_id),
      [](const sql::Stmt& s) {
        json g = {{"id", s.text(0)},
                  {"userId", s.text(1)},
                  {"userDisplayName", s.optional_text(2).value_or("")},
                  {"userEmail", s.optional_text(3).value_or("")},
                  {"moduleScopes", json_strings(s.text(4))},
                  {"dataScope", s.int64(5)},
                  {"managedDeptIds", json_strings(s.text(6))},
                  {"managedShopIds", json_strings(s.text(7))},
                  {"notes", s.text(9)},
                  {"grantedAt", iso8601_utc(s.int64(10))}};
        // The key is left out when no per-module scope is stored, while text that does not parse
        // shows as an empty object.
        if (!s.is_null(8)) g["moduleDataScopes"] = parsed(s.text(8), json::object());
        g["revokedAt"] = s.is_null(11) ? json() : json(iso8601_utc(s.int64(11)));
        return g;
      });
}

// Fixed presets whose moduleScopes and dataScope have the shape that draft_of reads. None uses
// level 2, the one level that would need departments and shops as well.
Result templates(Call&) {
  return Reply::of(json::array({
      {{"id", "shop-ops"},
       {"label", "店铺运营"},
       {"description", "店铺与运营模块,本部门数据"},
       {"moduleScopes", {"shop:*", "ops:*"}},
       {"dataScope", 3}},
      {{"id", "finance"},
       {"label", "财务"},
       {"description", "财务模块,全部数据"},
       {"moduleScopes", {"finance:*"}},
       {"dataScope", 1}},
      {{"id", "team-helper"},
       {"label", "团队协管"},
       {"description", "团队管理,本部门及下级"},
       {"moduleScopes", {"shared:team:*"}},
       {"dataScope", 4}},
  }));
}

// The checked content of a request, as create and update store it. The level lies between 1 and 5,
// with 5 applying when the body names none. Departments and shops are filled only at level 2, and
// an empty per_module is stored as NULL.
struct Draft {
  std::vector<std::string> patterns;
  int level = 5;
  std::vector<std::string> depts, shops;
  std::optional<json> per_module;
  std::string notes;
};

// The type test must come first, because get<int> throws on a value such as a string. A float is
// refused too, even 3.0.
bool valid_level(const json& v) {
  return v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 5;
}

// Checks the body field by field and returns the first problem as the error to send. The call is
// needed for check_grantable, whose refusal is passed on as it is.
std::expected<Draft, HttpError> draft_of(const Call& c, const json& body) {
  Draft d;
  auto patterns = text_list(body, "moduleScopes");
  if (!patterns) return std::unexpected(patterns.error());
  if (patterns->empty()) return fail(400, "请至少选择一个模块");
  if (auto refused = check_grantable(c, *patterns)) return std::unexpected(*refused);
  d.patterns = std::move(*patterns);
  const auto level = body.find("dataScope");
  if (level != body.end() && !valid_level(*level)) return fail(400, "dataScope 必须是 1 到 5");
  if (level != body.end()) d.level = level->get<int>();
  // Both lists are read at every level, so a malformed one is refused even where the level then
  // discards it.
  auto depts = text_list(body, "managedDeptIds");
  if (!depts) return std::unexpected(depts.error());
  auto shops = text_list(body, "managedShopIds");
  if (!shops) return std::unexpected(shops.error());
  // Only the custom level carries departments and shops.
  if (d.level == 2) {
    d.depts = std::move(*depts);
    d.shops = std::move(*shops);
  }
  if (const auto per = body.find("moduleDataScopes"); per != body.end() && !per->is_null()) {
    if (!per->is_object()) return fail(400, "moduleDataScopes 必须是对象");
    json kept = json::object();
    for (const auto& [pattern, v] : per->items()) {
      // An entry for a pattern that is not being granted is dropped before its value is looked at.
      // With moduleScopes holding only "shop:*", an "ads:*" entry vanishes without an error, even
      // a malformed one.
      if (std::find(d.patterns.begin(), d.patterns.end(), pattern) == d.patterns.end()) continue;
      if (!v.is_object() || !valid_level(v.value("dataScope", json())))
        return fail(400, "moduleDataScopes 的 dataScope 必须是 1 到 5");
      // The entry is built anew from known keys, so anything else the client sent is not stored.
      json entry = {{"dataScope", v["dataScope"]}};
      if (v["dataScope"] == 2) {
        entry["managedDeptIds"] = v.value("managedDeptIds", json::array());
        entry["managedShopIds"] = v.value("managedShopIds", json::array());
      }
      kept[pattern] = entry;
    }
    // If no entry survived, per_module stays unset, so the column becomes NULL and list leaves the
    // key out.
    if (!kept.empty()) d.per_module = kept;
  }
  auto notes = optional_trimmed(body, "notes");
  if (!notes) return std::unexpected(notes.error());
  d.notes = notes->value_or("");
  return d;
}

// Gives a member a grant, allowing one active grant at a time. The counts and the insert share one
// write lock, so no other writer can add a grant between them.
Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto user = required_text(*body, "userId");
  if (!user) return fail(400, "请选择成员");
  auto d = draft_of(c, *body);
  if (!d) return std::unexpected(d.error());
  const auto& eid = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Only grants not yet revoked are counted, so a former sub-administrator can be given a new one.
  auto check = db.query(
      "SELECT (SELECT count(*) FROM memberships WHERE user_id = ?1 AND "
      "enterprise_id = ?2), (SELECT count(*) FROM sub_admin_grants WHERE user_id "
      "= ?1 AND enterprise_id = ?2 AND revoked_at IS NULL)",
      *user, eid);
  if (!check) return storage_failure(check.error());
  if (auto r = check->step(); !r) return storage_failure(r.error());
  if (check->int64(0) == 0) return fail(400, "该用户不是企业成员");
  if (check->int64(1) > 0) return fail(409, "该成员已是子管理员;请编辑其现有授权,而非重复新建。");
  const auto id = crypto::random_id("sa_", 8);
  if (auto r =
          db.run("INSERT INTO sub_admin_grants (id, enterprise_id, user_id, module_scopes, "
                 "data_scope, managed_dept_ids, managed_shop_ids, module_data_scopes, notes, "
                 "granted_by, granted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                 id, eid, *user, json(d->patterns).dump(), d->level, json(d->depts).dump(),
                 json(d->shops).dump(),
                 d->per_module ? std::optional<std::string>(d->per_module->dump()) : std::nullopt,
                 d->notes, c.user().user_id, now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}}, 201);
}

// Replaces everything but the member and the grant's origin. Fields left out are reset, not kept:
// without dataScope the level returns to 5, and without notes the text becomes empty.
Result update(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto d = draft_of(c, *body);
  if (!d) return std::unexpected(d.error());
  auto guard = c.app.store().lock();
  auto r = guard->run(
      "UPDATE sub_admin_grants SET module_scopes = ?1, data_scope = ?2, "
      "managed_dept_ids = ?3, managed_shop_ids = ?4, module_data_scopes = ?5, "
      "notes = ?6 WHERE id = ?7 AND enterprise_id = ?8 AND revoked_at IS NULL",
      json(d->patterns).dump(), d->level, json(d->depts).dump(), json(d->shops).dump(),
      d->per_module ? std::optional<std::string>(d->per_module->dump()) : std::nullopt, d->notes,
      c.param("id"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  // Zero changed rows covers an unknown id, one of another enterprise and a revoked grant, which
  // can no longer be edited.
  if (*r == 0) return fail(404, "授权不存在或已撤销");
  return Reply::empty();
}

// Ends a grant by setting its revocation time. The null test keeps the first time: a second call
// changes nothing and gets 404.
Result revoke(Call& c) {
  auto guard = c.app.store().lock();
  auto r = guard->run(
      "UPDATE sub_admin_grants SET revoked_at = ?1 WHERE id = ?2 AND enterprise_id "
      "= ?3 AND revoked_at IS NULL",
      now_ms(), c.param("id"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "授权不存在或已撤销");
  return Reply::empty();
}

}  // namespace

// Reading the list and the templates needs the same team-managing scopes as changing a grant.
void add_sub_admin_routes(Router& r) {
  r.add({"GET", "/sub-admins", Access::Signed, kTeamManage, false, list});
  r.add({"GET", "/sub-admins/templates", Access::Signed, kTeamManage, false, templates});
  r.add({"POST", "/sub-admins", Access::Signed, kTeamManage, false, create});
  r.add({"PATCH", "/sub-admins/{id}", Access::Signed, kTeamManage, false, update});
  r.add({"DELETE", "/sub-admins/{id}", Access::Signed, kTeamManage, false, revoke});
}

}  // namespace platform_dev::admin
