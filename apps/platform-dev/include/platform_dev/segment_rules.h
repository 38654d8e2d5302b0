#pragma once
// Segment rules: which master profiles a segment holds. A rule tree is read
// from its JSON form, checked, and turned into one SQL condition over the
// profiles table (alias `p`) and the profile_tags table. The condition's text
// comes only from the tree's shape and a fixed operator table; every tag,
// path and value is a bound parameter.
//
//   {"tags": {"all": [..], "any": [..], "none": [..]},
//    "attrs": [{"path": "lastBasket.itemCount", "op": "gte", "value": 2}, ...]}
//
// An empty tree holds every profile.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform_dev/sqlite.h"

namespace platform_dev::segments {

using json = nlohmann::json;

enum class Op { Eq, Ne, Gt, Gte, Lt, Lte, In, Contains, Exists };

struct Condition {
  std::vector<std::string> path;  // the dotted path's keys
  Op op = Op::Eq;
  json value;  // absent (null) only for Exists
};

struct Rules {
  std::vector<std::string> all, any, none;
  std::vector<Condition> attrs;
};

inline constexpr std::size_t kMaxTagsPerList = 100;
inline constexpr std::size_t kMaxConditions = 50;
inline constexpr std::size_t kMaxTextBytes = 200;

// The tree as the console sends it; a refusal names the faulty part in words
// a user can act on. A missing or null tree is an empty one.
[[nodiscard]] std::expected<Rules, std::string> parse(const json& tree);

// The canonical JSON form of checked rules (what the store keeps).
[[nodiscard]] json to_json(const Rules& rules);

using Param = std::variant<std::string, std::int64_t, double>;

struct Predicate {
  std::string sql;  // a condition on `p`, with parameters ?N from `first_index` on
  std::vector<Param> params;
};

// `first_index` is the number of the first parameter the predicate may use.
[[nodiscard]] Predicate compile(const Rules& rules, int first_index);

// Binds the predicate's parameters to `stmt`.
void bind(sql::Stmt& stmt, const Predicate& predicate, int first_index);

}  // namespace platform_dev::segments
