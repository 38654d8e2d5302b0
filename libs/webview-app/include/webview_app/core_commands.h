#pragma once
// The framework's own page operations ("plugin:<area>|<name>"), served through
// the bridge and checked against the capabilities of the calling window.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "webview_app/context.h"
#include "webview_app/window.h"

namespace webview_app {

// The operations a capability grants with the default core set: queries,
// event listen/emit and the maximize toggle; nothing that moves, resizes or
// retitles a window.
[[nodiscard]] const std::set<std::string>& default_core_permissions();

[[nodiscard]] bool is_core_command(std::string_view command);

// Permissions that apply to a window: the union of the capabilities naming it.
[[nodiscard]] std::set<std::string> permissions_for(const std::vector<Capability>& capabilities,
                                                    std::string_view window_label);

struct CoreEnvironment {
  const AppIdentity& identity;
  Window* window;  // the calling window; may be null
  const std::set<std::string>& permissions;
  // Delivers an event to every listener.
  std::function<Result<void>(const std::string& event, const nlohmann::json& payload)> emit;
  // Next listener id.
  std::function<uint64_t()> next_listener_id;
  // Well-known directories by name ("home", "download", "appData", ...);
  // none for a name it does not know. May be empty.
  std::function<std::optional<std::string>(std::string_view name)> directory = {};
};

// Version of this framework, reported to the page.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

// Serves a core command. None when the command is not a core command; an
// error text when it is refused or fails.
[[nodiscard]] std::optional<Result<nlohmann::json>> handle_core_command(std::string_view command,
                                                                        const nlohmann::json& args,
                                                                        const CoreEnvironment& env);

[[nodiscard]] nlohmann::json monitor_to_json(const Monitor& monitor);

}  // namespace webview_app
