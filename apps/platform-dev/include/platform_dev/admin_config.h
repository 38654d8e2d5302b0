#pragma once
// Helpers shared by the enterprise administration configuration areas (single sign-on,
// integrations, notification preferences, cloud credentials and accounts,
// audit log).
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::admin {

// The administration scopes the routes check.
inline const std::vector<std::string> kSettingsManage = {"shared:settings:manage"};
inline const std::vector<std::string> kIntegrationsRead = {"shared:integrations:read",
                                                           "shared:integrations:manage"};
inline const std::vector<std::string> kIntegrationsManage = {"shared:integrations:manage"};
inline const std::vector<std::string> kCredentialManage = {"shared:credential:manage"};
inline const std::vector<std::string> kCloudAccountManage = {"shared:cloud-account:manage"};
inline const std::vector<std::string> kAuditRead = {"shared:audit:read"};
inline const std::vector<std::string> kAuditExport = {"shared:audit:export"};

// Runs `f` on every row of the prepared SELECT.
template <class F>
[[nodiscard]] std::expected<void, sql::Error> each_row(std::expected<sql::Stmt, sql::Error> s,
                                                       F&& f) {
  if (!s) return std::unexpected(s.error());
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    f(*s);
  }
}

// The first row of the prepared SELECT made into a T, or none.
template <class T, class Make>
[[nodiscard]] std::expected<std::optional<T>, sql::Error> first_row(
    std::expected<sql::Stmt, sql::Error> s, Make&& make) {
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<T>{};
  return std::optional<T>{make(*s)};
}

// The JSON text of a column, parsed; `fallback` when null or not JSON.
[[nodiscard]] json json_column(const sql::Stmt& row, int col, json fallback = json::object());

// A whole number or null field; a 400 naming the field otherwise.
[[nodiscard]] std::expected<std::optional<double>, HttpError> optional_number(
    const json& body, const std::string& key);
[[nodiscard]] std::expected<std::optional<bool>, HttpError> optional_bool(const json& body,
                                                                          const std::string& key);

}  // namespace platform_dev::admin
