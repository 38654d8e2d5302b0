#pragma once
// Evaluating segment rules over the stored master profiles. All functions
// expect the store lock to be held; `materialize` also a transaction.
#include <cstdint>
#include <expected>
#include <string_view>

#include "platform_dev/segment_rules.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::segments {

// How many master profiles of the enterprise the rules hold.
[[nodiscard]] std::expected<std::int64_t, sql::Error> count(sql::Db& db,
                                                            std::string_view enterprise,
                                                            const Rules& rules);

// Replaces the segment's member list with the profiles the rules hold now and
// records the count; answers it.
[[nodiscard]] std::expected<std::int64_t, sql::Error> materialize(sql::Db& db,
                                                                  std::string_view enterprise,
                                                                  std::string_view segment,
                                                                  const Rules& rules,
                                                                  std::int64_t now);

// Three demo segments of "ent-demo", two of them materialised.
[[nodiscard]] std::expected<void, sql::Error> seed_demo(sql::Db& db);

}  // namespace platform_dev::segments
