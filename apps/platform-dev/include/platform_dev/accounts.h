#pragma once
// Enterprises, users and memberships: the rows every area reads to know who
// is asking. Callers hold the store's guard while calling these.
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev {

struct Enterprise {
  std::string id;
  std::string company;  // the company name people sign in with
  std::string name;
  bool sso_enforced = false;
  std::optional<std::string> sso_provider;
};

struct User {
  std::string id;
  std::string enterprise_id;  // the company the user signs in with
  std::string username;
  std::string display_name;
  std::string email;
  std::string password_hash;
  bool platform_admin = false;
  std::optional<std::string> avatar_url;
};

struct Membership {
  std::string enterprise_id;
  std::string company;
  std::vector<std::string> roles;   // role names in that enterprise
  std::vector<std::string> scopes;  // effective: direct, roles' and grants' (access.h)
  std::vector<std::string> direct;  // granted to the member itself
  bool disabled = false;
  bool activated = true;  // false while an invitation is not accepted
};

template <class T>
using Found = std::expected<std::optional<T>, sql::Error>;

[[nodiscard]] Found<Enterprise> find_enterprise_by_company(sql::Db& db, std::string_view company);
[[nodiscard]] Found<Enterprise> find_enterprise(sql::Db& db, std::string_view id);
[[nodiscard]] Found<User> find_user(sql::Db& db, std::string_view id);
[[nodiscard]] Found<User> find_user_by_login(sql::Db& db, std::string_view enterprise_id,
                                             std::string_view username);
// The user's membership in the enterprise with its effective scopes; a
// platform administrator who is not a member gets a membership with only
// "platform:admin".
[[nodiscard]] Found<Membership> find_membership(sql::Db& db, const User& user,
                                                std::string_view enterprise_id);

// Why a membership may not be used to sign in or call the API, if it may not.
[[nodiscard]] std::optional<HttpError> membership_refused(const Membership& m);

[[nodiscard]] std::vector<std::string> json_strings(const std::string& json_text);

}  // namespace platform_dev
