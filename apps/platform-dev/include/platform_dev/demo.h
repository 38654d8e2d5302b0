#pragma once
// Demo data of a fresh data folder: the company "demo" and its accounts.
// Scripts and tests rely on these names and ids.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform_dev/store.h"

namespace platform_dev::demo {

inline constexpr std::string_view kCompany = "demo";
inline constexpr std::string_view kEnterpriseId = "ent-demo";
// A second enterprise the operator also belongs to (as a viewer), for
// switching organisations.
inline constexpr std::string_view kLabsCompany = "demo-labs";
inline constexpr std::string_view kLabsEnterpriseId = "ent-demo-labs";
// A company that enforces single sign-on; nobody signs in with a password.
inline constexpr std::string_view kSsoCompany = "sso-demo";
inline constexpr std::string_view kSsoEnterpriseId = "ent-sso-demo";

inline constexpr std::array<std::string_view, 4> kAccounts = {"operator", "viewer", "outsider",
                                                              "admin"};

[[nodiscard]] std::string user_id(std::string_view account);

// Every "quilora:" scope of the product, and the read-only ones.
[[nodiscard]] const std::vector<std::string>& product_scopes();
[[nodiscard]] std::vector<std::string> read_scopes();
// The enterprise administration scopes of the demo owner ("operator").
[[nodiscard]] const std::vector<std::string>& enterprise_admin_scopes();

struct StartInfo {
  std::string password;  // empty when it is not known (given at an earlier start)
  bool created = false;  // the folder was seeded by this start
  bool password_given = false;
};

// Seeds the accounts on first start, and the areas' demo rows not yet added.
// With `given_password`, the demo accounts are set to it.
[[nodiscard]] std::expected<StartInfo, std::string> prepare(
    Store& store, const std::string& data_dir, const std::optional<std::string>& given_password);

// A bound demo code to try a scan with: one not scanned yet when there is
// one, else the first active one; empty when there is none.
[[nodiscard]] std::string scan_token(Store& store);

}  // namespace platform_dev::demo
