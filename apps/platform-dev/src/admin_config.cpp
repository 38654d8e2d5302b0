/*
 * Reads loosely typed JSON, from database columns and request bodies, into checked values.
 */
#include "platform_dev/admin_config.h"

#include "platform_dev/json_body.h"

namespace platform_dev::admin {

// The fallback serves both SQL NULL and text that does not parse. A column holding the JSON text
// "null" parses, so it yields a JSON null, not the fallback.
json json_column(const sql::Stmt& row, int col, json fallback) {
  if (row.is_null(col)) return fallback;
  auto v = json::parse(row.text(col), nullptr, false);
  return v.is_discarded() ? fallback : v;
}

// A missing key and an explicit null both mean "not given"; any other non-number is a 400. The
// contains test must come first, since indexing a const object with an absent key is undefined.
std::expected<std::optional<double>, HttpError> optional_number(const json& body,
                                                                const std::string& key) {
  if (!body.contains(key) || body[key].is_null()) return std::optional<double>{};
  if (!body[key].is_number()) return fail(400, "字段 " + key + " 必须是数字");
  return std::optional<double>{body[key].get<double>()};
}

std::expected<std::optional<bool>, HttpError> optional_bool(const json& body,
                                                            const std::string& key) {
  if (!body.contains(key) || body[key].is_null()) return std::optional<bool>{};
  if (!body[key].is_boolean()) return fail(400, "字段 " + key + " 必须是布尔值");
  return std::optional<bool>{body[key].get<bool>()};
}

}  // namespace platform_dev::admin
