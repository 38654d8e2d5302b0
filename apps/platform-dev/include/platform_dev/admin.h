#pragma once
// Enterprise administration (src/routes/admin_*.cpp): members and
// invitations, roles with their scopes, direct grants, departments,
// effective permissions. Shared pieces of its route files.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::admin {

inline const std::vector<std::string> kTeamRead = {"shared:team:read", "shared:team:manage"};
inline const std::vector<std::string> kTeamManage = {"shared:team:manage"};

// 403 unless the enterprise in the path is the one the caller acts for.
[[nodiscard]] std::optional<HttpError> other_enterprise(const Call& c, const std::string& eid);

// The list of texts under `key`; a missing key gives an empty list.
[[nodiscard]] std::expected<std::vector<std::string>, HttpError> text_list(const json& body,
                                                                           std::string_view key);

// Refuses a malformed scope, and a platform operator's scope unless the
// caller is a platform administrator.
[[nodiscard]] std::optional<HttpError> check_grantable(const Call& c,
                                                       const std::vector<std::string>& scopes);

// A system role's template: what a reset restores.
struct RoleTemplate {
  std::string name;
  std::string label;
  std::string description;
  std::string category;
  int data_scope = 5;
  std::vector<std::string> scopes;
};
[[nodiscard]] const std::vector<RoleTemplate>& system_roles();

// Puts the system roles into an enterprise (those it lacks).
[[nodiscard]] std::expected<void, sql::Error> ensure_system_roles(sql::Db& db,
                                                                  std::string_view enterprise_id);

// The names of the roles with these ids in the enterprise; none when one is unknown.
[[nodiscard]] std::expected<std::optional<std::vector<std::string>>, sql::Error> role_names_of(
    sql::Db& db, std::string_view enterprise_id, const std::vector<std::string>& ids);

// Shares each of the shops with each of the users (both of the enterprise);
// existing shares are skipped, unknown shops or users reported as failed.
struct ShareCount {
  int created = 0;
  int skipped = 0;
  json failed = json::array();
};
[[nodiscard]] std::expected<ShareCount, sql::Error> grant_shares(
    sql::Db& db, std::string_view eid, const std::set<std::string>& shop_ids,
    const std::set<std::string>& user_ids, const std::string& permission,
    const std::string& granted_by);

void add_member_routes(Router& r);
void add_shop_routes(Router& r);
void add_sub_admin_routes(Router& r);
void add_request_routes(Router& r);
void add_role_routes(Router& r);
void add_department_routes(Router& r);

}  // namespace platform_dev::admin
