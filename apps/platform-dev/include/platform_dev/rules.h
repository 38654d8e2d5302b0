#pragma once
// The one rule evaluator: routing rule sets, redemption offers and the access
// gate (whose policy is compiled into a rule set, see gate.h) are all decided
// here, so what the console simulates is what a scan gets.
//
// A rule set is an ordered list of rules and a default outcome. Each rule has
// an id, `match` ("all" or "any") over its conditions, and either an outcome
// or a rollout (a salt and weighted splits, drawn by the visitor's bucket
// key: FNV-1a of salt + ":" + key, modulo 10000, scaled to the weights, so a
// visitor keeps its split). The first rule that holds decides; when none
// does, the default.
// A rule without conditions holds for every visitor.
//
// Conditions compare one visitor dimension with a value:
//   eq, ne, in, not_in      text ignores ASCII case; a number, a boolean and
//                           their texts ("5", "true") compare equal
//   gt, gte, lt, lte        numbers (a numeric text counts); between [lo, hi]
//                           inclusive, a missing bound is open
//   exists, not_exists      the dimension is present
//   cidr, not_cidr          the address lies in one of the ranges (a text or
//                           a list; IPv4 and IPv6, see ip_range.h)
//   contains, not_contains  the text holds one of the keywords, ASCII case aside
// A negated operator (ne, not_in, not_cidr, not_contains, not_exists) holds
// for an absent dimension; every other one does not. So an allow-list
// ("not_in", "not_cidr") refuses a visitor whose value is unknown.
//
// Calling sequence:
//   auto set = rules::RuleSet::compile(rules_json, default_json);  // once
//   auto facts = rules::Facts::from_json(dims);                    // per visitor
//   auto d = set->evaluate(facts, bucket_key);  // d.outcome, d.rule_id
// A compiled set is immutable and may be shared between threads.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform_dev::rules {

using json = nlohmann::json;

inline constexpr std::size_t kMaxRules = 200;
inline constexpr std::size_t kMaxConditions = 50;
inline constexpr std::size_t kMaxListValues = 2000;
inline constexpr std::size_t kMaxTextBytes = 2048;

// The purposes and the outcome kinds each allows.
[[nodiscard]] bool known_purpose(std::string_view purpose);
[[nodiscard]] bool kind_allowed(std::string_view purpose, std::string_view kind);
[[nodiscard]] bool known_op(std::string_view op);

// The shape checks of a rule set as sent ({purpose, rules, default}), every
// error collected, in the words and paths the console shows ("rules[0]:缺
// id"). Empty when the shape is sound.
[[nodiscard]] std::vector<std::string> validate(const json& ruleset);

using Value = std::variant<bool, double, std::string>;

// What is known of one visitor: dimension key to value.
class Facts {
 public:
  void set(std::string key, Value value);
  [[nodiscard]] const Value* find(std::string_view key) const;
  // Booleans, numbers and texts of a JSON object; other values are dropped.
  [[nodiscard]] static Facts from_json(const json& dims);
  [[nodiscard]] json to_json() const;

 private:
  std::vector<std::pair<std::string, Value>> items_;
};

struct Decision {
  const json* outcome = nullptr;         // the rule's (or split's) outcome, or the default
  const std::string* rule_id = nullptr;  // null when the default applied
};

class RuleSet {
 public:
  // Checks `rules` and `default_outcome` as `validate` does (for any purpose)
  // and the values against their operators; the refusal joins the errors
  // with ";".
  [[nodiscard]] static std::expected<RuleSet, std::string> compile(const json& rules,
                                                                   const json& default_outcome);
  RuleSet(RuleSet&&) noexcept;
  RuleSet& operator=(RuleSet&&) noexcept;
  ~RuleSet();

  // The pointers in the answer live as long as the rule set.
  [[nodiscard]] Decision evaluate(const Facts& facts, std::string_view bucket_key) const;

  struct Impl;

 private:
  explicit RuleSet(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The decision as the simulation answers it: {"outcome", "matchedRuleId"?}.
[[nodiscard]] json decision_json(const Decision& d);

// FNV-1a over the text, 32 bits: the rollout's draw.
[[nodiscard]] std::uint32_t fnv1a(std::string_view text);

}  // namespace platform_dev::rules
