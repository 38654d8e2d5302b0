/*
 * Trades a session's refresh token for a new session by posting to /auth/refresh. A failed or
 * cut-off transfer, a status outside 2xx, or an answer without an access_token string gives an
 * error. Otherwise a new Session is built from the answer, with several absent fields filled from
 * the old one. The old session is not changed, and storing the new one is left to the caller.
 */
#include "orvane_cmd/engine/refresh_via_core.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "orvane_base/json.h"
#include "orvane_cmd/engine/api_core.h"
#include "orvane_cmd/engine/curl_request.h"

namespace orvane_cmd::engine::api_http {

namespace {

constexpr std::int64_t kDefaultExpiresInSeconds = 3600;

// A missing value, a string such as "60" or a fraction such as 60.5 gives the default. Negative
// integers pass through and yield an expiry in the past.
std::int64_t expires_in_seconds(const nlohmann::json& answer) {
  auto it = answer.find("expires_in");
  if (it == answer.end()) return kDefaultExpiresInSeconds;
  // Tested before is_number_integer, which is also true for unsigned values; a number above the
  // int64 maximum would be converted wrongly there.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return kDefaultExpiresInSeconds;
    }
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return kDefaultExpiresInSeconds;
}

// now + seconds * 1000, held at the ends of the range instead of overflowing.
std::int64_t expiry_after(std::int64_t now, std::int64_t seconds) {
  std::int64_t millis = 0;
  std::int64_t result = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &millis) ||
      __builtin_add_overflow(now, millis, &result)) {
    // The sign of seconds tells which end was passed: a huge positive lifetime gives the maximum,
    // a huge negative one the minimum.
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  }
  return result;
}

// Treats a member of another type, null included, as absent.
std::optional<std::string> string_member(const nlohmann::json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<orvane_session::Session, std::string> refresh_via_core(
    std::string_view api_base, const orvane_session::Session& session) {
  nlohmann::json body = {{"refreshToken", session.refresh_token}};
  if (session.org_id) body["organizationId"] = *session.org_id;  // keys stay sorted

  CurlRequest request;
  request.method = "POST";
  request.url = std::string(api_base) + "/auth/refresh";
  request.headers = {"Content-Type: application/json"};
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.timeout = std::chrono::seconds(30);

  // Uses the strict perform, so a cut-off answer is an error even if its status was 200.
  auto response = perform(request);
  if (!response) return std::unexpected("refresh 请求失败: " + response.error());
  // Taken once the answer is in, so the lifetime counts from its arrival: now 1000000 with
  // expires_in 60 gives an expiry of 1060000.
  std::int64_t now = orvane_session::now_ms();
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("refresh HTTP " + status_text(response->status));
  }
  auto parsed = orvane_base::parse_json(response->body);
  if (!parsed) return std::unexpected("refresh 解析失败: " + parsed.error().message);
  nlohmann::json answer = std::move(*parsed);
  if (!answer.is_object()) return std::unexpected("refresh 响应无 access_token");
  auto access_token = string_member(answer, "access_token");
  if (!access_token) return std::unexpected("refresh 响应无 access_token");

  orvane_session::Session renewed;
  renewed.version = 1;
  renewed.access_token = std::move(*access_token);
  // The server may leave out a new refresh token; the old one is then kept so that later refreshes
  // still have one.
  renewed.refresh_token = string_member(answer, "refresh_token").value_or(session.refresh_token);
  renewed.expires_at = expiry_after(now, expires_in_seconds(answer));
  // Unlike org_id, an absent id_token is not carried over from the old session.
  renewed.id_token = string_member(answer, "id_token");
  renewed.org_id = string_member(answer, "org_id");
  if (!renewed.org_id) renewed.org_id = session.org_id;
  renewed.user_key = session.user_key;
  // An array replaces the old scopes even when it is empty, and entries that are not strings are
  // skipped. Without an array the old scopes stay.
  if (auto scopes = answer.find("scopes"); scopes != answer.end() && scopes->is_array()) {
    for (const auto& scope : *scopes) {
      if (scope.is_string()) renewed.scopes.push_back(scope.get<std::string>());
    }
  } else {
    renewed.scopes = session.scopes;
  }
  renewed.updated_at = orvane_session::now_ms();
  renewed.updated_by = "cli";
  return renewed;
}

}  // namespace orvane_cmd::engine::api_http
