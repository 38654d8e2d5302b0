#pragma once
// Messages to the office-messaging platforms (Feishu, DingTalk, WeCom) with
// an enterprise's own application credentials. This stand-in cannot reach
// the platforms: every message goes to the relay of --im-relay as
// POST <relay>/<provider>/messages, signed with the application secret
// (header "X-Orvane-Signature": hex HMAC-SHA256 over the timestamp, "\n"
// and the body; "X-Orvane-Timestamp": seconds), so a receiver can check it.
#include <array>
#include <expected>
#include <optional>
#include <string>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev {
class App;
}

namespace platform_dev::im {

inline constexpr std::array<std::string_view, 3> kProviders = {"feishu", "dingtalk", "wecom"};

struct Target {
  std::string provider;
  std::string app_id, corp_id, agent_id;
  std::string secret;
};

// The application of `provider` configured by the enterprise (identity and
// secret), or, with no provider given, the first configured one.
[[nodiscard]] std::expected<std::optional<Target>, std::string> configured(
    App& app, sql::Db& db, std::string_view enterprise_id, std::string_view provider = "");

// Sends `message` (JSON) to the relay; the failure says why.
[[nodiscard]] std::expected<void, std::string> send(const App& app, const Target& target,
                                                    const json& message);

}  // namespace platform_dev::im
