/*
 * Takes one message from a page to its answer. The key check comes first, then "plugin:" commands
 * run under the permissions of the calling window, and other names go to the application's
 * handler. Core commands are answered before this returns, while an application handler can hold
 * on to the responder and answer later.
 */
#include "dispatch.h"

#include "webview_app/bridge.h"
#include "webview_app/core_commands.h"

namespace webview_app {

void dispatch_bridge_message(const std::shared_ptr<AppCore>& core, std::string_view json_text,
                             const DispatchTarget& target, Responder responder) {
  auto call = parse_bridge_message(json_text, core->secrets.key);
  if (!call) {
    responder.reject(call.error());
    return;
  }
  if (is_core_command(call->command)) {
    // Worked out anew for each call from the window's label, so no permission set is stored that
    // could go stale.
    auto permissions = permissions_for(target.capabilities, target.window_label);
    CoreEnvironment env{core->identity,
                        target.window,
                        permissions,
                        [core](const std::string& e, const nlohmann::json& p) {
                          return AppHandle(core).emit(e, p);
                        },
                        [core] { return ++core->listener_ids; },
                        target.directory};
    auto result = handle_core_command(call->command, call->args, env);
    if (!result) {
      responder.reject(command_not_found(call->command));
    } else if (*result) {
      responder.resolve(nlohmann::ordered_json(std::move(**result)));
    } else {
      responder.reject(result->error());
    }
    return;
  }
  // The responder is passed without a move because the refusal below still needs it when the
  // handler is empty or returns false for a name it does not know.
  Invocation invocation{call->command, std::move(call->args), responder, AppHandle(core)};
  if (!target.handler || !target.handler(invocation)) {
    responder.reject(command_not_found(invocation.command));
  }
}

}  // namespace webview_app
