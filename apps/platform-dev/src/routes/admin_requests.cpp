// Permission requests: a member asks for shops, a module or a role; a team
// manager approves or rejects. Approving grants at once: shop shares, the
// module's scopes of that level as direct grants ("ns:*:read" for read, the
// read and write actions for write, "ns:*" for admin), or the role.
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

// Accepts one to four ASCII digits and falls back to 200 for anything else, so "", "-5" and
// "12345" all give 200. The length cap is checked first and keeps std::stoll well inside its
// range. Numbers that pass are clamped: "0" becomes 1 and "9999" becomes 500.
std::int64_t limit_of(const Call& c) {
  const auto text = c.req.query_value("limit").value_or("");
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(),
                   [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
    return 200;
  return std::clamp<std::int64_t>(std::stoll(text), 1, 500);
}

// An empty state means all states, because the query tests ?4 = '' before comparing. In the same
// way mine is bound as 0 or 1 and switches the requester filter off or on. The enterprise filter
// always applies, also for a site admin.
Result list(Call& c) {
  const bool mine = c.req.query_value("mine").value_or("") == "1";
  // Everybody sees their own requests; the queue is the managers'.
  if (!mine && !c.user().site_admin() && !c.user().has_scope("shared:team:manage"))
    return fail(403, "缺少权限: shared:team:manage");
  const auto state = c.req.query_value("state").value_or("");
  auto guard = c.app.store().read();
  return codes::json_rows(
      guard->query("SELECT r.id, r.target_type, r.target_ids, r.requested_permission, r.reason, "
                   "r.state, r.requester_user_id, u.display_name, u.email, r.created_at, "
                   "r.decision_note FROM permission_requests r LEFT JOIN users u ON u.id = "
                   "r.requester_user_id WHERE r.enterprise_id = ?1 AND (?2 = 0 OR "
                   "r.requester_user_id = ?3) AND (?4 = '' OR r.state = ?4) ORDER BY r.created_at "
                   "DESC, r.id LIMIT ?5",
                   c.user().enterprise_id, mine, c.user().user_id, state, limit_of(c)),
      [](const sql::Stmt& s) {
        // Columns are read by position, so this must stay in step with the SELECT list. The name
        // and email come from a LEFT JOIN and are null when the requester has no users row; such a
        // request is still listed, with empty strings.
        return json{{"id", s.text(0)},
                    {"targetType", s.text(1)},
                    {"targetIds", json_strings(s.text(2))},
                    {"requestedPermission", s.text(3)},
                    {"reason", s.text(4)},
                    {"state", s.text(5)},
                    {"requesterUserId", s.text(6)},
                    {"requester",
                     {{"displayName", s.optional_text(7).value_or("")},
                      {"email", s.optional_text(8).value_or("")}}},
                    {"createdAt", iso8601_utc(s.int64(9))},
                    {"decisionNote", s.text(10)}};
      });
}

bool is_one_of(const std::string& v, std::initializer_list<const char*> allowed) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}

// Stores a request and grants nothing; access changes only when decide runs carry_out. For a role
// the requested permission is stored, but carry_out does not use it there.
Result create(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto type = body->value("targetType", std::string());
  if (!is_one_of(type, {"shop", "module", "role"}))
    return fail(400, "targetType 必须是 shop、module 或 role");
  auto ids = text_list(*body, "targetIds");
  if (!ids) return std::unexpected(ids.error());
  if (ids->empty()) return fail(400, "请至少选择一个申请对象");
  const auto permission = body->value("requestedPermission", std::string("read"));
  if (!is_one_of(permission, {"read", "write", "admin"}))
    return fail(400, "requestedPermission 不合法");
  auto reason = optional_trimmed(*body, "reason");
  if (!reason) return std::unexpected(reason.error());
  // Module ids are namespaces, so each is tested as the scope "ns:*" it could turn into.
  // Platform-only ones are refused here unless a site admin asks, which keeps them out of the
  // queue; carry_out still checks the final scopes against whoever approves.
  if (type == "module")
    for (const auto& ns : *ids) {
      if (!access::well_formed(ns + ":*")) return fail(400, "模块不合法: " + ns);
      if (access::is_platform_only(ns + ":*") && !c.user().site_admin())
        return fail(403, "平台级权限只能由平台管理员授予: " + ns);
    }
  const auto id = crypto::random_id("prq_", 8);
  auto guard = c.app.store().lock();
  // The ids go into one text column as a JSON array, for example ["a","b"], and list and
  // pending_of read them back with json_strings. The state starts as 'pending', the one value
  // pending_of lets through.
  if (auto r = guard->run("INSERT INTO permission_requests (id, enterprise_id, requester_user_id, "
                          "target_type, target_ids, requested_permission, reason, state, "
                          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending', ?8)",
                          id, c.user().enterprise_id, c.user().user_id, type, json(*ids).dump(),
                          permission, reason->value_or(""), now_ms());
      !r)
    return storage_failure(r.error());
  return Reply::of({{"id", id}}, 201);
}

struct Pending {
  std::string requester, type, permission;
  std::vector<std::string> ids;
};

// Loads a request for decide and cancel. An id from another enterprise gives 404, just like an
// unknown one, and a request that is no longer pending gives 409, so it cannot be decided twice.
// Both callers take the store lock before this call and hold it through their UPDATE, so the state
// checked here does not go stale.
std::expected<Pending, HttpError> pending_of(sql::Db& db, const Call& c) {
  auto stmt = db.query(
      "SELECT requester_user_id, target_type, requested_permission, target_ids, "
      "state FROM permission_requests WHERE id = ?1 AND enterprise_id = ?2",
      c.param("id"), c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "申请不存在");
  if (stmt->text(4) != "pending") return fail(409, "该申请已处理");
  return Pending{stmt->text(0), stmt->text(1), stmt->text(2), json_strings(stmt->text(3))};
}

// Write includes read: "orders" with "write" yields "orders:*:read" plus the same pattern ending
// in create, update, manage and act, five scopes in all. Admin needs only "orders:*".
std::vector<std::string> module_scopes(const std::string& ns, const std::string& permission) {
  if (permission == "admin") return {ns + ":*"};
  std::vector<std::string> out = {ns + ":*:read"};
  if (permission == "write")
    for (auto a : {"create", "update", "manage", "act"}) out.push_back(ns + ":*:" + a);
  return out;
}

// What approving gives the requester.
std::expected<void, HttpError> carry_out(sql::Db& db, const Call& c, const Pending& p) {
  const auto& eid = c.user().enterprise_id;
  // Shops are recorded as shares, not in the membership row, so this branch returns before the
  // membership is read. The set drops repeated shop ids.
  if (p.type == "shop") {
    const std::set<std::string> shops(p.ids.begin(), p.ids.end());
    auto n = grant_shares(db, eid, shops, {p.requester}, p.permission, c.user().user_id);
    if (!n) return storage_failure(n.error());
    return {};
  }
  auto m =
      db.query("SELECT roles, scopes FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2",
               p.requester, eid);
  if (!m) return storage_failure(m.error());
  auto row = m->step();
  if (!row) return storage_failure(row.error());
  // The requester may have left the enterprise since asking; without this check the UPDATE below
  // would match no row and the approval would grant nothing.
  if (!*row) return fail(409, "申请人已不是企业成员");
  auto roles = json_strings(m->text(0));
  auto scopes = json_strings(m->text(1));
  if (p.type == "module") {
    std::vector<std::string> added;
    for (const auto& ns : p.ids)
      for (auto& s : module_scopes(ns, p.permission)) added.push_back(std::move(s));
    // The check is made against c, the approver, not the requester, and before anything is
    // written.
    if (auto refused = check_grantable(c, added)) return std::unexpected(*refused);
    // Merging through a set drops scopes the member already has and stores the result sorted.
    std::set<std::string> all(scopes.begin(), scopes.end());
    all.insert(added.begin(), added.end());
    scopes.assign(all.begin(), all.end());
  } else {
    // Requests hold role ids while memberships hold role names, so the ids are translated at
    // approval time.
    auto names = role_names_of(db, eid, p.ids);
    if (!names) return storage_failure(names.error());
    if (!*names) return fail(409, "申请的角色已不存在");
    // Names already held are skipped and the existing order is kept.
    for (const auto& n : **names)
      if (std::find(roles.begin(), roles.end(), n) == roles.end()) roles.push_back(n);
  }
  // Both columns are written whichever branch ran; the untouched one gets back the value just
  // read, which is why the read and this write must share one lock.
  if (auto r = db.run("UPDATE memberships SET roles = ?1, scopes = ?2 WHERE user_id = ?3 AND "
                      "enterprise_id = ?4",
                      json(roles).dump(), json(scopes).dump(), p.requester, eid);
      !r)
    return storage_failure(r.error());
  return {};
}

// Shared by approve and reject. The grant and the new state are committed together, so a failed
// grant leaves the request pending.
Result decide(Call& c, bool approve) {
  auto body = json_object(c.req, true);
  if (!body) return std::unexpected(body.error());
  auto note = optional_trimmed(*body, "note");
  if (!note) return std::unexpected(note.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto p = pending_of(db, c);
  if (!p) return std::unexpected(p.error());
  // Rejecting skips carry_out, so it also works for a requester who is no longer a member.
  if (approve)
    if (auto done = carry_out(db, c, *p); !done) return std::unexpected(done.error());
  // The WHERE needs only the id, since pending_of has already matched the enterprise and the
  // state.
  if (auto r =
          db.run("UPDATE permission_requests SET state = ?1, decided_by = ?2, decided_at = ?3, "
                 "decision_note = ?4 WHERE id = ?5",
                 approve ? "approved" : "rejected", c.user().user_id, now_ms(), note->value_or(""),
                 c.param("id"));
      !r)
    return storage_failure(r.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

Result approve(Call& c) {
  return decide(c, true);
}
Result reject(Call& c) {
  return decide(c, false);
}

// Withdraws the caller's own pending request. The state is tested before the ownership, so a
// request already decided answers 409 to anyone in the enterprise. The decision columns are left
// alone, and the single UPDATE needs no transaction.
Result cancel(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto p = pending_of(db, c);
  if (!p) return std::unexpected(p.error());
  if (p->requester != c.user().user_id) return fail(403, "只能撤销自己的申请");
  if (auto r =
          db.run("UPDATE permission_requests SET state = 'cancelled' WHERE id = ?1", c.param("id"));
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

}  // namespace

// Listing, creating and cancelling name no scope here because their handlers decide by user;
// approving and rejecting are gated by kTeamManage at the route.
void add_request_routes(Router& r) {
  r.add({"GET", "/enterprise-admin/permission-requests", Access::Signed, {}, false, list});
  r.add({"POST", "/enterprise-admin/permission-requests", Access::Signed, {}, false, create});
  r.add({"POST", "/enterprise-admin/permission-requests/{id}/approve", Access::Signed, kTeamManage,
         false, approve});
  r.add({"POST", "/enterprise-admin/permission-requests/{id}/reject", Access::Signed, kTeamManage,
         false, reject});
  r.add({"POST",
         "/enterprise-admin/permission-requests/{id}/cancel",
         Access::Signed,
         {},
         false,
         cancel});
}

}  // namespace platform_dev::admin
