// Roles of an enterprise: the system roles every enterprise gets (and may
// customise, then reset) and its own; each with scopes, a data scope and
// hidden fields. A member's roles are names in its membership.
#include <algorithm>
#include <regex>
#include <set>

#include "platform_dev/access.h"
#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev::admin {
namespace {

// The order here is the contract with role_json, which reads by index. Queries using it must alias
// ent_roles as r, because the subquery that counts resource grants refers to the outer row.
constexpr std::string_view kRoleCols =
    "r.id, r.name, r.label, r.description, r.is_system, r.category, r.data_scope, "
    "r.sensitive_fields, r.scopes, (SELECT count(*) FROM role_resource_grants g WHERE "
    "g.enterprise_id = r.enterprise_id AND g.role_name = r.name)";

// Index 9 is the computed grant count. Sensitive fields and scopes are stored as JSON array text
// and are unpacked into real arrays for the reply.
json role_json(const sql::Stmt& s) {
  return {{"id", s.text(0)},
          {"name", s.text(1)},
          {"label", s.text(2)},
          {"description", s.text(3)},
          {"isSystem", s.int64(4) != 0},
          {"category", s.text(5)},
          {"dataScope", s.int64(6)},
          {"sensitiveFieldsExcluded", json_strings(s.text(7))},
          {"scopes", json_strings(s.text(8))},
          {"resourceGrantCount", s.int64(9)}};
}

Result list_roles(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT " + std::string(kRoleCols) +
                       " FROM ent_roles r WHERE r.enterprise_id = ?1 ORDER BY r.is_system DESC, "
                       "r.created_at, r.name",
                   c.user().enterprise_id),
      role_json);
}

// Refuses when other_enterprise objects to the id in the path. The query itself uses the caller's
// enterprise, so the path id never selects the data.
Result list_enterprise_roles(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  return list_roles(c);
}

// The parts of a role that the write handlers need: the name, because memberships and resource
// grants refer to it, the system flag for delete and reset, and the current scopes for settable.
struct StoredRole {
  std::string name;
  bool system = false;
  std::vector<std::string> scopes;
};

// Searches only the caller's enterprise, so a role id from elsewhere is a plain 404. The handlers
// call it after taking the store lock, so what it returns still holds when they write.
std::expected<StoredRole, HttpError> role_of(sql::Db& db, const Call& c, const std::string& id) {
  auto stmt = db.query(
      "SELECT name, is_system, scopes FROM ent_roles WHERE id = ?1 AND "
      "enterprise_id = ?2",
      id, c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "角色不存在");
  return StoredRole{stmt->text(0), stmt->int64(1) != 0, json_strings(stmt->text(2))};
}

// "sales_east" passes; "Sales", "2nd", "sales__east" and the empty string do not. The length test
// comes first, so the regex never sees more than 64 characters.
bool valid_role_name(const std::string& name) {
  static const std::regex pattern("^[a-z][a-z0-9_]*$");
  return name.size() <= 64 && std::regex_match(name, pattern) &&
         name.find("__") == std::string::npos;
}

// Scopes a write may set: well formed and, for what is new, grantable by the caller.
std::expected<std::vector<std::string>, HttpError> settable(const Call& c,
                                                            const std::vector<std::string>& given,
                                                            const std::vector<std::string>& held) {
  // With held {a, b} and given {b, c, c}, only c is checked, and {b, c} is returned sorted and
  // without repeats. A caller can thus keep a scope on a role that they could not add themselves,
  // and dropping a scope needs no check.
  std::set<std::string> unique(given.begin(), given.end());
  std::vector<std::string> added;
  for (const auto& s : unique)
    if (std::find(held.begin(), held.end(), s) == held.end()) added.push_back(s);
  if (auto refused = check_grantable(c, added)) return std::unexpected(*refused);
  return std::vector<std::string>(unique.begin(), unique.end());
}

Result create_role(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  if (!valid_role_name(*name)) return fail(400, "标识非法(仅小写字母/数字/下划线,不含 __)");
  auto description = optional_trimmed(*body, "description");
  if (!description) return std::unexpected(description.error());
  auto given = text_list(*body, "scopeNames");
  if (!given) return std::unexpected(given.error());
  // A new role holds nothing yet, so every scope given is checked.
  auto scopes = settable(c, *given, {});
  if (!scopes) return std::unexpected(scopes.error());
  const auto id = crypto::random_id("role_", 8);
  auto guard = c.app.store().lock();
  // The name test and the insert are one statement: a taken name inserts no row, and the zero
  // count becomes the 409 below. ?3 is used twice, so the label starts out equal to the name.
  auto r = guard->run(
      "INSERT INTO ent_roles (id, enterprise_id, name, label, description, is_system, scopes, "
      "created_at) SELECT ?1, ?2, ?3, ?3, ?4, 0, ?5, ?6 WHERE NOT EXISTS (SELECT 1 FROM ent_roles "
      "WHERE enterprise_id = ?2 AND name = ?3)",
      id, c.user().enterprise_id, *name, description->value_or(""), json(*scopes).dump(), now_ms());
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(409, "角色标识已存在: " + *name);
  return Reply::of({{"id", id}, {"name", *name}}, 201);
}

// Removes a custom role together with everything that refers to it by name: memberships first,
// then resource grants, then the role. One transaction covers all of it, so no member is left with
// the name of a role that is gone.
Result delete_role(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  const auto& eid = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto role = role_of(db, c, c.param("roleId"));
  if (!role) return std::unexpected(role.error());
  if (role->system) return fail(409, "系统角色不能删除,可以重置");
  // Members holding the role lose it.
  std::vector<std::pair<std::string, std::vector<std::string>>> holders;
  {
    // The holders are collected first and updated after this block, so the SELECT on memberships
    // is finished before the same table is written.
    auto stmt = db.query("SELECT user_id, roles FROM memberships WHERE enterprise_id = ?1", eid);
    if (!stmt) return storage_failure(stmt.error());
    for (;;) {
      auto more = stmt->step();
      if (!more) return storage_failure(more.error());
      if (!*more) break;
      auto roles = json_strings(stmt->text(1));
      // std::erase returns how many entries it removed, so only members who had the role are
      // rewritten, and a repeated name goes completely.
      if (std::erase(roles, role->name) > 0) holders.emplace_back(stmt->text(0), std::move(roles));
    }
  }
  for (const auto& [user, roles] : holders)
    if (auto w =
            db.run("UPDATE memberships SET roles = ?1 WHERE user_id = ?2 AND enterprise_id = ?3",
                   json(roles).dump(), user, eid);
        !w)
      return storage_failure(w.error());
  // Both deletes take the same two parameters, which lets one loop run them. The role can be
  // matched by name because create_role refuses a name already used in the enterprise.
  for (auto sql : {"DELETE FROM role_resource_grants WHERE enterprise_id = ?1 AND role_name = ?2",
                   "DELETE FROM ent_roles WHERE enterprise_id = ?1 AND name = ?2"})
    if (auto w = db.run(sql, eid, role->name); !w) return storage_failure(w.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// Puts label, description, scopes and data scope back to the template and clears the hidden
// fields. It only updates: if the enterprise has no system role of that name, nothing changes and
// it still reports success. The is_system test keeps a custom role of the same name untouched.
std::expected<void, sql::Error> restore(sql::Db& db, std::string_view eid, const RoleTemplate& t) {
  auto r = db.run(
      "UPDATE ent_roles SET label = ?1, description = ?2, scopes = ?3, data_scope = ?4, "
      "sensitive_fields = '[]' WHERE enterprise_id = ?5 AND name = ?6 AND is_system = 1",
      t.label, t.description, json(t.scopes).dump(), t.data_scope, eid, t.name);
  if (!r) return std::unexpected(r.error());
  return {};
}

Result reset_role(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto guard = c.app.store().lock();
  auto role = role_of(guard.db(), c, c.param("roleId"));
  if (!role) return std::unexpected(role.error());
  const auto& all = system_roles();
  const auto t = std::find_if(all.begin(), all.end(),
                              [&](const RoleTemplate& x) { return x.name == role->name; });
  // Both conditions are needed: the row must be marked as a system role, and a template with its
  // name must exist to restore from. The test on t also guards the dereference below.
  if (!role->system || t == all.end()) return fail(409, "只有系统角色可以重置");
  if (auto r = restore(guard.db(), c.user().enterprise_id, *t); !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// Resets every system role in one transaction, so an error partway does not commit a mix of reset
// and customised roles. Custom roles are not changed by restore.
Result reset_all(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // This must come before the loop, since restore cannot create a row that is missing.
  if (auto r = ensure_system_roles(db, c.user().enterprise_id); !r)
    return storage_failure(r.error());
  for (const auto& t : system_roles())
    if (auto r = restore(db, c.user().enterprise_id, t); !r) return storage_failure(r.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// Replaces the data scope and the hidden fields together, so dataScope is required on each call
// even when only the fields change. Nothing here tests the system flag: system roles can be
// customised too, and a reset undoes it.
Result patch_role(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto level = body->find("dataScope");
  if (level == body->end() || !level->is_number_integer() || level->get<int>() < 1 ||
      level->get<int>() > 5)
    return fail(400, "dataScope 必须是 1 到 5");
  auto fields = text_list(*body, "sensitiveFieldsExcluded");
  if (!fields) return std::unexpected(fields.error());
  // Exactly two identifiers joined by one dot: "order.phone" passes, while "order", "order.a.b"
  // and "order.1a" fail.
  static const std::regex field("^[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*$");
  std::set<std::string> unique;
  // Paths are trimmed before they are compared, so " a.b" and "a.b" are stored once. One bad path
  // rejects the whole request before the lock is taken.
  for (const auto& f : *fields) {
    const auto t = trim(f);
    if (!std::regex_match(t, field)) return fail(400, "字段路径不合法: " + f);
    unique.insert(t);
  }
  auto guard = c.app.store().lock();
  // The role's content is not used; the lookup gives a 404 for an unknown id, where the UPDATE
  // alone would match no row and still look successful.
  auto role = role_of(guard.db(), c, c.param("id"));
  if (!role) return std::unexpected(role.error());
  if (auto r = guard->run(
          "UPDATE ent_roles SET data_scope = ?1, sensitive_fields = ?2 WHERE id = ?3 "
          "AND enterprise_id = ?4",
          level->get<int>(), json(std::vector<std::string>(unique.begin(), unique.end())).dump(),
          c.param("id"), c.user().enterprise_id);
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// The list sent becomes the complete set of scopes, so scopes left out are removed and an empty
// list clears the role. Unlike create_role it must lock before calling settable, because the check
// depends on the scopes stored now.
Result put_role_scopes(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto given = text_list(*body, "scopes");
  if (!given) return std::unexpected(given.error());
  auto guard = c.app.store().lock();
  auto role = role_of(guard.db(), c, c.param("id"));
  if (!role) return std::unexpected(role.error());
  auto scopes = settable(c, *given, role->scopes);
  if (!scopes) return std::unexpected(scopes.error());
  if (auto r = guard->run("UPDATE ent_roles SET scopes = ?1 WHERE id = ?2 AND enterprise_id = ?3",
                          json(*scopes).dump(), c.param("id"), c.user().enterprise_id);
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

}  // namespace

// Handlers under /enterprises/{eid} compare the path id through other_enterprise, while those
// under /enterprise-admin have no such id and use the caller's enterprise directly. Reading needs
// kTeamRead and each change needs kTeamManage. The parameter names in the paths, roleId or id,
// must match what the handlers pass to c.param.
void add_role_routes(Router& r) {
  r.add(
      {"GET", "/enterprises/{eid}/roles", Access::Signed, kTeamRead, false, list_enterprise_roles});
  r.add({"POST", "/enterprises/{eid}/roles", Access::Signed, kTeamManage, false, create_role});
  r.add({"DELETE", "/enterprises/{eid}/roles/{roleId}", Access::Signed, kTeamManage, false,
         delete_role});
  r.add({"POST", "/enterprises/{eid}/roles/{roleId}/reset", Access::Signed, kTeamManage, false,
         reset_role});
  r.add({"POST", "/enterprises/{eid}/reset-system-roles", Access::Signed, kTeamManage, false,
         reset_all});
  r.add({"GET", "/enterprise-admin/roles", Access::Signed, kTeamRead, false, list_roles});
  r.add({"PATCH", "/enterprise-admin/roles/{id}", Access::Signed, kTeamManage, false, patch_role});
  r.add({"PUT", "/enterprise-admin/roles/{id}/scopes", Access::Signed, kTeamManage, false,
         put_role_scopes});
}

}  // namespace platform_dev::admin
