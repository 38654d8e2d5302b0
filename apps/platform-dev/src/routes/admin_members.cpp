// Members of an enterprise: the list, invitations and their acceptance,
// role assignment, direct grants, disabling and removal, and the effective
// permissions an administrator inspects.
//
// An invitation is a pending member (a user without a password) and a
// one-time token. This server cannot send mail: the invitation is written to
// the data folder's "outbox" (0600), where a developer, or a test, picks up
// the link.
#include <algorithm>
#include <map>
#include <set>

#include "platform_dev/access.h"
#include "platform_dev/accounts.h"
#include "platform_dev/admin.h"
#include "platform_dev/app.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/files.h"
#include "platform_dev/json_body.h"
#include "platform_dev/password.h"

namespace platform_dev::admin {
namespace {

// Seven days, 604,800,000 ms. The LL keeps the product in 64 bits; with a 32-bit int it would
// overflow from 25 days on.
constexpr std::int64_t kInvitationLifetimeMs = 7LL * 24 * 3600 * 1000;
const std::vector<std::string> kInvite = {"shared:team:manage", "shared:team:create"};

using RoleIds = std::map<std::string, std::string>;  // name → id

// Memberships store role names while the API also speaks role ids; this map translates for one
// enterprise. A name cannot occur twice, because ent_roles is unique on enterprise and name.
std::expected<RoleIds, sql::Error> role_ids(sql::Db& db, std::string_view enterprise_id) {
  RoleIds out;
  auto stmt = db.query("SELECT name, id FROM ent_roles WHERE enterprise_id = ?1", enterprise_id);
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return out;
    out[stmt->text(0)] = stmt->text(1);
  }
}

// Lists members with their roles by name and by id. The role map is read first, under the same
// read guard, so the lookup per row needs no further query.
Result list_users(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  // Only the exact text true includes pending members; 1 or TRUE does not.
  const bool pending = c.req.query_value("includePending").value_or("") == "true";
  auto guard = c.app.store().read();
  auto ids = role_ids(guard.db(), c.user().enterprise_id);
  if (!ids) return storage_failure(ids.error());
  return codes::json_rows(
      guard->query(
          "SELECT u.id, u.username, u.display_name, u.email, u.avatar_url, m.joined_at, "
          "u.last_active_at, m.disabled, m.roles, m.activated, m.source FROM memberships m JOIN "
          "users u ON u.id = m.user_id WHERE m.enterprise_id = ?1 AND (?2 OR m.activated = 1) "
          "ORDER BY m.joined_at, u.username",
          c.user().enterprise_id, pending),
      [&](const sql::Stmt& s) {
        const auto roles = json_strings(s.text(8));
        json role_id_list = json::array();
        // A role without a row in ent_roles stays in roles but gets no id, so the two lists can
        // differ in length.
        for (const auto& name : roles)
          if (auto it = ids->find(name); it != ids->end()) role_id_list.push_back(it->second);
        const bool activated = s.int64(9) != 0;
        json u = {
            {"id", s.text(0)},           {"username", s.text(1)},       {"name", s.text(2)},
            {"primaryEmail", s.text(3)}, {"disabled", s.int64(7) != 0}, {"roles", roles},
            {"roleIds", role_id_list},   {"activated", activated},      {"source", s.text(10)}};
        // This key and the three below are left out, not sent as null, when they do not apply.
        // logtoUserId repeats the user id once the member is activated.
        if (activated) u["logtoUserId"] = s.text(0);
        if (auto a = s.optional_text(4)) u["avatar"] = *a;
        if (!s.is_null(5)) u["joinedAt"] = iso8601_utc(s.int64(5));
        if (!s.is_null(6)) u["lastActiveAt"] = iso8601_utc(s.int64(6));
        return u;
      });
}

// A member's stored role names and direct grants, without the scopes those roles bring.
struct Target {
  std::vector<std::string> roles;
  std::vector<std::string> direct;
};

// The member named by the path, in the caller's enterprise.
std::expected<Target, HttpError> member_of(sql::Db& db, const Call& c) {
  auto stmt =
      db.query("SELECT roles, scopes FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2",
               c.param("userId"), c.user().enterprise_id);
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "成员不存在");
  return Target{json_strings(stmt->text(0)), json_strings(stmt->text(1))};
}

// Creates or reuses the user, records a pending membership and an invitation in one transaction,
// then writes the letter. The membership decides the case: an active one gives 409, a missing one
// is added, and a pending one gets the new roles and a further invitation.
Result invite(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto email = required_text(*body, "email");
  if (!email) return std::unexpected(email.error());
  // Lower case makes two spellings of one address the same account, as the search below compares
  // with lower(email). tolower is given an unsigned char because a negative value other than EOF
  // is undefined behaviour.
  std::string address = *email;
  std::transform(address.begin(), address.end(), address.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // There must be text on both sides of the first @. Whitespace and slashes are refused, and so is
  // anything over 254 bytes.
  const auto at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size() || address.size() > 254 ||
      address.find_first_of(" \t\r\n/") != std::string::npos)
    return fail(400, "请输入有效的邮箱地址");
  auto ids = text_list(*body, "roleIds");
  if (!ids) return std::unexpected(ids.error());
  const auto& eid = c.user().enterprise_id;
  // The plain token goes into the letter and not into the reply or the table. The table gets its
  // SHA-256, and accept_invitation hashes what it receives to find the row.
  const auto token = crypto::random_id("", 24);
  const auto now = now_ms();
  std::string user_id, invitation_id = crypto::random_id("inv_", 8), company;
  {
    // The block ends the transaction and the lock before the outbox is written: disk work does not
    // hold up the store, and no letter is written for an invitation that was not committed.
    auto guard = c.app.store().lock();
    auto& db = guard.db();
    auto tx = sql::Transaction::begin(db);
    if (!tx) return storage_failure(tx.error());
    auto names = role_names_of(db, eid, *ids);
    if (!names) return storage_failure(names.error());
    if (!*names) return fail(400, "未知角色");
    // With several matches the oldest account is taken, so repeated invitations reach the same
    // user.
    auto found = db.query(
        "SELECT id FROM users WHERE enterprise_id = ?1 AND (username = ?2 OR "
        "lower(email) = ?2) ORDER BY created_at LIMIT 1",
        eid, address);
    if (!found) return storage_failure(found.error());
    auto row = found->step();
    if (!row) return storage_failure(row.error());
    if (*row) {
      user_id = found->text(0);
    } else {
      user_id = crypto::random_id("usr_", 8);
      // "!" is no hash at all: nobody signs in before accepting.
      if (auto r = db.run("INSERT INTO users (id, enterprise_id, username, display_name, email, "
                          "password_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?3, '!', ?5)",
                          user_id, eid, address, address.substr(0, at), now);
          !r)
        return storage_failure(r.error());
    }
    auto member =
        db.query("SELECT activated FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2",
                 user_id, eid);
    if (!member) return storage_failure(member.error());
    auto mrow = member->step();
    if (!mrow) return storage_failure(mrow.error());
    if (*mrow && member->int64(0) != 0) return fail(409, "该邮箱已是企业成员");
    if (!*mrow) {
      if (auto r =
              db.run("INSERT INTO memberships (user_id, enterprise_id, roles, scopes, "
                     "activated, source, joined_at) VALUES (?1, ?2, ?3, '[]', 0, 'manual', ?4)",
                     user_id, eid, json(**names).dump(), now);
          !r)
        return storage_failure(r.error());
    } else if (auto r = db.run("UPDATE memberships SET roles = ?1 WHERE user_id = ?2 AND "
                               "enterprise_id = ?3",
                               json(**names).dump(), user_id, eid);
               !r) {
      return storage_failure(r.error());
    }
    if (auto r =
            db.run("INSERT INTO invitations (id, enterprise_id, user_id, email, token_hash, "
                   "invited_by, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                   invitation_id, eid, user_id, address, crypto::sha256_hex(token),
                   c.user().user_id, now, now + kInvitationLifetimeMs);
        !r)
      return storage_failure(r.error());
    if (auto r = tx->commit(); !r) return storage_failure(r.error());
  }
  const auto outbox = c.app.config.data_dir + "/outbox";
  const json letter = {{"to", address},       {"company", c.user().company},
                       {"username", address}, {"invitationId", invitation_id},
                       {"token", token},      {"accept", "POST /api/v1/auth/invitations/accept"}};
  if (auto dir = files::ensure_private_dir(outbox); !dir) return storage_failure(dir.error());
  // The file is named after the generated invitation id, so no text from the request ends up in
  // the path.
  if (auto w = files::write_private(outbox + "/" + invitation_id + ".json", letter.dump(2)); !w)
    return storage_failure(w.error());
  return Reply::of({{"id", invitation_id}, {"userId", user_id}, {"email", address}}, 201);
}

// Trades a token for an active membership. A new user, stored with "!", gets the given password;
// an existing one must give the password already set, or the answer is 401 and the invitation
// stays open. Lookup, activation and accepted_at share one lock and transaction, so two calls
// cannot both use the same token.
Result accept_invitation(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto token = required_text(*body, "token");
  if (!token) return std::unexpected(token.error());
  auto pw = required_text(*body, "password", false);
  if (!pw) return std::unexpected(pw.error());
  if (pw->size() < 8) return fail(400, "密码至少 8 位");
  // Hashed before the store is locked: it is the slow part.
  const auto hash = password::hash(*pw);
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  // Unknown, used and expired tokens all fail this condition and give the same 404. The test is
  // strict, so an invitation has expired at expires_at itself.
  auto inv = db.query(
      "SELECT i.id, i.enterprise_id, i.user_id, u.username, u.password_hash, "
      "e.company FROM invitations i JOIN users u ON u.id = i.user_id JOIN "
      "enterprises e ON e.id = i.enterprise_id WHERE i.token_hash = ?1 AND "
      "i.accepted_at IS NULL AND i.expires_at > ?2",
      crypto::sha256_hex(*token), now_ms());
  if (!inv) return storage_failure(inv.error());
  auto row = inv->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "邀请不存在或已失效");
  const auto id = inv->text(0), eid = inv->text(1), user = inv->text(2), username = inv->text(3);
  const auto stored = inv->text(4), company = inv->text(5);
  // An account that has a password keeps it: accepting then proves it.
  if (stored != "!" && !password::verify(*pw, stored)) return fail(401, "密码错误");
  if (stored == "!") {
    if (auto r = db.run("UPDATE users SET password_hash = ?1 WHERE id = ?2", hash, user); !r)
      return storage_failure(r.error());
  }
  if (auto r = db.run("UPDATE memberships SET activated = 1 WHERE user_id = ?1 AND "
                      "enterprise_id = ?2",
                      user, eid);
      !r)
    return storage_failure(r.error());
  // Setting accepted_at is what makes the token single-use, through the IS NULL test above.
  if (auto r = db.run("UPDATE invitations SET accepted_at = ?1 WHERE id = ?2", now_ms(), id); !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"company", company}, {"username", username}});
}

// Replaces the roles this enterprise defines and keeps the others. For a member with
// platform_admin, which has no row here, and viewer, sending the id of owner stores owner and
// platform_admin: viewer is defined here and was not chosen, so it goes. The lock covers both the
// read and the write, so a parallel change cannot fall between them.
Result set_roles(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto ids = text_list(*body, "roleIds");
  if (!ids) return std::unexpected(ids.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto member = member_of(db, c);
  if (!member) return std::unexpected(member.error());
  auto names = role_names_of(db, c.user().enterprise_id, *ids);
  if (!names) return storage_failure(names.error());
  if (!*names) return fail(400, "未知角色");
  auto known = role_ids(db, c.user().enterprise_id);
  if (!known) return storage_failure(known.error());
  // Roles this enterprise does not define (the platform's own) stay as they are.
  auto next = **names;
  for (const auto& r : member->roles)
    if (!known->contains(r) && std::find(next.begin(), next.end(), r) == next.end())
      next.push_back(r);
  if (auto r = db.run("UPDATE memberships SET roles = ?1 WHERE user_id = ?2 AND enterprise_id = ?3",
                      json(next).dump(), c.param("userId"), c.user().enterprise_id);
      !r)
    return storage_failure(r.error());
  return Reply::of({{"roles", next}});
}

Result get_direct(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto guard = c.app.store().read();
  auto member = member_of(guard.db(), c);
  if (!member) return std::unexpected(member.error());
  return Reply::of({{"scopes", member->direct}});
}

// Replaces the whole list of direct grants, so a missing scopes key clears it. If a member holds a
// and b and the body sends b and c, only c is checked, b and c are stored, and a is dropped
// without a check.
Result put_direct(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto scopes = text_list(*body, "scopes");
  if (!scopes) return std::unexpected(scopes.error());
  // The set removes duplicates and gives the stored list a sorted order.
  std::set<std::string> unique(scopes->begin(), scopes->end());
  // The lock is taken before the held grants are read, so the comparison still holds when the new
  // list is written.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto member = member_of(db, c);
  if (!member) return std::unexpected(member.error());
  // What the member holds already may come back as it is; only what is new is checked.
  std::vector<std::string> added;
  for (const auto& s : unique)
    if (std::find(member->direct.begin(), member->direct.end(), s) == member->direct.end())
      added.push_back(s);
  if (auto refused = check_grantable(c, added)) return std::unexpected(*refused);
  const std::vector<std::string> list(unique.begin(), unique.end());
  if (auto r =
          db.run("UPDATE memberships SET scopes = ?1 WHERE user_id = ?2 AND enterprise_id = ?3",
                 json(list).dump(), c.param("userId"), c.user().enterprise_id);
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

Result set_disabled(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto flag = body->find("disabled");
  // A missing flag is an error and not false, so an empty body cannot enable a member by accident.
  if (flag == body->end() || !flag->is_boolean()) return fail(400, "disabled 必须是布尔值");
  // Stops administrators from shutting out the account they are signed in with.
  if (c.param("userId") == c.user().user_id) return fail(400, "不能停用自己");
  auto guard = c.app.store().lock();
  auto r =
      guard->run("UPDATE memberships SET disabled = ?1 WHERE user_id = ?2 AND enterprise_id = ?3",
                 flag->get<bool>(), c.param("userId"), c.user().enterprise_id);
  if (!r) return storage_failure(r.error());
  // SQLite counts matched rows even when the value stays the same, so setting the same state twice
  // succeeds and zero means there is no such member.
  if (*r == 0) return fail(404, "成员不存在");
  return Reply::empty();
}

// Ends a membership and what hangs on it in one transaction, leaving the users row in place. The
// membership goes first, as its row count decides the 404 before anything else is touched.
Result remove_member(Call& c) {
  if (auto e = other_enterprise(c, c.param("eid"))) return std::unexpected(*e);
  if (c.param("userId") == c.user().user_id) return fail(400, "不能把自己移出企业");
  const auto& eid = c.user().enterprise_id;
  const auto& user = c.param("userId");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto r = db.run("DELETE FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2", user, eid);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "成员不存在");
  // Departments are matched by enterprise, so the user's places in another enterprise's
  // departments stay. Clearing leader_user_id keeps a department from naming a leader who is no
  // longer a member.
  for (auto sql :
       {"DELETE FROM department_members WHERE user_id = ?1 AND department_id IN (SELECT id FROM "
        "departments WHERE enterprise_id = ?2)",
        "UPDATE departments SET leader_user_id = NULL WHERE leader_user_id = ?1 AND "
        "enterprise_id = ?2"}) {
    if (auto w = db.run(sql, user, eid); !w) return storage_failure(w.error());
  }
  // Its grants end, and so do its sign-ins into this enterprise.
  for (auto sql : {"UPDATE sub_admin_grants SET revoked_at = ?3 WHERE user_id = ?1 AND "
                   "enterprise_id = ?2 AND revoked_at IS NULL",
                   "UPDATE refresh_tokens SET revoked_at = ?3 WHERE user_id = ?1 AND "
                   "enterprise_id = ?2 AND revoked_at IS NULL"}) {
    // Rows already revoked keep their first time, by the IS NULL test.
    if (auto w = db.run(sql, user, eid, now_ms()); !w) return storage_failure(w.error());
  }
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// Answers 501 whatever the provider and does not touch the store.
Result hris_sync(Call&) {
  return fail(501, "通讯录同步需要接入飞书、钉钉或企业微信,本开发服务器未接入");
}

// Takes the text before the first colon: shared:team:read gives shared. A scope with no colon, or
// starting with one, goes to other, so each scope lands in some group.
std::string namespace_of(std::string_view scope) {
  const auto colon = scope.find(':');
  return colon == std::string_view::npos || colon == 0 ? "other"
                                                       : std::string(scope.substr(0, colon));
}

// Explains one member's rights. The scopes come from access::effective_scopes, while levels,
// excluded fields, shops and sources are gathered here by walking the roles, direct grants,
// sub-admin grants, shares and role resources. A new kind of grant has to be added in this
// function too, or sources will not show it.
Result effective(Call& c) {
  const auto user = c.req.query_value("userId").value_or("");
  if (user.empty()) return fail(400, "缺少 userId");
  const auto& eid = c.user().enterprise_id;
  auto guard = c.app.store().read();
  auto& db = guard.db();
  auto m = db.query(
      "SELECT roles, scopes FROM memberships WHERE user_id = ?1 AND enterprise_id = ?2", user, eid);
  if (!m) return storage_failure(m.error());
  auto row = m->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "成员不存在");
  const auto roles = json_strings(m->text(0));
  const auto direct = json_strings(m->text(1));
  auto scopes = access::effective_scopes(db, user, eid, roles, direct);
  if (!scopes) return storage_failure(scopes.error());

  std::map<std::string, int> levels;
  // Keeps the smallest level seen for a namespace. emplace leaves an existing entry alone, so 3
  // followed by 1 ends at 1, and 1 followed by 5 stays 1.
  const auto lower = [&](const std::string& ns, int level) {
    auto [it, fresh] = levels.emplace(ns, level);
    if (!fresh) it->second = std::min(it->second, level);
  };
  std::set<std::string> fields;
  json sources = json::array();
  for (const auto& name : roles) {
    auto r = db.query(
        "SELECT label, scopes, data_scope, sensitive_fields FROM ent_roles WHERE "
        "enterprise_id = ?1 AND name = ?2",
        eid, name);
    if (!r) return storage_failure(r.error());
    auto found = r->step();
    if (!found) return storage_failure(found.error());
    // A role this enterprise does not define adds no source and no level, though its name was
    // passed to effective_scopes above.
    if (!*found) continue;
    const auto role_scopes = json_strings(r->text(1));
    const int level = static_cast<int>(r->int64(2));
    // A role's level applies to each namespace among its scopes: enterprise_ops_clerk is seeded
    // with ops scopes at 5, so it sets ops to 5 unless a lower level is there.
    for (const auto& s : role_scopes) lower(namespace_of(s), level);
    for (auto& f : json_strings(r->text(3))) fields.insert(std::move(f));
    sources.push_back({{"type", "role"},
                       {"label", r->text(0)},
                       {"detail", name + " · " + std::to_string(role_scopes.size()) +
                                      " 项权限 · L" + std::to_string(level)}});
  }
  // Direct grants carry no level of their own, so they add a source and leave the levels alone.
  if (!direct.empty())
    sources.push_back({{"type", "direct"},
                       {"label", "额外授予"},
                       {"detail", std::to_string(direct.size()) + " 项权限"}});
  auto grants = db.query(
      "SELECT module_scopes, data_scope, module_data_scopes FROM "
      "sub_admin_grants WHERE enterprise_id = ?1 AND user_id = ?2 AND "
      "revoked_at IS NULL",
      eid, user);
  if (!grants) return storage_failure(grants.error());
  for (;;) {
    auto more = grants->step();
    if (!more) return storage_failure(more.error());
    if (!*more) break;
    const auto patterns = json_strings(grants->text(0));
    const int global = static_cast<int>(grants->int64(1));
    // NULL means no overrides. Parsing with exceptions off turns broken JSON into a discarded
    // value, which is not an object, so the grant falls back to its global level.
    const auto overrides =
        grants->is_null(2) ? json::object() : json::parse(grants->text(2), nullptr, false);
    std::string joined;
    for (const auto& p : patterns) {
      int level = global;
      // An entry such as {"p": {"dataScope": 2}} replaces the global level for pattern p; a
      // missing, non-object or non-integer one leaves it. The order of the tests matters, because
      // operator[] on a const json needs the key to exist.
      if (overrides.is_object() && overrides.contains(p) && overrides[p].is_object() &&
          overrides[p].value("dataScope", json()).is_number_integer())
        level = overrides[p]["dataScope"].get<int>();
      lower(namespace_of(p), level);
      joined += (joined.empty() ? "" : ", ") + p;
    }
    sources.push_back({{"type", "sub-admin"}, {"label", "子管理员授权"}, {"detail", joined}});
  }
  // Shops: its own shares, then the shops granted to its roles.
  json shops = json::array();
  {
    // The join uses both enterprise and id, as a shop id is unique within one enterprise only. A
    // share whose shop row does not exist drops out.
    auto share = db.query(
        "SELECT s.shop_id, sh.name, s.permission FROM shop_shares s JOIN shops sh "
        "ON sh.id = s.shop_id AND sh.enterprise_id = s.enterprise_id WHERE "
        "s.enterprise_id = ?1 AND s.user_id = ?2 ORDER BY sh.name",
        eid, user);
    if (!share) return storage_failure(share.error());
    for (;;) {
      auto more = share->step();
      if (!more) return storage_failure(more.error());
      if (!*more) break;
      shops.push_back({{"shopId", share->text(0)},
                       {"shopName", share->text(1)},
                       {"permission", share->text(2)},
                       {"via", "share"}});
      sources.push_back({{"type", "share"}, {"label", share->text(1)}, {"detail", share->text(2)}});
    }
    // Role grants point to the role by name and are shown with the permission read. A shop reached
    // by a share and by two roles appears three times, told apart by via.
    for (const auto& name : roles) {
      auto granted = db.query(
          "SELECT g.resource_id, sh.name FROM role_resource_grants g JOIN shops sh "
          "ON sh.id = g.resource_id AND sh.enterprise_id = g.enterprise_id WHERE "
          "g.enterprise_id = ?1 AND g.role_name = ?2",
          eid, name);
      if (!granted) return storage_failure(granted.error());
      for (;;) {
        auto more = granted->step();
        if (!more) return storage_failure(more.error());
        if (!*more) break;
        shops.push_back({{"shopId", granted->text(0)},
                         {"shopName", granted->text(1)},
                         {"permission", "read"},
                         {"via", name}});
        sources.push_back(
            {{"type", "role-resource"}, {"label", granted->text(1)}, {"detail", name}});
      }
    }
  }
  std::map<std::string, std::vector<std::string>> modules;
  for (const auto& s : *scopes) modules[namespace_of(s)].push_back(s);
  json module_list = json::array();
  for (const auto& [app, list] : modules) module_list.push_back({{"app", app}, {"scopes", list}});
  json per_module = json::object();
  // A level without an effective scope is left out: a sub-admin pattern may have set one for a
  // namespace in which the member holds no scope.
  for (const auto& [app, level] : levels)
    if (modules.contains(app)) per_module[app] = level;
  return Reply::of({{"userId", user},
                    {"scopes", *scopes},
                    {"modules", module_list},
                    {"dataScopePerModule", per_module},
                    {"shops", shops},
                    {"fieldsExcluded", std::vector<std::string>(fields.begin(), fields.end())},
                    {"sources", sources}});
}

}  // namespace

// Accepting an invitation is the one public route here, because the invitee may have no way to
// sign in yet and the token stands in for a session. The routes with {eid} rely on their handlers
// to call other_enterprise; effective has no {eid} and uses the caller's enterprise.
void add_member_routes(Router& r) {
  r.add({"GET", "/enterprises/{eid}/users", Access::Signed, kTeamRead, false, list_users});
  r.add({"PATCH", "/enterprises/{eid}/users/{userId}", Access::Signed, kTeamManage, false,
         set_disabled});
  r.add({"DELETE", "/enterprises/{eid}/users/{userId}", Access::Signed, kTeamManage, false,
         remove_member});
  r.add({"POST", "/enterprises/{eid}/invitations", Access::Signed, kInvite, false, invite});
  r.add({"POST", "/auth/invitations/accept", Access::Public, {}, false, accept_invitation});
  r.add({"PATCH", "/enterprises/{eid}/members/{userId}/roles", Access::Signed, kTeamManage, false,
         set_roles});
  r.add({"GET", "/enterprises/{eid}/members/{userId}/direct-scopes", Access::Signed, kTeamRead,
         false, get_direct});
  r.add({"PUT", "/enterprises/{eid}/members/{userId}/direct-scopes", Access::Signed, kTeamManage,
         false, put_direct});
  r.add({"POST", "/hris/sync/{provider}/contacts", Access::Signed, kTeamManage, false, hris_sync});
  r.add({"GET", "/enterprise-admin/effective-permissions", Access::Signed, kTeamRead, false,
         effective});
}

}  // namespace platform_dev::admin
