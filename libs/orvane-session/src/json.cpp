/*
 * Wraps JSON parsing and printing for session data. Both parsers ask for unique keys and reduce a
 * failure to its message text; both printers replace invalid UTF-8, where the library's default
 * would throw.
 */
#include "orvane_session/json.h"

#include "orvane_base/json.h"

namespace orvane_session {
namespace {

template <class Json>
std::expected<Json, std::string> message_only(std::expected<Json, orvane_base::JsonError> parsed) {
  if (!parsed) return std::unexpected(std::move(parsed.error().message));
  return std::move(*parsed);
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_strict(std::string_view text) {
  return message_only(orvane_base::parse_ordered_json(text, {.unique_keys = true}));
}

std::expected<nlohmann::json, std::string> parse_strict_unordered(std::string_view text) {
  return message_only(orvane_base::parse_json(text, {.unique_keys = true}));
}

std::string dump_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Output holds no raw line break, since those inside strings are escaped; the audit log depends on
// this for one record per line.
std::string dump_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace orvane_session
