#pragma once
// Effective permissions: what a member may do in an enterprise. They are the
// union of the member's direct grants, the scopes of its roles in that
// enterprise, the module patterns of its active sub-administrator grants and
// the accesses its approved requests gave. `find_membership` returns them, so
// every signed route's scope check (Router::dispatch) and the token issued at
// sign-in read the same set, and what an administrator grants takes effect
// on the member's next request. Callers hold the store's guard.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform_dev/sqlite.h"

namespace platform_dev::access {

// Whether a held scope covers a wanted one: "a:b:c" covers itself, a pattern
// "a:*" or "a:b:*" every scope starting with it without the "*", and
// "a:*:read" every "a:<resource>:read".
[[nodiscard]] bool covers(std::string_view held, std::string_view wanted);

// Platform operators' scopes ("platform:" except "platform:openclaw:"):
// only a platform administrator may grant them.
[[nodiscard]] bool is_platform_only(std::string_view scope);

// A well-formed scope or pattern: two or three non-empty parts of
// [a-z0-9-_*] separated by ":".
[[nodiscard]] bool well_formed(std::string_view scope);

// The member's effective scopes, sorted and without duplicates.
[[nodiscard]] std::expected<std::vector<std::string>, sql::Error> effective_scopes(
    sql::Db& db, std::string_view user_id, std::string_view enterprise_id,
    const std::vector<std::string>& role_names, const std::vector<std::string>& direct);

}  // namespace platform_dev::access
