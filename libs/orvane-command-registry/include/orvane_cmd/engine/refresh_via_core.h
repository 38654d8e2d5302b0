#pragma once
// The backend exchange behind the native token refresh: POST
// <base>/auth/refresh with the session's refresh token, answered with a new
// token set. Blocking (up to 30 s); safe on any thread.

#include <expected>
#include <string>
#include <string_view>

#include "orvane_session/session.h"

namespace orvane_cmd::engine::api_http {

// `api_base` is already normalised (ends with "/api/v1"). The renewed session
// keeps the old refresh token, organisation id and scopes when the answer has
// none, never the old id token, and is marked "updatedBy" "cli".
// Errors: "refresh 请求失败: {}", "refresh HTTP {}" (e.g. "401 Unauthorized"),
// "refresh 解析失败: {}", "refresh 响应无 access_token".
[[nodiscard]] std::expected<orvane_session::Session, std::string> refresh_via_core(
    std::string_view api_base, const orvane_session::Session& session);

}  // namespace orvane_cmd::engine::api_http
