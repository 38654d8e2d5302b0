// The department tree of an enterprise, its leaders and members. Deleting
// is soft and refused while a department has sub-departments or members.
// A department's tree path is its ancestors' ids and its own, each after a
// "/", so descendants are the paths that start with it and a "/".
#include <map>

#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev::admin {
namespace {

// A department's JSON while its children are still being gathered, and its parent's id, empty for
// a root.
struct Node {
  json value;
  std::string parent;
};

// Loads the live departments in one query and nests them in memory. Ordering by tree_path puts a
// department before its descendants, since its path is a prefix of theirs, and the nesting loop
// below depends on that.
Result tree(Call& c) {
  auto guard = c.app.store().read();
  // LEFT JOIN keeps departments without a leader; a plain join would drop them together with their
  // place in the tree.
  auto stmt = guard->query(
      "SELECT d.id, d.name, d.parent_id, d.tree_path, d.leader_user_id, u.display_name, "
      "d.description, (SELECT count(*) FROM department_members m WHERE m.department_id = d.id) "
      "FROM departments d LEFT JOIN users u ON u.id = d.leader_user_id WHERE d.enterprise_id = ?1 "
      "AND d.deleted_at IS NULL ORDER BY d.tree_path",
      c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  // The map sorts by id, so the path order has to be kept beside it.
  std::vector<std::string> order;
  std::map<std::string, Node> nodes;
  for (;;) {
    auto more = stmt->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    json d = {{"id", stmt->text(0)},           {"name", stmt->text(1)},
              {"treePath", stmt->text(3)},     {"description", stmt->text(6)},
              {"memberCount", stmt->int64(7)}, {"children", json::array()}};
    d["parentId"] = stmt->is_null(2) ? json() : json(stmt->text(2));
    d["leaderUserId"] = stmt->is_null(4) ? json() : json(stmt->text(4));
    d["leaderDisplayName"] = stmt->is_null(5) ? json() : json(stmt->text(5));
    order.push_back(stmt->text(0));
    nodes[stmt->text(0)] = {std::move(d), stmt->optional_text(2).value_or("")};
  }
  // Deepest first, so each node is complete before it joins its parent.
  json roots = json::array();
  // With hq, hq/east and hq/south loaded, south and then east join hq, whose children [south,
  // east] are turned round to [east, south] when its own turn comes. By then its list is complete,
  // because its descendants stand later in the order.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto& n = nodes[*it];
    auto& kids = n.value["children"];
    std::reverse(kids.begin(), kids.end());
    // A parent id that was not loaded, such as that of a deleted department, leaves the node at
    // the top level instead of dropping it from the answer.
    if (auto p = nodes.find(n.parent); !n.parent.empty() && p != nodes.end())
      p->second.value["children"].push_back(std::move(n.value));
    else
      roots.push_back(std::move(n.value));
  }
  std::reverse(roots.begin(), roots.end());
  return Reply::of(roots);
}

struct Dept {
  std::string path;
};

// Finds a live department of the caller's enterprise or answers 404, the same for an unknown id, a
// deleted one and one of another enterprise. Handlers that take a department id must call this
// before they change or list anything, since several of their later statements match on the id
// alone.
std::expected<Dept, HttpError> dept_of(sql::Db& db, const Call& c, const std::string& id) {
  auto stmt = db.query(
      "SELECT tree_path FROM departments WHERE id = ?1 AND enterprise_id = ?2 AND "
      "deleted_at IS NULL",
      id, c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "部门不存在");
  return Dept{stmt->text(0)};
}

// The parent named in a body: absent or null for a root.
std::expected<std::optional<std::string>, HttpError> parent_of(const json& body) {
  const auto it = body.find("parentId");
  if (it == body.end() || it->is_null()) return std::optional<std::string>{};
  // Empty text is an error and not another way to ask for a root.
  if (!it->is_string() || it->get<std::string>().empty()) return fail(400, "parentId 必须是文本");
  return std::optional<std::string>{it->get<std::string>()};
}

// The body is checked before the lock is taken. The lock is then held from reading the parent's
// path to the insert, so a move of the parent cannot slip in between and leave the new path stale.
Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  auto description = optional_trimmed(*body, "description");
  if (!description) return std::unexpected(description.error());
  auto parent = parent_of(*body);
  if (!parent) return std::unexpected(parent.error());
  const auto id = crypto::random_id("dep_", 6);
  auto guard = c.app.store().lock();
  // A root's path is its own id after a slash; under a parent at /dep-hq the id dep_x gets
  // /dep-hq/dep_x.
  std::string path = "/" + id;
  if (*parent) {
    auto p = dept_of(guard.db(), c, **parent);
    if (!p) return std::unexpected(p.error());
    path = p->path + "/" + id;
  }
  if (auto r = guard->run("INSERT INTO departments (id, enterprise_id, name, parent_id, tree_path, "
                          "description, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                          id, c.user().enterprise_id, *name, *parent, path,
                          description->value_or(""), now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}, {"treePath", path}}, 201);
}

// Writes name, description and parent, then rewrites the paths; the transaction keeps parent_id
// and tree_path in step if one write fails. The path update has no deleted_at condition, so
// deleted descendants move too and their paths stay true to the tree.
Result update(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  auto description = optional_text(*body, "description");
  if (!description) return std::unexpected(description.error());
  auto parent = parent_of(*body);
  if (!parent) return std::unexpected(parent.error());
  const auto& id = c.param("id");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto self = dept_of(db, c, id);
  if (!self) return std::unexpected(self.error());
  // This becomes the new prefix. Moving /a/b under /c gives /c/b; SQLite's substr counts from 1,
  // so cutting at size 4 + 1 turns /a/b/d into /c/b plus /d, and the department's own row into
  // /c/b plus nothing. The old prefix is compared with substr and not LIKE, where the underscore
  // in dep_ ids would match any character.
  std::string path = "/" + id;
  if (*parent) {
    auto p = dept_of(db, c, **parent);
    if (!p) return std::unexpected(p.error());
    // A department below itself would cut its branch off from the root. The slash matters: with
    // self at /a/b, /a/b/d is refused as a descendant, but /a/bc is a different department and
    // allowed.
    if (p->path == self->path || p->path.starts_with(self->path + "/"))
      return fail(400, "不能移动到自身或其下级部门");
    path = p->path + "/" + id;
  }
  if (auto r =
          db.run("UPDATE departments SET name = ?1, description = ?2, parent_id = ?3 WHERE id = ?4",
                 *name, trim(description->value_or("")), *parent, id);
      !r)
    return storage_failure(r.error());
  // The department and every descendant move with their paths.
  if (auto r =
          db.run("UPDATE departments SET tree_path = ?1 || substr(tree_path, ?2) WHERE "
                 "enterprise_id = ?3 AND (tree_path = ?4 OR substr(tree_path, 1, ?5) = ?6)",
                 path, static_cast<std::int64_t>(self->path.size()) + 1, c.user().enterprise_id,
                 self->path, static_cast<std::int64_t>(self->path.size()) + 1, self->path + "/");
      !r)
    return storage_failure(r.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// A second delete of the same department answers 404, as dept_of no longer finds it. The lock
// spans the counts and the update, so no member can join in between.
Result remove(Call& c) {
  const auto& id = c.param("id");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto self = dept_of(db, c, id); !self) return std::unexpected(self.error());
  auto counts = db.query(
      "SELECT (SELECT count(*) FROM departments WHERE parent_id = ?1 AND deleted_at IS NULL), "
      "(SELECT count(*) FROM department_members WHERE department_id = ?1)",
      id);
  if (!counts) return storage_failure(counts.error());
  // A SELECT without FROM yields one row, so only the storage error needs a test.
  if (auto row = counts->step(); !row) return storage_failure(row.error());
  if (counts->int64(0) > 0) return fail(409, "请先删除或移走下级部门");
  if (counts->int64(1) > 0)
    return fail(409, "该部门还有 " + std::to_string(counts->int64(1)) + " 名成员,请先移除");
  if (auto r = db.run("UPDATE departments SET deleted_at = ?1 WHERE id = ?2", now_ms(), id); !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// Answers 400 and not 404, since the user id comes from the body and not from the path. A
// membership that is still pending also passes.
std::expected<void, HttpError> enterprise_member(sql::Db& db, const Call& c,
                                                 const std::string& user) {
  auto stmt = db.query("SELECT 1 FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2", user,
                       c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(400, "该用户不是企业成员");
  return {};
}

// The leader must belong to the enterprise but need not be in the department: no
// department_members row is read or written here, and the former leader is overwritten.
Result set_leader(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto leader = required_text(*body, "leaderUserId");
  if (!leader) return std::unexpected(leader.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto self = dept_of(db, c, c.param("id")); !self) return std::unexpected(self.error());
  if (auto m = enterprise_member(db, c, *leader); !m) return std::unexpected(m.error());
  if (auto r = db.run("UPDATE departments SET leader_user_id = ?1 WHERE id = ?2", *leader,
                      c.param("id"));
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// The query filters by department id alone, so dept_of is what keeps it to the caller's
// enterprise. It also turns an unknown id into a 404 instead of an empty list.
Result members(Call& c) {
  auto guard = c.app.store().read();
  if (auto self = dept_of(guard.db(), c, c.param("id")); !self)
    return std::unexpected(self.error());
  // A leader with a member row counts as manager even when is_manager is 0, so set_leader shows
  // here without touching that row.
  return codes::json_rows(
      guard->query("SELECT m.user_id, u.display_name, u.email, m.is_primary, m.is_manager OR "
                   "d.leader_user_id = m.user_id FROM department_members m JOIN users u ON u.id = "
                   "m.user_id JOIN departments d ON d.id = m.department_id WHERE m.department_id "
                   "= ?1 ORDER BY m.added_at, u.display_name",
                   c.param("id")),
      [](const sql::Stmt& s) {
        return json{{"userId", s.text(0)},
                    {"displayName", s.text(1)},
                    {"email", s.text(2)},
                    {"isPrimary", s.int64(3) != 0},
                    {"isManager", s.int64(4) != 0}};
      });
}

Result add_member(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto user = required_text(*body, "userId");
  if (!user) return std::unexpected(user.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto self = dept_of(db, c, c.param("id")); !self) return std::unexpected(self.error());
  if (auto m = enterprise_member(db, c, *user); !m) return std::unexpected(m.error());
  // The first department a user joins becomes the primary one: NOT EXISTS gives 1 while the user
  // has no rows and 0 after that. If the user is already in this department, the primary key makes
  // the insert a no-op and the row keeps its flags.
  auto r = db.run(
      "INSERT OR IGNORE INTO department_members (department_id, user_id, is_primary, "
      "added_at) VALUES (?1, ?2, NOT EXISTS (SELECT 1 FROM department_members WHERE "
      "user_id = ?2), ?3)",
      c.param("id"), *user, now_ms());
  if (!r) return storage_failure(r.error());
  // One inserted row gives 201; a repeat changes nothing and gives 200.
  return Reply::of(json::object(), *r == 1 ? 201 : 200);
}

Result remove_member(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  if (auto self = dept_of(db, c, c.param("id")); !self) return std::unexpected(self.error());
  auto r = db.run("DELETE FROM department_members WHERE department_id = ?1 AND user_id = ?2",
                  c.param("id"), c.param("userId"));
  if (!r) return storage_failure(r.error());
  // Zero deleted rows means that the department exists but the user is not in it.
  if (*r == 0) return fail(404, "该成员不在此部门");
  return Reply::empty();
}

}  // namespace

// Reads are registered with kTeamRead and changes with kTeamManage. The paths hold no enterprise
// id, so the handlers take the enterprise from the signed-in caller.
void add_department_routes(Router& r) {
  r.add({"GET", "/departments", Access::Signed, kTeamRead, false, tree});
  r.add({"POST", "/departments", Access::Signed, kTeamManage, false, create});
  r.add({"PATCH", "/departments/{id}", Access::Signed, kTeamManage, false, update});
  r.add({"DELETE", "/departments/{id}", Access::Signed, kTeamManage, false, remove});
  r.add({"POST", "/departments/{id}/set-leader", Access::Signed, kTeamManage, false, set_leader});
  r.add({"GET", "/departments/{id}/members", Access::Signed, kTeamRead, false, members});
  r.add({"POST", "/departments/{id}/members", Access::Signed, kTeamManage, false, add_member});
  r.add({"DELETE", "/departments/{id}/members/{userId}", Access::Signed, kTeamManage, false,
         remove_member});
}

}  // namespace platform_dev::admin
