/*
 * Looks up enterprises, users and memberships, and turns rows into structs. Every lookup goes
 * through one helper with three outcomes: a storage error, an empty optional for no row, or the
 * value built from the first row. A membership needs a second step, which replaces its stored
 * scopes with the effective ones, and platform administrators without a row get a membership made
 * up on the spot.
 */
#include "platform_dev/accounts.h"

#include "platform_dev/access.h"

namespace platform_dev {
namespace {

// Single sign-on is enforced by the enterprise's own flag or by an enabled
// connection that enforces it; the provider is then the connection's.
constexpr std::string_view kEnterpriseCols =
    "id, company, name, (sso_enforced OR EXISTS (SELECT 1 FROM sso_connections c WHERE "
    "c.enterprise_id = enterprises.id AND c.is_enabled AND c.enforce_login)), "
    "COALESCE((SELECT c.provider FROM sso_connections c WHERE c.enterprise_id = enterprises.id "
    "AND c.is_enabled AND c.enforce_login ORDER BY c.created_at LIMIT 1), sso_provider)";
// user_of reads these columns by position, so a change of order or number here must be made there
// too.
constexpr std::string_view kUserCols =
    "id, enterprise_id, username, display_name, email, password_hash, platform_admin, avatar_url";

// Indexes follow kEnterpriseCols: column 3 is the computed enforcement flag, and column 4 the
// provider, which may be NULL.
Enterprise enterprise_of(const sql::Stmt& s) {
  return {s.text(0), s.text(1), s.text(2), s.int64(3) != 0, s.optional_text(4)};
}

User user_of(const sql::Stmt& s) {
  return {s.text(0), s.text(1), s.text(2),       s.text(3),
          s.text(4), s.text(5), s.int64(6) != 0, s.optional_text(7)};
}

// Reads at most one row; further matches are ignored. `make` runs while the statement still stands
// on that row, so it must copy out what it needs, because the statement ends on return.
template <class T, class Make, class... Args>
Found<T> one(sql::Db& db, const std::string& sql, Make make, const Args&... args) {
  auto stmt = db.query(sql, args...);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<T>{};
  return std::optional<T>{make(*stmt)};
}

}  // namespace

// Parsing does not throw: malformed text, or JSON that is not an array, gives an empty list, and
// elements that are not strings are skipped. For scopes this means damaged data grants nothing.
std::vector<std::string> json_strings(const std::string& json_text) {
  std::vector<std::string> out;
  const auto value = json::parse(json_text, nullptr, false);
  if (!value.is_array()) return out;
  for (const auto& v : value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// NOCASE in SQLite folds ASCII letters only, so "ACME" finds "acme" while other scripts must match
// exactly.
Found<Enterprise> find_enterprise_by_company(sql::Db& db, std::string_view company) {
  return one<Enterprise>(db,
                         "SELECT " + std::string(kEnterpriseCols) +
                             " FROM enterprises WHERE company = ?1 COLLATE NOCASE",
                         enterprise_of, company);
}

Found<Enterprise> find_enterprise(sql::Db& db, std::string_view id) {
  return one<Enterprise>(
      db, "SELECT " + std::string(kEnterpriseCols) + " FROM enterprises WHERE id = ?1",
      enterprise_of, id);
}

Found<User> find_user(sql::Db& db, std::string_view id) {
  return one<User>(db, "SELECT " + std::string(kUserCols) + " FROM users WHERE id = ?1", user_of,
                   id);
}

Found<User> find_user_by_login(sql::Db& db, std::string_view enterprise_id,
                               std::string_view username) {
  return one<User>(
      db,
      "SELECT " + std::string(kUserCols) + " FROM users WHERE enterprise_id = ?1 AND username = ?2",
      user_of, enterprise_id, username);
}

// A stored row wins even for a platform administrator, so a disabled membership comes back as
// disabled and is not replaced by the made-up one.
Found<Membership> find_membership(sql::Db& db, const User& user, std::string_view enterprise_id) {
  auto found = one<Membership>(
      db,
      "SELECT m.enterprise_id, e.company, m.roles, m.scopes, m.disabled, m.activated FROM "
      "memberships m JOIN enterprises e ON e.id = m.enterprise_id WHERE m.user_id = ?1 AND "
      "m.enterprise_id = ?2",
      [](const sql::Stmt& s) {
        // The direct scopes fill two fields: `direct` keeps them as stored, while `scopes` is only
        // a starting value, overwritten below with the effective set.
        auto direct = json_strings(s.text(3));
        return Membership{s.text(0), s.text(1),       json_strings(s.text(2)), direct,
                          direct,    s.int64(4) != 0, s.int64(5) != 0};
      },
      user.id, enterprise_id);
  if (found && *found) {
    auto& m = **found;
    auto effective = access::effective_scopes(db, user.id, m.enterprise_id, m.roles, m.direct);
    if (!effective) return std::unexpected(effective.error());
    m.scopes = std::move(*effective);
    return found;
  }
  if (!found || !user.platform_admin) return found;
  // The enterprise must exist even for a platform administrator; an unknown id gives no membership
  // rather than one pointing nowhere.
  auto enterprise = find_enterprise(db, enterprise_id);
  if (!enterprise) return std::unexpected(enterprise.error());
  if (!*enterprise) return std::optional<Membership>{};
  return std::optional<Membership>{Membership{
      (*enterprise)->id, (*enterprise)->company, {"platform_admin"}, {"platform:admin"}}};
}

// The disabled check comes first, so a member who is both disabled and not yet activated is told
// of the former.
std::optional<HttpError> membership_refused(const Membership& m) {
  if (m.disabled) return HttpError{403, "该成员已被停用"};
  if (!m.activated) return HttpError{403, "该成员尚未接受邀请"};
  return std::nullopt;
}

}  // namespace platform_dev
