#pragma once
// API keys for server-to-server calls. A key is sent as the bearer token
// ("Authorization: Bearer qk_live_..."); only its SHA-256 is stored. A key
// acts in its enterprise with exactly its own scopes, on routes that name
// scopes; its calls are counted per UTC day against its daily limit.
// Sandbox keys ("qk_test_") are not counted, and their writes change
// nothing: they answer {"sandbox": true}.
#include <expected>
#include <string>
#include <string_view>

#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::api_keys {

inline constexpr std::string_view kLivePrefix = "qk_live_";
inline constexpr std::string_view kSandboxPrefix = "qk_test_";

[[nodiscard]] bool looks_like_key(std::string_view bearer);

// The key's principal; 401 for an unknown or revoked key, 403 when
// "X-Enterprise-Id" names another enterprise.
[[nodiscard]] std::expected<Principal, HttpError> authenticate(App& app, const Request& req,
                                                               std::string_view key);

// Counts one call of the key (not for sandbox keys); 429 once today's count
// has reached the key's daily limit.
[[nodiscard]] std::expected<void, HttpError> count_call(App& app, const Principal& who);

// "YYYY-MM-DD" of `ms` in UTC: the day usage is counted in.
[[nodiscard]] std::string usage_day(std::int64_t ms);

}  // namespace platform_dev::api_keys
