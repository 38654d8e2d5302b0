#pragma once
// The command bridge: exactly four commands (and the assistant's runtime commands
// when a gateway is configured), their arguments decoded in table
// order with the bridge's own messages, run synchronously on the main thread.
//
// A refused call (unknown name, missing or ill-typed argument) never reaches
// the command function; a command's own error text reaches the page unchanged.

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "orvane_session/ipc.h"
#include "webview_app/app.h"

namespace orvane::desktop {

// write_session_credential's arguments are the session library's own.
using WriteGuardArgs = orvane_session::SessionWriteGuard;
using WriteCredentialArgs = orvane_session::WriteCredentialArgs;

struct DaemonTokenArgs {
  std::string token;
  std::string api_base;
  std::optional<std::string> org_id;
  friend bool operator==(const DaemonTokenArgs&, const DaemonTokenArgs&) = default;
};

using CommandResult = std::expected<void, std::string>;

// The functions behind the four names. Each runs on the main thread.
struct BridgeCommands {
  std::function<nlohmann::ordered_json()>
      read_session_credential;  // a view (keys in order), or null
  std::function<CommandResult(const WriteCredentialArgs&)> write_session_credential;
  std::function<CommandResult()> clear_session_credential;
  std::function<CommandResult(const webview_app::AppHandle&, const DaemonTokenArgs&)>
      set_daemon_user_token;
  // The configured assistant gateway, read at each call; while it gives none
  // (or is unset) the runtime commands are not offered at all.
  std::function<std::expected<std::optional<AssistantEndpoint>, std::string>()> assistant;
};

[[nodiscard]] std::expected<WriteCredentialArgs, std::string> decode_write_session_credential(
    const nlohmann::json& args);
[[nodiscard]] std::expected<DaemonTokenArgs, std::string> decode_set_daemon_user_token(
    const nlohmann::json& args);

// Runs one call: none when the name is none of the four, nor a runtime
// command of a configured assistant (the framework then answers
// "Command {name} not found"), else the JSON answer or error text.
[[nodiscard]] std::optional<std::expected<nlohmann::ordered_json, std::string>>
dispatch_bridge_call(const BridgeCommands& commands, const webview_app::AppHandle* app,
                     const std::string& command, const nlohmann::json& args);

[[nodiscard]] webview_app::CommandHandler make_bridge_handler(BridgeCommands commands);

}  // namespace orvane::desktop
