#pragma once
// Sign-in sessions as the token routes keep them, for other ways of signing
// in (single sign-on): a refresh token in a new session, sent as the
// console's refresh cookie.
#include <expected>
#include <string>

#include "platform_dev/sqlite.h"

namespace platform_dev {

// A refresh token for (user, enterprise) in a new sign-in session.
[[nodiscard]] std::expected<std::string, sql::Error> open_session(sql::Db& db,
                                                                  const std::string& user_id,
                                                                  const std::string& enterprise_id);
// The Set-Cookie value that hands `token` to the console.
[[nodiscard]] std::string refresh_cookie_value(const std::string& token);

}  // namespace platform_dev
