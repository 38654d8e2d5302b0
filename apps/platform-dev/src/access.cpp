/*
 * Decides whether a held permission scope grants a wanted one, checks the shape of scope texts,
 * and gathers the scopes a user holds in an enterprise. The matching functions work on plain text
 * and touch no storage. The gathering one merges direct scopes, role scopes and unrevoked
 * sub-admin grants into one set, leaving wildcards unexpanded, so they take effect only when a
 * scope is compared.
 */
#include "platform_dev/access.h"

#include <algorithm>
#include <set>

#include "platform_dev/accounts.h"
#include "platform_dev/http.h"

namespace platform_dev::access {

bool covers(std::string_view held, std::string_view wanted) {
  if (held == wanted) return true;
  // The cut drops only the star and keeps the colon: "code:*" leaves "code:", which covers
  // "code:batch:read" but not "codes:read".
  if (held.ends_with(":*")) return wanted.starts_with(held.substr(0, held.size() - 1));
  // "ns:*:action": any resource of the namespace with that action.
  const auto star = held.find(":*:");
  if (star == std::string_view::npos) return false;
  const auto ns = held.substr(0, star + 1);
  const auto action = held.substr(star + 2);  // ":action"
  // With held "code:*:read", ns is "code:" and action is ":read". Wanted "code:batch:read" passes
  // because "batch" lies between them; "code:a:b:read" fails, since the star stands for exactly
  // one part. The size check keeps the two ends from overlapping and the middle from being empty.
  return wanted.starts_with(ns) && wanted.ends_with(action) &&
         wanted.size() > ns.size() + action.size() &&
         wanted.substr(ns.size(), wanted.size() - ns.size() - action.size()).find(':') ==
             std::string_view::npos;
}

bool is_platform_only(std::string_view scope) {
  return scope.starts_with("platform:") && !scope.starts_with("platform:openclaw:");
}

bool well_formed(std::string_view scope) {
  if (scope.empty() || scope.size() > 120) return false;
  int parts = 1;
  // Starts true so that a leading colon is refused like a doubled one; a trailing colon leaves it
  // true and fails the final check.
  bool empty_part = true;
  for (char ch : scope) {
    if (ch == ':') {
      if (empty_part) return false;
      ++parts;
      empty_part = true;
      continue;
    }
    const bool ok =
        (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '*';
    if (!ok) return false;
    empty_part = false;
  }
  return !empty_part && (parts == 2 || parts == 3);
}

namespace {

// Takes the query's result unopened, so a failed prepare and a failed step reach the caller the
// same way.
std::expected<void, sql::Error> add_rows(std::set<std::string>& out,
                                         std::expected<sql::Stmt, sql::Error> stmt) {
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    for (auto& s : json_strings(stmt->text(0))) out.insert(std::move(s));
  }
}

}  // namespace

std::expected<std::vector<std::string>, sql::Error> effective_scopes(
    sql::Db& db, std::string_view user_id, std::string_view enterprise_id,
    const std::vector<std::string>& role_names, const std::vector<std::string>& direct) {
  // The set removes scopes granted by several sources and makes the answer sorted. A role name
  // without a row adds nothing and is no error.
  std::set<std::string> out(direct.begin(), direct.end());
  for (const auto& name : role_names) {
    if (auto r = add_rows(out, db.query("SELECT scopes FROM ent_roles WHERE enterprise_id = ?1 AND "
                                        "name = ?2",
                                        enterprise_id, name));
        !r)
      return std::unexpected(r.error());
  }
  if (auto r =
          add_rows(out, db.query("SELECT module_scopes FROM sub_admin_grants WHERE enterprise_id "
                                 "= ?1 AND user_id = ?2 AND revoked_at IS NULL",
                                 enterprise_id, user_id));
      !r)
    return std::unexpected(r.error());
  return std::vector<std::string>(out.begin(), out.end());
}

}  // namespace platform_dev::access
