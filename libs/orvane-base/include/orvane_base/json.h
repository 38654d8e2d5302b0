// Reading JSON that comes from outside the process.
//
// nlohmann's parser itself does not recurse, but copying, comparing and
// dumping a value do, so a document nested a few thousand levels deep parses
// fine and then overflows the stack wherever it is next copied. parse_json
// stops at the configured depth while it parses, so nothing deeper is ever
// built.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane_base {

// Deep enough for every document the programs exchange, shallow enough that
// the recursive operations on a value stay far from the stack limit.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonParseOptions {
  std::size_t max_depth = kMaxJsonDepth;  // arrays and objects open at once
  bool unique_keys = false;               // refuse a key repeated within one object
};

enum class JsonErrorKind { syntax, too_deep, duplicate_key };

struct JsonError {
  JsonErrorKind kind = JsonErrorKind::syntax;
  // nlohmann's message for syntax errors, "nesting deeper than N levels" or
  // "duplicate key `k`". Never holds string contents other than a key.
  std::string message;
};

[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_json(std::string_view text,
                                                                  JsonParseOptions options = {});
[[nodiscard]] std::expected<nlohmann::ordered_json, JsonError> parse_ordered_json(
    std::string_view text, JsonParseOptions options = {});

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// this drops that prefix.
[[nodiscard]] std::string_view json_error_cause(std::string_view message);

}  // namespace orvane_base
