/*
 * Builds audit entries from calls, hides secrets in their before and after values, and inserts
 * them into audit_logs. A handler can fill an entry from its call and record it on a connection it
 * already holds. The generic path derives the entry from the route pattern and request body, and
 * takes the store lock itself. Both paths pass through the same redaction just before the insert.
 */
#include "platform_dev/audit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "platform_dev/app.h"
#include "platform_dev/json_body.h"

namespace platform_dev::audit {
namespace {

// Measured in bytes of the serialised text after redaction. A larger snapshot is replaced by a
// small object giving its size, so the column holds valid JSON either way.
constexpr std::size_t kMaxSnapshot = 16 * 1024;

// Makes spellings of a key comparable: "Client-Secret", "client_secret" and "clientSecret" all
// become "clientsecret".
std::string folded(std::string_view key) {
  std::string out;
  for (char ch : key)
    if (ch != '_' && ch != '-' && ch != ' ')
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  return out;
}

bool private_key_text(const json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.find("PRIVATE KEY") != std::string::npos;
}

// A missing value, a JSON null and an empty object are stored as SQL NULL, whereas an empty array
// is kept as "[]".
std::optional<std::string> snapshot(const std::optional<json>& value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_object() && value->empty()) return std::nullopt;
  // The replace handler substitutes invalid UTF-8; with the default one, dump would throw on such
  // bytes.
  auto text = redact(*value).dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > kMaxSnapshot) return json{{"_truncated", true}, {"bytes", text.size()}}.dump();
  return text;
}

}  // namespace

// Words match anywhere in the folded key, so "accessTokenId" is hidden as well as "token". The
// service account name must match as a whole.
bool secret_key(std::string_view key) {
  static constexpr std::array<std::string_view, 9> kWords = {
      "secret", "password",   "passwd",        "token", "aeskey",
      "apikey", "privatekey", "authorization", "cookie"};
  const auto k = folded(key);
  if (k == "serviceaccountjson") return true;
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view w) { return k.find(w) != std::string::npos; });
}

json redact(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [k, v] : value.items()) {
      // Nulls, booleans and empty strings stay visible under a secret key, which shows whether
      // something was set without showing it. Anything else there, a nested object included, is
      // replaced whole. Private key text is hidden under any key.
      const bool hide = (secret_key(k) && !v.is_null() && !v.is_boolean() &&
                         !(v.is_string() && v.get_ref<const std::string&>().empty())) ||
                        private_key_text(v);
      out[k] = hide ? json(kRedacted) : redact(v);
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    // Array elements have no key of their own, so a string here is judged by its content alone.
    for (const auto& v : value) out.push_back(private_key_text(v) ? json(kRedacted) : redact(v));
    return out;
  }
  return value;
}

std::expected<void, sql::Error> record(sql::Db& db, const Entry& e) {
  std::string email = e.actor_email;
  // The email is looked up only when the entry has none. It is copied into the row, so later
  // changes to the user do not alter it; an id without a user row leaves it empty.
  if (email.empty() && !e.actor_user_id.empty()) {
    auto s = db.query("SELECT email FROM users WHERE id = ?1", e.actor_user_id);
    if (!s) return std::unexpected(s.error());
    auto row = s->step();
    if (!row) return std::unexpected(row.error());
    if (*row) email = s->text(0);
  }
  auto r = db.run(
      "INSERT INTO audit_logs (enterprise_id, source, occurred_at, actor_user_id, actor_email, "
      "action, resource_type, resource_id, ip_address, before_json, after_json) VALUES (?1, ?2, "
      "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      e.enterprise_id, e.source, now_ms(), e.actor_user_id, email, e.action, e.resource_type,
      e.resource_id, e.ip, snapshot(e.before), snapshot(e.after));
  if (!r) return std::unexpected(r.error());
  return {};
}

Entry of_call(Call& c, std::string action, std::string resource_type, std::string resource_id) {
  // Set when the entry is made, not when it is stored, so a caller that asks for an entry has to
  // record it.
  c.audited = true;
  Entry e;
  if (c.who) {
    e.enterprise_id = c.who->enterprise_id;
    e.actor_user_id = c.who->user_id;
  }
  e.action = std::move(action);
  e.resource_type = std::move(resource_type);
  e.resource_id = std::move(resource_id);
  e.ip = c.req.peer;
  return e;
}

// Must not be called while the store's writing guard is held: it takes that lock itself, and the
// mutex is not recursive.
void record_write(Call& c, const std::string& full_pattern) {
  // "/quilora/codes/{token}/void" is the resource "quilora.codes".
  const std::string pattern =
      full_pattern.starts_with(kApiPrefix) ? full_pattern.substr(kApiPrefix.size()) : full_pattern;
  std::string type;
  int literals = 0;
  for (auto part : split_path(pattern)) {
    // Stops at the first placeholder or after two literal parts, so deeper routes share the type
    // of their first two.
    if (part.starts_with('{') || literals == 2) break;
    if (!type.empty()) type += '.';
    type += part;
    ++literals;
  }
  std::string id = c.params.empty() ? "" : c.params.begin()->second;
  auto e = of_call(c, c.req.method + " " + pattern, type, id);
  if (!trim(c.req.body).empty()) {
    // A body that does not parse, or is not an object, is left out; the entry is still written.
    auto body = parse_outside_json(c.req.body);
    if (body && body->is_object()) e.after = std::move(*body);
  }
  // Taken only after the body is parsed, to keep the lock short. A failed insert is reported on
  // standard error and not to the caller.
  auto guard = c.app.store().lock();
  if (auto r = record(guard.db(), e); !r)
    std::fprintf(stderr, "[platform-dev] audit entry not written: %s\n", r.error().c_str());
}

}  // namespace platform_dev::audit
