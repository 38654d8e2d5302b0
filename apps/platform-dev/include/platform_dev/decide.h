#pragma once
// What a scan gets: the enterprise's access gate first, then its published
// scan routing, both through the one rule evaluator (rules.h), so a scan is
// decided exactly as the console's simulations show.
//
//   gate::Visitor v;  v.ip = ...; v.user_agent = ...; v.country = ...;
//   auto guard = app.store().read();
//   auto d = decide::scan(guard.db(), enterprise_id, v);
//   if (!d) -> storage failure (500)
//   if (d->refused()) -> answer 403 with d->outcome["reason"], or redirect to
//                        d->outcome["url"] when it is there (cloak)
//   else if (d->stage == decide::Stage::Routing) -> follow d->outcome
//        ("experience" ref, "redirect" url, "campaign" ref, "ai_decide")
//   else -> the code's own target (nothing decided)
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform_dev/gate.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::decide {

using json = nlohmann::json;

enum class Stage {
  Gate,     // the gate refused or challenged: outcome kind "deny" or "challenge"
  Routing,  // the gate let the visitor through and a routing set decided
  None      // let through and no routing set is published
};

struct Verdict {
  Stage stage = Stage::None;
  json outcome = json::object();  // {"kind", ...}; {"kind": "allow"} for None
  std::optional<std::string> rule_set_id;
  std::optional<std::string> matched_rule_id;  // none when a default applied
  json dims = json::object();                  // what was derived from the visitor

  [[nodiscard]] bool refused() const { return stage == Stage::Gate; }
};

// The gate alone, as its test on the access-control page shows it: the
// enterprise's published gate rule set against the visitor (let through with
// no matched rule when the gate is off or never saved).
[[nodiscard]] std::expected<Verdict, sql::Error> gate(sql::Db& db, std::string_view enterprise,
                                                      const gate::Visitor& visitor);

// Gate first, then routing; see the calling sequence above.
[[nodiscard]] std::expected<Verdict, sql::Error> scan(sql::Db& db, std::string_view enterprise,
                                                      const gate::Visitor& visitor);

// "gate", "routing" or "none".
[[nodiscard]] std::string_view stage_name(Stage stage);

}  // namespace platform_dev::decide
