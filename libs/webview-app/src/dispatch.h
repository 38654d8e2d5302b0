// What one page message asks for, independent of the platform: the bridge's
// key check, the framework's own commands under the calling window's
// permissions, then the application's handler. A backend supplies the text,
// the window and a responder that carries the answer back to the page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core.h"
#include "webview_app/context.h"

namespace webview_app {

struct DispatchTarget {
  Window* window;  // the calling window; may be null
  std::string window_label;
  const std::vector<Capability>& capabilities;
  const CommandHandler& handler;  // may be empty
  std::function<std::optional<std::string>(std::string_view name)> directory = {};
};

// Answers through `responder` exactly once.
void dispatch_bridge_message(const std::shared_ptr<AppCore>& core, std::string_view json_text,
                             const DispatchTarget& target, Responder responder);

}  // namespace webview_app
