#pragma once
// The backend request helper: one request to <API base>/<path> with the
// context's bearer token, or, for contexts without a token of their own, the
// shared session's token renewed under the session lock when stale.

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "orvane_cmd/engine/api_core.h"
#include "orvane_cmd/registry.h"

namespace orvane_cmd::engine::api_http {

// Awaits the blocking parts on their own threads, so the calling executor stays
// free; it must keep running until the result arrives. Never throws.
// A 2xx answer yields its JSON body, or {"raw": text} when it is not JSON.
// Errors: "非法 HTTP method: {}", "HTTP 失败 [{url}]: {}", "HTTP {status}: {compact JSON}",
// "token 任务失败: {}" and the session's error texts (token from the session).
[[nodiscard]] boost::asio::awaitable<std::expected<nlohmann::json, std::string>> http(
    registry::CommandCtx ctx, std::string method, std::string path, nlohmann::json body);

// An HTTP method token (RFC 9110 tchar, at least one). Case-sensitive.
[[nodiscard]] bool is_method_token(std::string_view method);

// "<normalised base>/<path without its leading slashes>".
[[nodiscard]] std::string join_url(std::string_view normalized_base, std::string_view path);

}  // namespace orvane_cmd::engine::api_http
