#pragma once
// The page side of the command bridge and the pure parts of its transport.
//
// The page object window.__ORVANE_SHELL__ offers
//   invoke(command, args) -> Promise   (rejects with an Error whose message is
//                                       the command's error text)
//   listen(event, handler) -> Promise<unlisten>, handler({event, payload})
// Every call carries a per-launch key that native code checks before it looks
// at anything else. Answers travel as JSON text and are parsed in the page, so
// objects keep their key order.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "webview_app/window.h"

namespace webview_app {

// Name of the WebKit script-message channel.
inline constexpr std::string_view kBridgeChannel = "orvane";

struct BridgeSecrets {
  std::string key;            // checked on every call
  std::string dispatch_name;  // global through which native code delivers events
};

// Fresh random secrets from the system's secure source.
[[nodiscard]] Result<BridgeSecrets> make_bridge_secrets();

// The document-start user script that defines window.__ORVANE_SHELL__. It
// does nothing in a document whose origin is not one of `origins`, so a
// foreign page in the window never learns the key.
[[nodiscard]] std::string bridge_script(const BridgeSecrets& secrets,
                                        const std::vector<std::string>& origins);

// The script that hands one event to the page's listeners.
[[nodiscard]] std::string event_script(const BridgeSecrets& secrets, std::string_view event,
                                       const nlohmann::json& payload);

struct BridgeCall {
  std::string command;
  nlohmann::json args;  // an object
};

// Decodes one posted message ({key, command, args} as JSON text). A missing
// or wrong key, or a message of the wrong shape, is an error.
[[nodiscard]] Result<BridgeCall> parse_bridge_message(std::string_view json_text,
                                                      std::string_view expected_key);

// Event names: letters, digits and "-", "/", ":", "_"; not empty.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

[[nodiscard]] std::string command_not_found(std::string_view command);

}  // namespace webview_app
