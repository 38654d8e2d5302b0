/*
 * Builds the scripts that tie a page to the native side and checks the calls that come back.
 * make_bridge_secrets draws a key and a random function name; bridge_script plants both in the
 * page, event_script calls that function by its name, and parse_bridge_message takes a message
 * only when it carries the same key. The same BridgeSecrets must therefore serve these steps for
 * as long as the page lives.
 */
#include "webview_app/bridge.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "orvane_base/json.h"
#include "orvane_base/random.h"

namespace webview_app {
namespace {

Result<std::string> random_hex(std::size_t bytes) {
  return orvane_base::random_hex(bytes);
}

std::string js_string(std::string_view text) {
  // JSON text with non-ASCII escaped is a valid JavaScript literal everywhere.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// True in a document of one of the origins. The user script runs before any
// of the page's own, and `location` is unforgeable anyway.
std::string origin_test(const std::vector<std::string>& origins) {
  // Starting from `false` keeps the expression valid for an empty list: the result is `(false)`,
  // which the script negates and so returns at once. With one origin it reads `(false ||
  // location.origin === "...")`.
  std::string test = "(false";
  for (const auto& origin : origins) test += " || location.origin === " + js_string(origin);
  return test + ")";
}

}  // namespace

Result<BridgeSecrets> make_bridge_secrets() {
  auto key = random_hex(32);
  if (!key) return std::unexpected(key.error());
  auto dispatch = random_hex(12);
  if (!dispatch) return std::unexpected(dispatch.error());
  return BridgeSecrets{std::move(*key), "__orvane_dispatch_" + *dispatch};
}

std::string bridge_script(const BridgeSecrets& secrets, const std::vector<std::string>& origins) {
  std::string script = R"JS((() => {
  "use strict";
  if (!@ORIGIN_TEST@ || window.top !== window || window.__ORVANE_SHELL__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["@CHANNEL@"];
  if (!channel) return;
  const key = @KEY@;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const toError = (e) => (e instanceof Error ? e : new Error(String(e)));
  const invoke = (command, args) => {
    if (typeof command !== "string") return Promise.reject(new Error("command must be a string"));
    let message;
    try {
      message = JSON.parse(JSON.stringify({ key, command, args: args === undefined || args === null ? {} : args }));
    } catch (e) {
      return Promise.reject(toError(e));
    }
    return post(message).then((text) => JSON.parse(text), (e) => { throw toError(e); });
  };
  const listen = async (event, handler) => {
    if (typeof handler !== "function") throw new Error("handler must be a function");
    const id = await invoke("plugin:event|listen", { event });
    listeners.set(id, { event, handler });
    return () => {
      if (listeners.delete(id)) invoke("plugin:event|unlisten", { event, id }).catch(() => {});
    };
  };
  const dispatch = (event, payload) => {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, @DISPATCH@, { value: dispatch });
  Object.defineProperty(window, "__ORVANE_SHELL__", {
    value: Object.freeze({ invoke, listen }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
  // Replaces the first occurrence, which is enough because each marker stands once in the
  // template. A marker that is renamed in one place but not the other makes find return npos, and
  // std::string::replace then throws std::out_of_range.
  auto replace = [&](std::string_view marker, const std::string& with) {
    auto at = script.find(marker);
    script.replace(at, marker.size(), with);
  };
  replace("@ORIGIN_TEST@", origin_test(origins));
  // Goes in without js_string because the template already has quotes around this marker; the key
  // and the dispatch name bring their own.
  replace("@CHANNEL@", std::string(kBridgeChannel));
  replace("@KEY@", js_string(secrets.key));
  replace("@DISPATCH@", js_string(secrets.dispatch_name));
  return script;
}

std::string event_script(const BridgeSecrets& secrets, std::string_view event,
                         const nlohmann::json& payload) {
  // On a page where bridge_script returned early the lookup gives undefined, so the event is
  // dropped there without a script error. Invalid UTF-8 in the payload is replaced, where the
  // default handler would throw.
  return "(() => { const d = window[" + js_string(secrets.dispatch_name) + "]; if (d) d(" +
         js_string(event) + ", " +
         payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "); })();";
}

Result<BridgeCall> parse_bridge_message(std::string_view json_text, std::string_view expected_key) {
  auto parsed = orvane_base::parse_json(json_text);
  // Unreadable JSON, a non-object, a missing key and a wrong key share one text, so the answer
  // does not tell the caller which check failed. The command name is looked at after the key has
  // matched.
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string("bridge call refused"));
  nlohmann::json& message = *parsed;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string())
    return std::unexpected(std::string("bridge call refused"));
  const auto& given = key->get_ref<const std::string&>();
  // The sizes must agree first, since CRYPTO_memcmp reads given.size() bytes from both sides. Its
  // running time does not depend on where the bytes differ, unlike that of an ordinary string
  // comparison.
  if (given.size() != expected_key.size() ||
      CRYPTO_memcmp(given.data(), expected_key.data(), given.size()) != 0) {
    return std::unexpected(std::string("bridge call refused"));
  }
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    return std::unexpected(std::string("bridge call refused: no command name"));
  }
  BridgeCall call{command->get<std::string>(), nlohmann::json::object()};
  // Absent or null args leave the empty object made above, so a handler can call find on its args
  // without testing their type.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) {
      return std::unexpected("invalid args for command `" + call.command +
                             "`: expected a JSON object");
    }
    call.args = std::move(*args);
  }
  return call;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // ASCII ranges, whatever the locale: "a/b:c-1" passes, while a space, a dot or a byte of a
  // multi-byte UTF-8 character fails.
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace webview_app
