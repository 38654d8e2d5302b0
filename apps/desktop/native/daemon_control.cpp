/*
 * Connects the local control server to the application. Requests reach QuiloraControlHandler,
 * which turns the accepted ones into page events through its emit function. The token command and
 * the server work on the same credential store: setup passes the registered store to
 * start_control_server, and the command finds it in the app's state. The command-line tool's
 * installation is a separate step.
 */
#include "daemon_control.h"

#include <cstdio>

#include "orvane_cmd/cli_install.h"
#include "orvane_cmd/daemon/server.h"

#ifndef ORVANE_APP_SOURCE_DIR
#error "ORVANE_APP_SOURCE_DIR names the folder whose binaries/ holds the built tool"
#endif

namespace orvane::desktop {

namespace daemon = orvane_cmd::daemon;
using Json = nlohmann::json;

// The outcome of the emission is dropped, so handle answers ok even when the event could not be
// delivered.
QuiloraControlHandler::QuiloraControlHandler(webview_app::AppHandle app)
    : emit_([app = std::move(app)](const std::string& event, const Json& payload) {
        (void)app.emit(event, payload);
      }) {}

QuiloraControlHandler::QuiloraControlHandler(Emit emit) : emit_(std::move(emit)) {}

// The parameters are taken by value so that the coroutine frame owns them. Requests outside the
// three forms below get an error and emit nothing.
boost::asio::awaitable<std::expected<Json, std::string>> QuiloraControlHandler::handle(
    std::string kind, std::string target, Json args) {
  const Json ok = {{"ok", true}};
  if (kind == "emit") {
    emit_(target, args);
    co_return ok;
  }
  if (kind == "invoke" && target == "switch_panel") {
    emit_("app:switch-panel", args);
    co_return ok;
  }
  if (kind == "invoke" && target == "emit") {
    // These defaults stand when a field is absent, when event is not a string, or when args is not
    // an object: {"payload": 5} emits "app:custom" with 5.
    std::string event = "app:custom";
    Json payload = nullptr;
    if (args.is_object()) {
      if (auto it = args.find("event"); it != args.end() && it->is_string()) event = *it;
      if (auto it = args.find("payload"); it != args.end()) payload = *it;
    }
    emit_(event, payload);
    co_return ok;
  }
  co_return std::unexpected("quilora daemon 不支持 " + kind + " " + target + "(白名单外)");
}

std::expected<void, std::string> set_daemon_user_token(const QuiloraDaemonAuth& state,
                                                       std::string token, std::string api_base,
                                                       std::optional<std::string> org_id) {
  std::optional<daemon::UserAuth> next;
  // An empty token clears the stored credential: next stays empty, and the API base and
  // organisation are ignored.
  if (!token.empty())
    next = daemon::UserAuth{std::move(token), std::move(api_base), std::move(org_id)};
  return state.store->set(std::move(next));
}

std::expected<void, std::string> set_daemon_user_token_command(const webview_app::AppHandle& app,
                                                               const DaemonTokenArgs& args) {
  auto state = app.state<QuiloraDaemonAuth>();
  if (!state) return std::unexpected(std::string("the daemon credential store is not registered"));
  return set_daemon_user_token(*state, args.token, args.api_base, args.org_id);
}

namespace {

// Parameters, not captures: the task outlives the lambda that starts it.
boost::asio::awaitable<void> run_control_server(webview_app::AppHandle app,
                                                daemon::AuthStore store) {
  auto handler = std::make_shared<QuiloraControlHandler>(app);
  auto task = daemon::serve("quilora", std::move(handler), std::move(store));
  // Waits for the server to report its port or an error. A failure is printed and goes no further,
  // so the application keeps running without the server.
  auto port = co_await std::move(task);
  if (port) {
    std::fprintf(stdout, "[daemon] quilora control server on 127.0.0.1:%u\n", unsigned{*port});
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "[daemon] quilora control server 启动失败: %s\n", port.error().c_str());
  }
}

}  // namespace

void start_control_server(const webview_app::AppHandle& app, daemon::AuthStore store) {
  // Returns without waiting for the server, so callers learn nothing here about whether it
  // started.
  app.spawn([app, store] { return run_control_server(app, store); });
}

std::optional<std::filesystem::path> install_command_line_tool(const webview_app::AppHandle& app) {
  std::optional<std::filesystem::path> resources;
  // Without a resource folder the installer is still called, with an empty optional and the source
  // folder.
  if (auto dir = app.resource_dir()) resources = *dir;
  return orvane_cmd::cli_install::install_orvane_cli(resources, ORVANE_APP_SOURCE_DIR);
}

}  // namespace orvane::desktop
