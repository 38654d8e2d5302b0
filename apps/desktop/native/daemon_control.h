#pragma once
// The app's side of the control daemon: the handler for every request kind but
// "api" (it can only send whitelisted events to the page), the daemon user
// token that "api" requests are made with, and the two start-up steps that
// bring the server up and install the command-line tool.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge_handler.h"
#include "orvane_cmd/daemon/auth_store.h"
#include "orvane_cmd/daemon/control.h"
#include "webview_app/app.h"

namespace orvane::desktop {

// Managed state: the daemon credential store, shared with the control server.
struct QuiloraDaemonAuth {
  orvane_cmd::daemon::AuthStore store;
};

// Sends events to the page. Safe to share between the runtime's threads.
class QuiloraControlHandler : public orvane_cmd::daemon::ControlHandler {
 public:
  // Failures are ignored by the handler (the value is {"ok": true} regardless).
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  explicit QuiloraControlHandler(webview_app::AppHandle app);
  explicit QuiloraControlHandler(Emit emit);

  // Whitelist, exact and case-sensitive:
  //   emit / <any target>      -> event <target> with args
  //   invoke / switch_panel    -> "app:switch-panel" with args
  //   invoke / emit            -> args.event (a string) or "app:custom", with args.payload or null
  // Anything else: "quilora daemon 不支持 {kind} {target}(白名单外)".
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> handle(
      std::string kind, std::string target, nlohmann::json args) override;

 private:
  Emit emit_;
};

// An empty token withdraws the credentials; any other replaces them wholesale.
[[nodiscard]] std::expected<void, std::string> set_daemon_user_token(
    const QuiloraDaemonAuth& state, std::string token, std::string api_base,
    std::optional<std::string> org_id);

// The bridge command: the managed QuiloraDaemonAuth and the decoded arguments.
[[nodiscard]] std::expected<void, std::string> set_daemon_user_token_command(
    const webview_app::AppHandle& app, const DaemonTokenArgs& args);

// Start-up step: spawns serve("quilora", …) on the app's runtime and reports
// "[daemon] quilora control server on 127.0.0.1:{port}" on standard output or
// "[daemon] quilora control server 启动失败: {error}" on standard error.
void start_control_server(const webview_app::AppHandle& app, orvane_cmd::daemon::AuthStore store);

// Start-up step: installs ~/.local/bin/orvane from the resource directory or
// the build tree. Best effort; the result is only returned for tests.
std::optional<std::filesystem::path> install_command_line_tool(const webview_app::AppHandle& app);

}  // namespace orvane::desktop
