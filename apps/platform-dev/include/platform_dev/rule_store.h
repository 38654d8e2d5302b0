#pragma once
// Rule sets, their published versions, gate policies and the IP blocklist in
// the store (tables of routes/routing.cpp and routes/access_control.cpp).
//
// A rule set's row holds what the operator last saved; publishing copies it
// into rule_set_versions under the next version number, and only published
// versions are ever evaluated for a scan. Archiving withdraws the set for
// good. Every function takes the connection of a guard the caller holds.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform_dev/ip_range.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::rule_store {

using json = nlohmann::json;

struct RuleSetRow {
  std::string id, name, purpose, status;
  json rules, fallback;
  std::int64_t version = 0;
  std::int64_t created_at = 0, updated_at = 0;
  std::optional<std::int64_t> published_at;
  bool unpublished_changes = false;  // saved since the last publish
};

// The list and page form: id, name, purpose, rules, defaultOutcome, status,
// version, updatedAt, publishedAt?, unpublishedChanges.
[[nodiscard]] json to_json(const RuleSetRow& row);

[[nodiscard]] std::expected<std::optional<RuleSetRow>, sql::Error> find(sql::Db& db,
                                                                        std::string_view enterprise,
                                                                        std::string_view id);

// Snapshots the row as its next version and marks it published.
[[nodiscard]] std::expected<std::int64_t, sql::Error> publish(sql::Db& db, std::string_view id,
                                                              std::string_view user);

struct Published {
  std::string id;
  std::int64_t version = 0;
  json rules, fallback;
};
// The newest published version of a set that is not archived.
[[nodiscard]] std::expected<std::optional<Published>, sql::Error> live(sql::Db& db,
                                                                       std::string_view id);
// The enterprise's scan-routing set that was published last, if any.
[[nodiscard]] std::expected<std::optional<Published>, sql::Error> live_routing(
    sql::Db& db, std::string_view enterprise);

struct GatePolicy {
  json policy;
  std::string rule_set_id;
};
[[nodiscard]] std::expected<std::optional<GatePolicy>, sql::Error> gate_policy(
    sql::Db& db, std::string_view enterprise);

// Whether the address lies in one of the enterprise's blocked ranges or the
// platform's baseline ranges.
[[nodiscard]] std::expected<bool, sql::Error> blocklisted(sql::Db& db, std::string_view enterprise,
                                                          const ip::Address& address);

}  // namespace platform_dev::rule_store
