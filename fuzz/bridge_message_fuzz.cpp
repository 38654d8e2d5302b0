// A message posted by the page, from the transport's key check through the
// argument decoding of the four commands. Refusals must be the bridge's own
// messages; nothing the page sends may crash the main thread.
#include <cstdint>
#include <string>

#include "bridge_handler.h"
#include "fuzz_support.h"
#include "webview_app/bridge.h"

namespace desktop = orvane::desktop;
using nlohmann::json;

namespace {

constexpr std::string_view kKey = "fuzz-key";

const desktop::BridgeCommands& commands() {
  static const desktop::BridgeCommands c{
      [] { return json(nullptr); },
      [](const desktop::WriteCredentialArgs&) { return desktop::CommandResult{}; },
      [] { return desktop::CommandResult{}; },
      [](const webview_app::AppHandle&, const desktop::DaemonTokenArgs&) {
        return desktop::CommandResult{};
      },
  };
  return c;
}

bool is_decoder_refusal(const std::string& text, const std::string& command) {
  return text.starts_with("invalid args `") &&
         text.find("` for command `" + command + "`: ") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto call = webview_app::parse_bridge_message(orvane_fuzz::as_text(data, size), kKey);
  if (!call) {
    if (!call.error().starts_with("bridge call refused") && !call.error().starts_with("invalid args for command `")) {
      orvane_fuzz::fail("transport refusal: " + call.error());
    }
    return 0;
  }
  if (!call->args.is_object()) orvane_fuzz::fail("args not an object");
  auto answer = desktop::dispatch_bridge_call(commands(), nullptr, call->command, call->args);
  const bool known = call->command == "read_session_credential" || call->command == "write_session_credential" ||
                     call->command == "clear_session_credential" || call->command == "set_daemon_user_token";
  if (answer.has_value() != known) orvane_fuzz::fail("dispatch of " + call->command);
  if (!answer || *answer) return 0;
  const auto& error = answer->error();
  if (!is_decoder_refusal(error, call->command) && error != "no application state") {
    orvane_fuzz::fail("refusal text: " + error);
  }
  // Error texts reach the page as JSON strings; they must stay encodable.
  (void)json(error).dump(-1, ' ', false, json::error_handler_t::strict);
  return 0;
}
