#pragma once
// The enterprise's audit log: who changed what, with the state before and
// after. Handlers of administrative writes record their own entry with
// `record` (inside their transaction); every other successful write of a
// signed route gets a plain entry from the router (`record_write`). Secrets
// never reach the log: values under secret-looking keys are replaced before
// storing, and large snapshots are cut to {"_truncated": true}.
#include <optional>
#include <string>

#include "platform_dev/http.h"
#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::audit {

inline constexpr std::string_view kRedacted = "[已隐藏]";

struct Entry {
  std::string enterprise_id;
  std::string source = "enterprise";  // "enterprise", "chatwoot" or "logto"
  std::string actor_user_id;
  std::string actor_email;  // looked up from the user when empty
  std::string action;
  std::string resource_type;
  std::string resource_id;
  std::string ip;
  std::optional<json> before;
  std::optional<json> after;
};

// `value` with every secret-looking key's value (and any private key text)
// replaced by kRedacted, at any depth.
[[nodiscard]] json redact(const json& value);
// Whether a key names a secret ("clientSecret", "webhook_token", "password").
[[nodiscard]] bool secret_key(std::string_view key);

[[nodiscard]] std::expected<void, sql::Error> record(sql::Db& db, const Entry& entry);

// An entry for the signed-in user of `c`; marks the call audited.
[[nodiscard]] Entry of_call(Call& c, std::string action, std::string resource_type,
                            std::string resource_id = "");

// The plain entry of a write whose handler recorded none: the method and
// route as the action, the request body as the after-state.
void record_write(Call& c, const std::string& pattern);

}  // namespace platform_dev::audit
