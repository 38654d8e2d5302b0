#pragma once
// Shaping of the backend API base and the texts of HTTP statuses; the native
// token refresh exchange lives beside them (refresh_via_core.h). No async
// runtime is needed here, so the session library can use it.

#include <string>
#include <string_view>

namespace orvane_cmd::engine::api_http {

// Plain HTTP to the loopback host on port 4100; used when a context names no base.
inline constexpr const char* kDefaultApiBase = "http://localhost:4100";

// Trailing "/" removed, then "/api/v1" appended unless already there.
[[nodiscard]] std::string normalize_base(std::string_view base);

// "404 Not Found"; codes without a standard phrase read "<code> <unknown status code>".
[[nodiscard]] std::string status_text(long code);

}  // namespace orvane_cmd::engine::api_http
