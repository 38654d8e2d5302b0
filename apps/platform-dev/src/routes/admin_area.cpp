// Enterprise administration: its tables, its demo rows and the helpers its
// route files share (admin_members.cpp, admin_roles.cpp, admin_departments.cpp).
#include <set>

#include "platform_dev/access.h"
#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"

namespace platform_dev {
namespace admin {

// Gives an error when the path's enterprise is not the caller's and nothing when the call may go
// on, so a value means stop. Handlers with {eid} call it first and then query with the caller's
// own enterprise_id.
std::optional<HttpError> other_enterprise(const Call& c, const std::string& eid) {
  if (eid == c.user().enterprise_id) return std::nullopt;
  return HttpError{403, "无权管理该企业"};
}

// Reads an optional list of strings, keeping order and duplicates. A missing key and null both
// give an empty list, so set_roles without roleIds acts as if no role were chosen. One wrong
// element refuses the list: ["a", 3] gives 400, not ["a"].
std::expected<std::vector<std::string>, HttpError> text_list(const json& body,
                                                             std::string_view key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::vector<std::string>{};
  if (!it->is_array()) return fail(400, std::string(key) + " 必须是文本列表");
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return fail(400, std::string(key) + " 必须是文本列表");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Stops at the first scope the caller may not hand out and names it in the error; an empty list
// passes. The form is tested first, so a malformed name gives 400 even to a site administrator.
// put_direct passes in just the scopes the member did not hold before.
std::optional<HttpError> check_grantable(const Call& c, const std::vector<std::string>& scopes) {
  for (const auto& s : scopes) {
    if (!access::well_formed(s)) return HttpError{400, "权限名不合法: " + s};
    if (access::is_platform_only(s) && !c.user().site_admin())
      return HttpError{403, "平台级权限只能由平台管理员授予: " + s};
  }
  return std::nullopt;
}

// The list is built on the first call and handed out by reference after that. Fields stand in the
// order name, label, description, category, data_scope, scopes. The smaller data_scope wins:
// effective in admin_members.cpp takes the minimum, so where owner (1) and viewer (3) both give
// scopes in a namespace, the level is 1.
const std::vector<RoleTemplate>& system_roles() {
  static const std::vector<RoleTemplate> all = [] {
    auto owner = demo::product_scopes();
    auto viewer = demo::read_scopes();
    return std::vector<RoleTemplate>{
        {"owner", "所有者", "本产品的全部权限", "quilora", 1, owner},
        {"viewer", "观察员", "本产品的只读权限", "quilora", 3, viewer},
        {"member", "成员", "查看团队成员与部门", "shared", 5, {"shared:team:read"}},
        {"enterprise_admin",
         "企业管理员",
         "管理成员、角色、部门、店铺授权与审计",
         "shared",
         1,
         {"shared:team:read", "shared:team:create", "shared:team:manage", "shop:account:manage",
          "shop:share:manage", "shop:share:approve", "shared:audit:read", "shared:audit:export",
          "shared:settings:manage", "shared:integrations:manage", "shared:credential:manage",
          "shared:cloud-account:manage"}},
        {"enterprise_ops_clerk",
         "运营专员",
         "旧版运营角色",
         "ops",
         5,
         {"ops:listing:read", "ops:order:read", "ops:dashboard:read"}},
    };
  }();
  return all;
}

// Can be run again for the same enterprise: a role whose id or name is already there is skipped.
// An edited template therefore does not reach enterprises that have the role. The first failure
// ends the loop, and no transaction is opened here, so undoing earlier rows is up to the caller.
std::expected<void, sql::Error> ensure_system_roles(sql::Db& db, std::string_view enterprise_id) {
  for (const auto& t : system_roles()) {
    // The id is derived and not random: enterprise acme and template viewer give role-acme-viewer,
    // so a repeat meets the same key.
    auto r = db.run(
        "INSERT OR IGNORE INTO ent_roles (id, enterprise_id, name, label, description, is_system, "
        "category, data_scope, scopes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8, ?9)",
        "role-" + std::string(enterprise_id) + "-" + t.name, enterprise_id, t.name, t.label,
        t.description, t.category, t.data_scope, json(t.scopes).dump(), now_ms());
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

// Turns role ids into the names that memberships store. There are three outcomes: a storage error,
// an empty optional when some id is unknown, or the names. Callers must test both layers, as
// invite and set_roles do. An empty list of ids gives an empty list of names, not an empty
// optional.
std::expected<std::optional<std::vector<std::string>>, sql::Error> role_names_of(
    sql::Db& db, std::string_view enterprise_id, const std::vector<std::string>& ids) {
  std::vector<std::string> names;
  for (const auto& id : ids) {
    auto stmt = db.query("SELECT name FROM ent_roles WHERE enterprise_id = ?1 AND id = ?2",
                         enterprise_id, id);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // One unknown id fails the whole list; skipping it would assign fewer roles than were asked
    // for.
    if (!*row) return std::optional<std::vector<std::string>>{};
    auto name = stmt->text(0);
    // The same id given twice yields its name once, and the order of first mention is kept.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return std::optional<std::vector<std::string>>{std::move(names)};
}

}  // namespace admin

namespace {

using namespace admin;

// Gives the demo enterprises their system roles and departments, and keeps as
// direct grants only what the members' roles do not already give.
std::expected<void, sql::Error> seed(sql::Db& db) {
  // Role rows come first, since the pass over the memberships below asks what each member's roles
  // give.
  for (auto eid : {demo::kEnterpriseId, demo::kLabsEnterpriseId, demo::kSsoEnterpriseId})
    if (auto r = ensure_system_roles(db, eid); !r) return r;
  // The platform administrator also administers the demo enterprise.
  if (auto r = db.run("UPDATE memberships SET roles = ?1 WHERE user_id = ?2 AND enterprise_id = ?3",
                      json({"platform_admin", "enterprise_admin"}).dump(), demo::user_id("admin"),
                      demo::kEnterpriseId);
      !r)
    return std::unexpected(r.error());
  struct Row {
    std::string user, enterprise;
    std::vector<std::string> roles, scopes;
  };
  // The rows are collected and the block closes the statement before the updates start: SQLite
  // leaves it undefined whether a running SELECT sees rows of its own table that change meanwhile.
  std::vector<Row> rows;
  {
    auto stmt = db.query("SELECT user_id, enterprise_id, roles, scopes FROM memberships");
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      rows.push_back(
          {stmt->text(0), stmt->text(1), json_strings(stmt->text(2)), json_strings(stmt->text(3))});
    }
  }
  for (const auto& row : rows) {
    // The empty last argument leaves the direct grants out, so the result is what the roles alone
    // give.
    auto from_roles = access::effective_scopes(db, row.user, row.enterprise, row.roles, {});
    if (!from_roles) return std::unexpected(from_roles.error());
    // If the roles give a and b and the row lists b and c, direct becomes just c. Left in place, b
    // would outlive the removal of the role that gives it.
    const std::set<std::string> given(from_roles->begin(), from_roles->end());
    std::vector<std::string> direct;
    for (const auto& s : row.scopes)
      if (!given.contains(s)) direct.push_back(s);
    // COALESCE fills joined_at where it is NULL and leaves an existing time alone.
    if (auto r =
            db.run("UPDATE memberships SET scopes = ?1, joined_at = COALESCE(joined_at, ?2) WHERE "
                   "user_id = ?3 AND enterprise_id = ?4",
                   json(direct).dump(), now_ms(), row.user, row.enterprise);
        !r)
      return std::unexpected(r.error());
  }
  const auto now = now_ms();
  // parent and leader may be null, for a root and for a department without a leader. leader is a
  // demo user name that demo::user_id turns into an id, while parent is already a department id.
  struct Dept {
    const char* id;
    const char* name;
    const char* parent;
    const char* path;
    const char* leader;
  };
  // The paths are written by hand and have to match what create in admin_departments.cpp would
  // build: dep-east under /dep-hq is /dep-hq/dep-east. The tree listing and the moves rely on that
  // form.
  for (const auto& d : {Dept{"dep-hq", "总部", nullptr, "/dep-hq", "admin"},
                        Dept{"dep-east", "华东运营部", "dep-hq", "/dep-hq/dep-east", "operator"},
                        Dept{"dep-south", "华南运营部", "dep-hq", "/dep-hq/dep-south", nullptr}}) {
    // A null pointer becomes an empty optional so that the column gets NULL. This is a plain
    // INSERT, unlike the one for roles, so seeding the same database twice ends in a primary key
    // error.
    auto r = db.run(
        "INSERT INTO departments (id, enterprise_id, name, parent_id, tree_path, leader_user_id, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        d.id, demo::kEnterpriseId, d.name,
        d.parent ? std::optional<std::string>(d.parent) : std::nullopt, d.path,
        d.leader ? std::optional<std::string>(demo::user_id(d.leader)) : std::nullopt, now);
    if (!r) return std::unexpected(r.error());
  }
  // The two managers are also the leaders set above. Each user has one department here, marked
  // primary, just as add_member marks a user's first department.
  for (auto [dept, user, primary, manager] :
       {std::tuple{"dep-hq", "admin", true, true}, std::tuple{"dep-east", "operator", true, true},
        std::tuple{"dep-south", "viewer", true, false}}) {
    auto r = db.run(
        "INSERT INTO department_members (department_id, user_id, is_primary, is_manager, added_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        dept, demo::user_id(user), primary, manager, now);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

// Demo shops, a few shares and a shop group, and a pending request.
std::expected<void, sql::Error> seed_shops(sql::Db& db) {
  const auto now = now_ms();
  struct Shop {
    const char *id, *name, *code, *platform, *market, *status;
  };
  for (const auto& s : {Shop{"shop-tmall-flagship", "天猫旗舰店", "tmall", "天猫", "CN", "active"},
                        Shop{"shop-jd-self", "京东自营店", "jd", "京东", "CN", "active"},
                        Shop{"shop-douyin", "抖音小店", "douyin", "抖音", "CN", "active"},
                        Shop{"shop-amazon-us", "Amazon US", "amazon", "Amazon", "US", "active"},
                        Shop{"shop-wechat-mall", "微信商城", "wechat", "微信", "CN", "paused"}}) {
    auto r = db.run(
        "INSERT INTO shops (id, enterprise_id, name, platform_code, platform_name, marketplace, "
        "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        s.id, demo::kEnterpriseId, s.name, s.code, s.platform, s.market, s.status, now);
    if (!r) return std::unexpected(r.error());
  }
  // The table allows one row for a shop and a user, so a further permission for the same pair
  // would have to replace the first.
  for (auto [shop, user, permission] : {std::tuple{"shop-tmall-flagship", "operator", "admin"},
                                        std::tuple{"shop-jd-self", "operator", "write"},
                                        std::tuple{"shop-tmall-flagship", "viewer", "read"}}) {
    auto r = db.run(
        "INSERT INTO shop_shares (id, enterprise_id, shop_id, user_id, permission, status, "
        "created_at, granted_by) VALUES (?1, ?2, ?3, ?4, ?5, 'active', ?6, ?7)",
        crypto::random_id("shr_", 8), demo::kEnterpriseId, shop, demo::user_id(user), permission,
        now, demo::user_id("admin"));
    if (!r) return std::unexpected(r.error());
  }
  // The group id is fixed because the member rows below repeat it. shop_group_members has no
  // enterprise column, so this row is what ties the group's shops to an enterprise.
  if (auto r = db.run("INSERT INTO shop_groups (id, enterprise_id, name, description, created_at) "
                      "VALUES ('grp-cn', ?1, '国内电商', '天猫、京东与抖音', ?2)",
                      demo::kEnterpriseId, now);
      !r)
    return std::unexpected(r.error());
  for (auto shop : {"shop-tmall-flagship", "shop-jd-self", "shop-douyin"})
    if (auto r = db.run("INSERT INTO shop_group_members (group_id, shop_id) VALUES ('grp-cn', ?1)",
                        shop);
        !r)
      return std::unexpected(r.error());
  // The viewer has no share for shop-douyin above, so the request asks for something new.
  // decided_by and decided_at stay NULL while it is pending.
  if (auto r =
          db.run("INSERT INTO permission_requests (id, enterprise_id, requester_user_id, "
                 "target_type, target_ids, requested_permission, reason, state, created_at) "
                 "VALUES ('prq-demo', ?1, ?2, 'shop', ?3, 'read', '需要查看抖音店铺数据', "
                 "'pending', ?4)",
                 demo::kEnterpriseId, demo::user_id("viewer"), json({"shop-douyin"}).dump(), now);
      !r)
    return std::unexpected(r.error());
  return {};
}

std::expected<void, sql::Error> seed_all(sql::Db& db) {
  if (auto r = seed(db); !r) return r;
  return seed_shops(db);
}

// Handlers of a route group can be reached once its add function is called here.
void add_routes(Router& r) {
  add_member_routes(r);
  add_role_routes(r);
  add_department_routes(r);
  add_shop_routes(r);
  add_sub_admin_routes(r);
  add_request_routes(r);
}

}  // namespace

// Ties the area together: its name, two labelled SQL scripts, the route registration and the demo
// data. In these tables a NULL time means still open: deleted_at for departments, revoked_at for
// sub-admin grants, accepted_at for invitations. No foreign keys are declared, so handlers remove
// dependent rows themselves, as remove_member in admin_members.cpp does.
Area admin_area() {
  // Memberships and role_resource_grants refer to roles by name, which works because ent_roles is
  // unique on enterprise and name. Shop ids are unique within one enterprise only, so a join to
  // shops must match both columns.
  return {"enterprise-admin",
          {{"admin-1", R"sql(
CREATE TABLE ent_roles (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  label TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  is_system INTEGER NOT NULL DEFAULT 0,
  category TEXT NOT NULL DEFAULT '',
  data_scope INTEGER NOT NULL DEFAULT 5,
  sensitive_fields TEXT NOT NULL DEFAULT '[]',
  scopes TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, name)
);
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  email TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  invited_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  accepted_at INTEGER
);
CREATE TABLE departments (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_id TEXT,
  tree_path TEXT NOT NULL,
  leader_user_id TEXT,
  description TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE INDEX departments_by_enterprise ON departments (enterprise_id, deleted_at);
CREATE TABLE department_members (
  department_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0,
  is_manager INTEGER NOT NULL DEFAULT 0,
  added_at INTEGER NOT NULL,
  PRIMARY KEY (department_id, user_id)
);
CREATE TABLE sub_admin_grants (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  module_scopes TEXT NOT NULL DEFAULT '[]',
  data_scope INTEGER NOT NULL DEFAULT 5,
  managed_dept_ids TEXT NOT NULL DEFAULT '[]',
  managed_shop_ids TEXT NOT NULL DEFAULT '[]',
  module_data_scopes TEXT,
  notes TEXT NOT NULL DEFAULT '',
  granted_by TEXT NOT NULL,
  granted_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX sub_admin_grants_by_user ON sub_admin_grants (enterprise_id, user_id);
CREATE TABLE role_resource_grants (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  role_name TEXT NOT NULL,
  resource_type TEXT NOT NULL,
  resource_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, role_name, resource_type, resource_id)
);
)sql"},
           {"admin-2", R"sql(
CREATE TABLE shops (
  id TEXT NOT NULL,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  platform_code TEXT NOT NULL DEFAULT '',
  platform_name TEXT NOT NULL DEFAULT '',
  marketplace TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active',
  created_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, id)
);
CREATE TABLE shop_shares (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  shop_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  permission TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  expires_at INTEGER,
  created_at INTEGER NOT NULL,
  granted_by TEXT NOT NULL,
  UNIQUE (enterprise_id, shop_id, user_id)
);
CREATE TABLE shop_groups (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE shop_group_members (
  group_id TEXT NOT NULL,
  shop_id TEXT NOT NULL,
  PRIMARY KEY (group_id, shop_id)
);
CREATE TABLE permission_requests (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  requester_user_id TEXT NOT NULL,
  target_type TEXT NOT NULL,
  target_ids TEXT NOT NULL,
  requested_permission TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  decided_by TEXT,
  decided_at INTEGER,
  decision_note TEXT NOT NULL DEFAULT ''
);
CREATE INDEX permission_requests_by_state ON permission_requests (enterprise_id, state);
)sql"}},
          add_routes,
          seed_all};
}

}  // namespace platform_dev
