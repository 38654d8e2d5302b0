#pragma once
// The functions behind the bridge's names in the shipped app, and the session
// watcher's hookup to the page.

#include "bridge_handler.h"
#include "webview_app/app.h"

namespace orvane::desktop {

inline constexpr const char* kSessionChangedEvent = "orvane-session-changed";
inline constexpr const char* kIdentityChangedEvent = "orvane-identity-changed";

[[nodiscard]] BridgeCommands shipped_bridge_commands();

// Emits "orvane-session-changed" (null), then "orvane-identity-changed" (the
// user key or null) when the identity changed. Emission failures are dropped.
void emit_session_change(const webview_app::AppHandle& app,
                         const std::optional<std::string>& user_key, bool identity_changed);

// Polls the session file every 2 s on "orvane-session-watch"; best effort.
void start_session_watcher(const webview_app::AppHandle& app);

}  // namespace orvane::desktop
