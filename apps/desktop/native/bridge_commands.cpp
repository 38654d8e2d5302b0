/*
 * Binds the bridge's command slots to the session library, the daemon token command and the
 * assistant settings, and forwards session changes to the page as events.
 */
#include "bridge_commands.h"

#include <chrono>

#include "daemon_control.h"
#include "orvane_session/ipc.h"
#include "orvane_session/watch.h"

namespace orvane::desktop {
BridgeCommands shipped_bridge_commands() {
  BridgeCommands c;
  c.read_session_credential = [] {
    return orvane_session::to_json(orvane_session::read_session_credential());
  };
  c.write_session_credential = [](const WriteCredentialArgs& a) {
    return orvane_session::write_session_credential(a);
  };
  c.clear_session_credential = [] { return orvane_session::clear_session_credential(); };
  c.set_daemon_user_token = set_daemon_user_token_command;
  // The path and the file are looked up again on each call, so edited settings take effect without
  // a restart.
  c.assistant = [] { return load_assistant_settings(assistant_settings_path()); };
  return c;
}

void emit_session_change(const webview_app::AppHandle& app,
                         const std::optional<std::string>& user_key, bool identity_changed) {
  (void)app.emit(kSessionChangedEvent, nullptr);
  // A null payload means that the identity changed and no user key is present.
  if (identity_changed) {
    (void)app.emit(kIdentityChangedEvent,
                   user_key ? nlohmann::json(*user_key) : nlohmann::json(nullptr));
  }
}

void start_session_watcher(const webview_app::AppHandle& app) {
  // The callback holds its own copy of app because it runs after this function has returned.
  orvane_session::spawn_session_watcher(
      std::chrono::seconds(2),
      [app](const std::optional<std::string>& user_key, bool identity_changed) {
        emit_session_change(app, user_key, identity_changed);
      });
}

}  // namespace orvane::desktop
