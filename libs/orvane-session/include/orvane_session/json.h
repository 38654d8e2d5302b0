// Strict JSON reading and the library's JSON output form.
//
// nlohmann's parser keeps the last of two equal keys and turns integers too
// long for 64 bits into doubles; the shared formats need both refused. The
// decode_* helpers check one value's type and range and, on mismatch, return
// a reason of the form "expected <what>, found <what>" that callers embed in
// their own messages. They never echo string contents (they may be tokens).
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane_session {

// Parses one JSON document; a key repeated within one object is an error, and
// so is nesting deeper than orvane_base::kMaxJsonDepth. The error is
// nlohmann's message, "duplicate key `<key>`" or "nesting deeper than N levels".
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_strict(
    std::string_view text);
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_strict_unordered(
    std::string_view text);

// Pretty (two-space indent) and compact output; invalid UTF-8 in strings is
// replaced by U+FFFD rather than failing.
[[nodiscard]] std::string dump_pretty(const nlohmann::ordered_json& value);
[[nodiscard]] std::string dump_compact(const nlohmann::ordered_json& value);

// "null", "boolean `true`", "integer `5`", "floating-point number `1.5`",
// "a string", "an array", "an object".
template <class Json>
[[nodiscard]] std::string describe_json(const Json& value) {
  using value_t = typename Json::value_t;
  switch (value.type()) {
    case value_t::null:
      return "null";
    case value_t::boolean:
      return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case value_t::number_integer:
      return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case value_t::number_unsigned:
      return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case value_t::number_float:
      return "floating-point number `" + value.dump() + "`";
    case value_t::string:
      return "a string";
    case value_t::array:
      return "an array";
    case value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

template <class Json>
[[nodiscard]] std::string type_mismatch(std::string_view expected, const Json& found) {
  return "expected " + std::string(expected) + ", found " + describe_json(found);
}

template <class Json>
[[nodiscard]] std::expected<std::string, std::string> decode_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(type_mismatch("a string", value));
  return value.template get_ref<const std::string&>();
}

// null means absent.
template <class Json>
[[nodiscard]] std::expected<std::optional<std::string>, std::string> decode_optional_string(
    const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return std::unexpected(type_mismatch("a string or null", value));
  return std::optional<std::string>{value.template get_ref<const std::string&>()};
}

// Only integers written without fraction or exponent, within int64.
template <class Json>
[[nodiscard]] std::expected<std::int64_t, std::string> decode_i64(const Json& value) {
  constexpr std::string_view kWhat = "a signed 64-bit integer";
  if (value.is_number_unsigned()) {
    const auto u = value.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(type_mismatch(kWhat, value) + " (out of range)");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.template get<std::int64_t>();
  return std::unexpected(type_mismatch(kWhat, value));
}

template <class Json>
[[nodiscard]] std::expected<std::uint32_t, std::string> decode_u32(const Json& value) {
  constexpr std::string_view kWhat = "an unsigned 32-bit integer";
  if (value.is_number_unsigned()) {
    const auto u = value.template get<std::uint64_t>();
    if (u > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(type_mismatch(kWhat, value) + " (out of range)");
    }
    return static_cast<std::uint32_t>(u);
  }
  if (value.is_number_integer()) {  // only negative values parse as signed
    return std::unexpected(type_mismatch(kWhat, value) + " (out of range)");
  }
  return std::unexpected(type_mismatch(kWhat, value));
}

template <class Json>
[[nodiscard]] std::expected<std::vector<std::string>, std::string> decode_string_array(
    const Json& value) {
  if (!value.is_array()) return std::unexpected(type_mismatch("an array of strings", value));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto& element = value[i];
    if (!element.is_string()) {
      return std::unexpected("element " + std::to_string(i) + ": " +
                             type_mismatch("a string", element));
    }
    out.push_back(element.template get_ref<const std::string&>());
  }
  return out;
}

}  // namespace orvane_session
