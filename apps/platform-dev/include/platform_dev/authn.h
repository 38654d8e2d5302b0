#pragma once
// Turning a request's bearer token and enterprise header into a Principal.
#include <expected>

#include "platform_dev/router.h"

namespace platform_dev {

// 401 for a missing, malformed, foreign-signed or expired token or an unknown
// user; 403 when "X-Enterprise-Id" names an enterprise the user is not in.
[[nodiscard]] std::expected<Principal, HttpError> authenticate(App& app, const Request& req,
                                                               bool token_in_query);

}  // namespace platform_dev
