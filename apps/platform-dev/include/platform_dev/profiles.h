#pragma once
// Unified customer profiles: strong identities (e-mail, phone, WeChat, ...)
// and events (scans, receipts, registrations) gathered into one master
// profile per person. A merge moves a child's identities and events to its
// master and remembers where each came from, so a split gives back exactly
// what the child brought. Shared by the profile, segment and receipt routes
// and by the demo data. All functions expect the store lock to be held.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::profiles {

struct Identity {
  std::string type;  // "email", "phone", "wechat", ...
  std::string value;
};

// A new master profile with its attributes; answers its id.
[[nodiscard]] std::expected<std::string, sql::Error> create(sql::Db& db,
                                                            std::string_view enterprise,
                                                            const json& attrs, std::int64_t ts);

[[nodiscard]] std::expected<void, sql::Error> add_identity(sql::Db& db, std::string_view enterprise,
                                                           std::string_view profile,
                                                           const Identity& identity,
                                                           std::string_view source,
                                                           std::int64_t ts);

// `kind`: "scan", "receipt" or "registration"; `ref` names what happened
// (a code token, a receipt id, a warranty number).
[[nodiscard]] std::expected<void, sql::Error> add_event(sql::Db& db, std::string_view enterprise,
                                                        std::string_view profile,
                                                        std::string_view kind, std::string_view ref,
                                                        std::optional<double> amount,
                                                        std::int64_t ts);

// Adds the tag unless the profile has it; answers whether it was added.
[[nodiscard]] std::expected<bool, sql::Error> add_tag(sql::Db& db, std::string_view profile,
                                                      std::string_view tag, std::string_view source,
                                                      std::int64_t ts);

// Replaces the profile's R, F and M tags with those of its events.
[[nodiscard]] std::expected<std::vector<std::string>, sql::Error> refresh_rfm(
    sql::Db& db, std::string_view profile, std::int64_t now);

struct Row {
  std::string id;
  std::optional<std::string> merged_into;
};
// The profile of the enterprise (master or merged child), or none.
[[nodiscard]] std::expected<std::optional<Row>, sql::Error> find(sql::Db& db,
                                                                 std::string_view enterprise,
                                                                 std::string_view id);

// Merges `child` (a master) into `master`: identities and events move, the
// child's own merged children follow it, and the log records it. The caller
// has checked that both are masters of the enterprise and differ.
[[nodiscard]] std::expected<void, sql::Error> merge(sql::Db& db, std::string_view enterprise,
                                                    std::string_view child, std::string_view master,
                                                    std::string_view reason, std::string_view actor,
                                                    std::int64_t ts);

// Restores a merged child as a master with what it brought in.
[[nodiscard]] std::expected<void, sql::Error> split(sql::Db& db, std::string_view enterprise,
                                                    std::string_view child, std::string_view actor,
                                                    std::int64_t ts);

// The profile as the pages read it: id, keys, identities, attrs, tags,
// firstSeen, lastSeen, mergedInto; with `events` also its latest events.
[[nodiscard]] std::expected<std::optional<json>, sql::Error> record(sql::Db& db,
                                                                    std::string_view enterprise,
                                                                    std::string_view id,
                                                                    bool events);

// Every master profile of the enterprise, most recently seen first.
[[nodiscard]] std::expected<json, sql::Error> masters(sql::Db& db, std::string_view enterprise);

[[nodiscard]] std::expected<json, sql::Error> attrs_of(sql::Db& db, std::string_view profile);
[[nodiscard]] std::expected<void, sql::Error> set_attrs(sql::Db& db, std::string_view profile,
                                                        const json& attrs);

// The R, F and M tags for a last event `days_since` ago, `events` events and
// `spent` in total.
[[nodiscard]] std::vector<std::string> rfm_tags(std::optional<std::int64_t> days_since,
                                                std::int64_t events, double spent);

// Demo profiles of the enterprise "ent-demo", built from the demo codes'
// scans and from registrations, with tags, intents and a few merges.
[[nodiscard]] std::expected<void, sql::Error> seed_demo(sql::Db& db);

}  // namespace platform_dev::profiles
