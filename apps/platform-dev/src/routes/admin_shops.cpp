// Shops of an enterprise and who may reach them: shares (a member's access
// to one shop), shop groups (named sets of shops, expanded when granting),
// and shop resources granted to a role.
#include <algorithm>
#include <set>

#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev::admin {
namespace {

// Serves the shop side of enterprise administration: listing shops, granting and revoking members'
// access, keeping shop groups, and tying shops to roles. Handlers that take a body check its
// fields before they lock the store, and pass storage errors on through storage_failure. Rows stay
// within the caller's enterprise either because the statement filters on enterprise_id or because
// group_exists ran earlier under the same guard. A grant flattens groups and departments into sets
// of ids, and grant_shares then handles one shop and user pair at a time. What is stored is the
// pair alone, so later changes to a group or department do not alter shares already granted.
const std::vector<std::string> kShopManage = {"shop:account:manage", "shared:team:manage"};
const std::vector<std::string> kShopRead = {"shop:account:manage", "shop:account:read",
                                            "shared:team:manage", "shared:team:read"};

// Reads the "limit" query parameter. Text that is missing, empty, signed or not purely digits
// gives the fallback instead of an error, so "-5" on the shop list means 50.
std::int64_t limit_of(const Call& c, std::int64_t fallback, std::int64_t most) {
  const auto text = c.req.query_value("limit").value_or("");
  std::int64_t n = fallback;
  // At most nine digits get through, so the largest value is 999999999 and std::stoll can fail
  // neither on range nor on stray characters.
  if (!text.empty() && text.size() < 10 &&
      std::all_of(text.begin(), text.end(),
                  [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
    n = std::stoll(text);
  // The bounds apply after parsing: for the shop list 0 becomes 1 and 9999 becomes 500.
  return std::clamp<std::int64_t>(n, 1, most);
}

Result shops(Call& c) {
  const auto limit = limit_of(c, 50, 500);
  auto guard = c.app.store().read();
  // The total is counted apart from the rows because the list below is cut at the limit. With 120
  // shops and a limit of 50 the reply has 50 rows and a total of 120. Both queries run under one
  // read guard.
  auto total =
      guard->query("SELECT count(*) FROM shops WHERE enterprise_id = ?1", c.user().enterprise_id);
  if (!total) return storage_failure(total.error());
  // A bare count(*) yields exactly one row, so only the error case needs a test, not whether a row
  // came.
  if (auto r = total->step(); !r) return storage_failure(r.error());
  const auto count = total->int64(0);
  // Sorting by id after name fixes the order of shops with equal names, so the limit cuts at the
  // same place each time.
  auto rows = codes::json_rows(
      guard->query("SELECT id, name, platform_code, platform_name, marketplace, status FROM shops "
                   "WHERE enterprise_id = ?1 ORDER BY name, id LIMIT ?2",
                   c.user().enterprise_id, limit),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},           {"name", s.text(1)},
                    {"platformCode", s.text(2)}, {"platformName", s.text(3)},
                    {"marketplace", s.text(4)},  {"status", s.text(5)}};
      });
  // A failed query comes back as the error Result and is handed on unchanged; only a success has a
  // body to parse.
  if (!rows) return rows;
  // The rows arrive as an already serialised body. It is parsed again so that it nests under
  // "data" as an array and not as a quoted string.
  return Reply::of({{"data", json::parse(rows->body)}, {"total", count}});
}

// Lists shares newest first, with id as the tie-break. The inner join leaves out a share whose
// shop is no longer in the enterprise, while the left join keeps one whose user row is gone.
Result shares(Call& c) {
  const auto limit = limit_of(c, 200, 2000);
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT s.id, s.shop_id, sh.name, s.user_id, u.display_name, u.email, "
                   "s.permission, s.status, s.expires_at, s.created_at FROM shop_shares s JOIN "
                   "shops sh ON sh.id = s.shop_id AND sh.enterprise_id = s.enterprise_id LEFT "
                   "JOIN users u ON u.id = s.user_id WHERE s.enterprise_id = ?1 ORDER BY "
                   "s.created_at DESC, s.id LIMIT ?2",
                   c.user().enterprise_id, limit),
      [](const sql::Stmt& s) {
        json out = {{"id", s.text(0)},
                    {"shopId", s.text(1)},
                    {"shopName", s.text(2)},
                    {"userId", s.text(3)},
                    {"userDisplayName", s.text(4)},
                    {"userEmail", s.text(5)},
                    {"permission", s.text(6)},
                    {"status", s.text(7)},
                    {"createdAt", iso8601_utc(s.int64(9))}};
        // The key is sent in either case, as null when the share has no expiry, so clients need
        // not tell a missing key from an empty one.
        out["expiresAt"] = s.is_null(8) ? json() : json(iso8601_utc(s.int64(8)));
        return out;
      });
}

// The match is exact and case-sensitive, so "Read" is refused. The accepted word is stored
// unchanged in shop_shares.permission.
bool valid_permission(const std::string& p) {
  return p == "read" || p == "write" || p == "admin";
}

// Collects the ids one query returns.
std::expected<void, sql::Error> collect(std::set<std::string>& out,
                                        std::expected<sql::Stmt, sql::Error> stmt) {
  // Callers pass the result of db.query straight in, so a statement that could not be prepared is
  // reported here.
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    // Running out of rows is the one successful way out of the loop.
    if (!*more) return {};
    // The set absorbs repeats: a shop named directly and again through two groups is still granted
    // once.
    out.insert(stmt->text(0));
  }
}

}  // namespace

// Tries each shop and user pair by itself and sorts it into created, skipped or failed. Two shops
// and three users make six inserts, and on success the three results add up to six. It opens no
// transaction of its own; grant wraps the call in one and commits only after it succeeds, so that
// an error midway does not keep half the pairs.
std::expected<ShareCount, sql::Error> grant_shares(sql::Db& db, std::string_view eid,
                                                   const std::set<std::string>& shop_ids,
                                                   const std::set<std::string>& user_ids,
                                                   const std::string& permission,
                                                   const std::string& granted_by) {
  ShareCount n;
  for (const auto& shop : shop_ids)
    for (const auto& user : user_ids) {
      // The SELECT yields a row only if the shop belongs to the enterprise and the user is a
      // member of it, so check and insert are a single statement. OR IGNORE turns a clash with an
      // existing share into zero changed rows instead of an error.
      auto r = db.run(
          "INSERT OR IGNORE INTO shop_shares (id, enterprise_id, shop_id, user_id, "
          "permission, status, created_at, granted_by) SELECT ?1, ?2, ?3, ?4, ?5, "
          "'active', ?6, ?7 WHERE EXISTS (SELECT 1 FROM shops WHERE id = ?3 AND "
          "enterprise_id = ?2) AND EXISTS (SELECT 1 FROM memberships WHERE user_id = "
          "?4 AND enterprise_id = ?2)",
          crypto::random_id("shr_", 8), eid, shop, user, permission, now_ms(), granted_by);
      if (!r) return std::unexpected(r.error());
      if (*r == 1) {
        ++n.created;
        continue;
      }
      // Zero changed rows can mean that the share is already there or that the shop or member is
      // unknown. This lookup tells the two apart.
      auto exists = db.query(
          "SELECT 1 FROM shop_shares WHERE enterprise_id = ?1 AND shop_id = ?2 "
          "AND user_id = ?3",
          eid, shop, user);
      if (!exists) return std::unexpected(exists.error());
      auto row = exists->step();
      if (!row) return std::unexpected(row.error());
      // A skipped share is left as it was: granting "write" to someone whose share says "read"
      // does not change the stored permission.
      if (*row)
        ++n.skipped;
      else
        n.failed.push_back({{"shopId", shop}, {"userId", user}, {"reason", "店铺或成员不存在"}});
    }
  return n;
}

namespace {

// Shares any mix of shops and groups with any mix of users and departments. The whole body is
// checked before the write lock is taken, so a malformed request never holds up other writers.
Result grant(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto shop_ids = text_list(*body, "shopIds");
  if (!shop_ids) return std::unexpected(shop_ids.error());
  auto group_ids = text_list(*body, "shopGroupIds");
  if (!group_ids) return std::unexpected(group_ids.error());
  auto user_ids = text_list(*body, "userIds");
  if (!user_ids) return std::unexpected(user_ids.error());
  auto dept_ids = text_list(*body, "deptIds");
  if (!dept_ids) return std::unexpected(dept_ids.error());
  // A body without a permission grants "read".
  const auto permission = body->value("permission", std::string("read"));
  if (!valid_permission(permission)) return fail(400, "permission 必须是 read、write 或 admin");
  const auto& eid = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  std::set<std::string> shops_set(shop_ids->begin(), shop_ids->end());
  // Each group is looked up together with the enterprise, so an unknown group id, or one of
  // another enterprise, adds no shops and raises no error.
  for (const auto& g : *group_ids)
    if (auto r = collect(shops_set, db.query("SELECT m.shop_id FROM shop_group_members m JOIN "
                                             "shop_groups g ON g.id = m.group_id WHERE g.id = ?1 "
                                             "AND g.enterprise_id = ?2",
                                             g, eid));
        !r)
      return storage_failure(r.error());
  std::set<std::string> users_set(user_ids->begin(), user_ids->end());
  // Only people listed in the department itself are added; departments below it are not followed.
  // A deleted or foreign department adds nobody.
  for (const auto& d : *dept_ids)
    if (auto r =
            collect(users_set, db.query("SELECT m.user_id FROM department_members m JOIN "
                                        "departments d ON d.id = m.department_id WHERE d.id "
                                        "= ?1 AND d.enterprise_id = ?2 AND d.deleted_at IS NULL",
                                        d, eid));
        !r)
      return storage_failure(r.error());
  // This test has to follow the expansion, because ids in the body do not guarantee a result. A
  // request with one empty group and no shops of its own ends here.
  if (shops_set.empty() || users_set.empty()) return fail(400, "请至少选择一个店铺和一个成员");
  auto n = grant_shares(db, eid, shops_set, users_set, permission, c.user().user_id);
  if (!n) return storage_failure(n.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  // Failed pairs are reported beside the others and do not undo them, so the status is 201 even
  // when "created" is 0.
  return Reply::of({{"created", n->created}, {"skipped", n->skipped}, {"failed", n->failed}}, 201);
}

// Deletes the listed shares in one transaction, committed only once every delete has gone through.
Result bulk_revoke(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto ids = text_list(*body, "shareIds");
  if (!ids) return std::unexpected(ids.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  int revoked = 0;
  for (const auto& id : *ids) {
    auto r = db.run("DELETE FROM shop_shares WHERE id = ?1 AND enterprise_id = ?2", id,
                    c.user().enterprise_id);
    if (!r) return storage_failure(r.error());
    // Adds the rows really deleted. An unknown or repeated id adds 0, so the ids a, a, b with both
    // shares present give 2. Unlike revoke, that is not an error.
    revoked += *r;
  }
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of({{"revoked", revoked}});
}

Result revoke(Call& c) {
  auto guard = c.app.store().lock();
  auto r = guard->run("DELETE FROM shop_shares WHERE id = ?1 AND enterprise_id = ?2", c.param("id"),
                      c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  // A share of another enterprise matches no row either, so it gets the same 404 as an id that
  // does not exist.
  if (*r == 0) return fail(404, "授权不存在");
  return Reply::empty();
}

// The number of shops is counted by a subquery per group instead of a join, so a group without
// shops still appears, with 0.
Result groups(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT g.id, g.name, g.description, (SELECT count(*) FROM shop_group_members m "
                   "WHERE m.group_id = g.id), g.created_at FROM shop_groups g WHERE "
                   "g.enterprise_id = ?1 ORDER BY g.name, g.id",
                   c.user().enterprise_id),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"name", s.text(1)},
                    {"description", s.text(2)},
                    {"shopCount", s.int64(3)},
                    {"createdAt", iso8601_utc(s.int64(4))}};
      });
}

// Takes the group id from the route's {id}, so it suits only handlers whose path has that
// parameter. Callers run it under the same guard as the statements that follow, because several of
// those filter by group id alone and rely on this check for the enterprise.
std::expected<void, HttpError> group_exists(sql::Db& db, const Call& c) {
  auto stmt = db.query("SELECT 1 FROM shop_groups WHERE id = ?1 AND enterprise_id = ?2",
                       c.param("id"), c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "店铺群不存在");
  return {};
}

// The check comes first so that an unknown group answers 404 and is not mistaken for a group
// without shops.
Result group_members(Call& c) {
  auto guard = c.app.store().read();
  if (auto g = group_exists(guard.db(), c); !g) return std::unexpected(g.error());
  return codes::json_rows(
      guard->query("SELECT shop_id FROM shop_group_members WHERE group_id = ?1 ORDER BY shop_id",
                   c.param("id")),
      [](const sql::Stmt& s) { return json(s.text(0)); });
}

// Replaces the group's shops with those of the body that belong to the enterprise.
std::expected<void, HttpError> set_group_shops(sql::Db& db, const Call& c, const std::string& id,
                                               const std::vector<std::string>& shop_ids) {
  // This delete names no enterprise, so the caller must already have settled that the group is its
  // own. It also needs the caller's transaction: without one, a failed insert below would leave
  // the group emptied.
  if (auto r = db.run("DELETE FROM shop_group_members WHERE group_id = ?1", id); !r)
    return storage_failure(r.error());
  // Ids of unknown or foreign shops select nothing and are passed over silently, and a repeated id
  // is ignored. The list A, A, X, with X from another enterprise, leaves just A.
  for (const auto& shop : shop_ids)
    if (auto r =
            db.run("INSERT OR IGNORE INTO shop_group_members (group_id, shop_id) SELECT ?1, id "
                   "FROM shops WHERE id = ?2 AND enterprise_id = ?3",
                   id, shop, c.user().enterprise_id);
        !r)
      return storage_failure(r.error());
  return {};
}

// Creates or updates a group in one transaction covering the group row and its shops. An update is
// a full replacement despite being a PATCH: leaving out the description stores an empty one, and
// the shops become those of this request.
Result save_group(Call& c, bool create) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return fail(400, "请填写店铺群名称。");
  auto description = optional_trimmed(*body, "description");
  if (!description) return std::unexpected(description.error());
  auto shop_ids = text_list(*body, "shopIds");
  if (!shop_ids) return std::unexpected(shop_ids.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  std::string id = create ? crypto::random_id("grp_", 6) : c.param("id");
  if (create) {
    if (auto r =
            db.run("INSERT INTO shop_groups (id, enterprise_id, name, description, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   id, c.user().enterprise_id, *name, description->value_or(""), now_ms());
        !r)
      return storage_failure(r.error());
  } else {
    // Must come before the UPDATE, which filters by id alone. It also gives an unknown group a 404
    // instead of an update that silently changes nothing.
    if (auto g = group_exists(db, c); !g) return std::unexpected(g.error());
    if (auto r = db.run("UPDATE shop_groups SET name = ?1, description = ?2 WHERE id = ?3", *name,
                        description->value_or(""), id);
        !r)
      return storage_failure(r.error());
  }
  if (auto s = set_group_shops(db, c, id, *shop_ids); !s) return std::unexpected(s.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of({{"id", id}}, create ? 201 : 200);
}

Result create_group(Call& c) {
  return save_group(c, true);
}
Result update_group(Call& c) {
  return save_group(c, false);
}

// Removes the group's member rows first and the group last, so that no member row outlives the
// group it names. Both deletes go by group id alone and depend on group_exists for the enterprise.
Result delete_group(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto g = group_exists(db, c); !g) return std::unexpected(g.error());
  // Shares granted through the group stay: they were granted shop by shop.
  for (auto sql : {"DELETE FROM shop_group_members WHERE group_id = ?1",
                   "DELETE FROM shop_groups WHERE id = ?1"})
    if (auto r = db.run(sql, c.param("id")); !r) return storage_failure(r.error());
  return Reply::empty();
}

// Lists what one role has been granted. The "roleId" parameter is compared with role_name, so it
// carries the role's name. A grant whose shop is gone is still listed, with an empty resourceName,
// and can therefore still be removed by its id.
Result resource_grants(Call& c) {
  const auto role = c.req.query_value("roleId").value_or("");
  if (role.empty()) return fail(400, "缺少 roleId");
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT g.id, g.resource_type, g.resource_id, sh.name FROM role_resource_grants "
                   "g LEFT JOIN shops sh ON sh.id = g.resource_id AND sh.enterprise_id = "
                   "g.enterprise_id WHERE g.enterprise_id = ?1 AND g.role_name = ?2 ORDER BY "
                   "g.created_at",
                   c.user().enterprise_id, role),
      [](const sql::Stmt& s) {
        return json{{"id", s.text(0)},
                    {"resourceType", s.text(1)},
                    {"resourceId", s.text(2)},
                    {"resourceName", s.optional_text(3).value_or("")}};
      });
}

Result add_resource_grant(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto role = required_text(*body, "roleId");
  if (!role) return std::unexpected(role.error());
  auto resource = required_text(*body, "resourceId");
  if (!resource) return std::unexpected(resource.error());
  const auto type = body->value("resourceType", std::string("shop"));
  if (type != "shop") return fail(400, "resourceType 只支持 shop");
  const auto& eid = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // One statement answers both questions and returns a single row with two counts. The role is
  // tested first, so a request with both unknown reports the role.
  auto known = db.query(
      "SELECT (SELECT count(*) FROM ent_roles WHERE enterprise_id = ?1 AND name "
      "= ?2), (SELECT count(*) FROM shops WHERE enterprise_id = ?1 AND id = ?3)",
      eid, *role, *resource);
  if (!known) return storage_failure(known.error());
  if (auto r = known->step(); !r) return storage_failure(r.error());
  if (known->int64(0) == 0) return fail(404, "角色不存在");
  if (known->int64(1) == 0) return fail(404, "店铺不存在");
  const auto id = crypto::random_id("rrg_", 8);
  auto r = db.run(
      "INSERT OR IGNORE INTO role_resource_grants (id, enterprise_id, role_name, "
      "resource_type, resource_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      id, eid, *role, type, *resource, now_ms());
  if (!r) return storage_failure(r.error());
  // Role and shop were confirmed above under the same lock, so an ignored insert is answered as a
  // grant that already exists.
  if (*r == 0) return fail(409, "该店铺已授予此角色");
  return Reply::of({{"id", id}}, 201);
}

Result remove_resource_grant(Call& c) {
  auto guard = c.app.store().lock();
  auto r = guard->run("DELETE FROM role_resource_grants WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("grantId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "授权不存在");
  return Reply::empty();
}

}  // namespace

// Binds the handlers to paths and scopes. The names in braces must match those the handlers pass
// to c.param: {id} for shares and groups, {grantId} for role grants. The shop list names no scope,
// and role grants use the team scopes instead of the shop ones.
void add_shop_routes(Router& r) {
  r.add({"GET", "/seller/shops", Access::Signed, {}, false, shops});
  r.add({"GET", "/enterprise-admin/shop-membership", Access::Signed, kShopRead, false, shares});
  r.add({"POST", "/enterprise-admin/shop-membership", Access::Signed, kShopManage, false, grant});
  r.add({"POST", "/enterprise-admin/shop-membership/bulk-revoke", Access::Signed, kShopManage,
         false, bulk_revoke});
  r.add({"DELETE", "/enterprise-admin/shop-membership/{id}", Access::Signed, kShopManage, false,
         revoke});
  r.add({"GET", "/enterprise-admin/shop-groups", Access::Signed, kShopRead, false, groups});
  r.add({"GET", "/enterprise-admin/shop-groups/{id}/members", Access::Signed, kShopRead, false,
         group_members});
  r.add(
      {"POST", "/enterprise-admin/shop-groups", Access::Signed, kShopManage, false, create_group});
  r.add({"PATCH", "/enterprise-admin/shop-groups/{id}", Access::Signed, kShopManage, false,
         update_group});
  r.add({"DELETE", "/enterprise-admin/shop-groups/{id}", Access::Signed, kShopManage, false,
         delete_group});
  r.add({"GET", "/role-resource-grants", Access::Signed, kTeamRead, false, resource_grants});
  r.add({"POST", "/role-resource-grants", Access::Signed, kTeamManage, false, add_resource_grant});
  r.add({"DELETE", "/role-resource-grants/{grantId}", Access::Signed, kTeamManage, false,
         remove_resource_grant});
}

}  // namespace platform_dev::admin
