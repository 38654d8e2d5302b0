/*
 * Routes a named call from the page to its command function and returns the answer.
 * make_bridge_handler wraps dispatch_bridge_call for the framework; the dispatcher picks the
 * command by name, decodes arguments where the command takes them, and calls the function.
 * Decoding errors return before that call. Results have three states throughout: not offered, an
 * error text, or JSON.
 */
#include "bridge_handler.h"

#include <limits>

namespace orvane::desktop {
namespace {

using nlohmann::json;

template <class T>
using Decoded = std::expected<T, std::string>;

// Reads typed arguments for one command and words the errors with its name. It keeps a reference
// to the JSON, so it must not outlive the call's arguments.
class Args {
 public:
  Args(const json& args, std::string command) : args_(args), command_(std::move(command)) {}

  Decoded<std::string> required_string(const std::string& key) const {
    auto v = find(key);
    if (!v) return std::unexpected(missing(key));
    if (!v->is_string())
      return std::unexpected(invalid(key, orvane_session::argument_type_error(*v, "a string")));
    return v->get<std::string>();
  }

  // An absent key and an explicit null both give an empty optional; another non-string type is an
  // error.
  Decoded<std::optional<std::string>> optional_string(const std::string& key) const {
    auto v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string())
      return std::unexpected(
          invalid(key, orvane_session::argument_type_error(*v, "a string or null")));
    return std::optional<std::string>(v->get<std::string>());
  }

 private:
  const json* find(const std::string& key) const {
    // On JSON that is not an object, find returns end, so such arguments are reported as a missing
    // key.
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  std::string missing(const std::string& key) const {
    return orvane_session::ArgumentError{key, true, {}}.message(command_);
  }
  std::string invalid(const std::string& key, const std::string& reason) const {
    return orvane_session::ArgumentError{key, false, reason}.message(command_);
  }

  const json& args_;
  std::string command_;
};

// Unwraps a decoded value or returns its message from the enclosing function.
#define ORVANE_TRY_DECODE(var, expr)                                 \
  auto var##_decoded = (expr);                                       \
  if (!var##_decoded) return std::unexpected(var##_decoded.error()); \
  auto var = std::move(*var##_decoded)

// Commands without a value answer JSON null on success, which is still an answer and not the "not
// offered" state.
std::expected<nlohmann::ordered_json, std::string> answer_null(const CommandResult& r) {
  if (!r) return std::unexpected(r.error());
  return nullptr;
}

}  // namespace

std::expected<WriteCredentialArgs, std::string> decode_write_session_credential(const json& args) {
  auto decoded = orvane_session::write_args_from_json(args);
  if (!decoded) return std::unexpected(decoded.error().message("write_session_credential"));
  return std::move(*decoded);
}

std::expected<DaemonTokenArgs, std::string> decode_set_daemon_user_token(const json& args) {
  Args a(args, "set_daemon_user_token");
  // Each line returns at its first error, so with token and apiBase both missing the message names
  // token.
  ORVANE_TRY_DECODE(token, a.required_string("token"));
  ORVANE_TRY_DECODE(api_base, a.required_string("apiBase"));
  ORVANE_TRY_DECODE(org_id, a.optional_string("orgId"));
  return DaemonTokenArgs{std::move(token), std::move(api_base), std::move(org_id)};
}

// An empty optional means the command is not offered. A filled one holds either the JSON or the
// error text to reject with.
std::optional<std::expected<nlohmann::ordered_json, std::string>> dispatch_bridge_call(
    const BridgeCommands& commands, const webview_app::AppHandle* app, const std::string& command,
    const json& args) {
  using Answer = std::expected<nlohmann::ordered_json, std::string>;
  if (command == "read_session_credential") return Answer(commands.read_session_credential());
  if (command == "write_session_credential") {
    auto decoded = decode_write_session_credential(args);
    if (!decoded) return Answer(std::unexpected(decoded.error()));
    return answer_null(commands.write_session_credential(*decoded));
  }
  if (command == "clear_session_credential")
    return answer_null(commands.clear_session_credential());
  if (command == "set_daemon_user_token") {
    auto decoded = decode_set_daemon_user_token(args);
    if (!decoded) return Answer(std::unexpected(decoded.error()));
    // Tested after decoding, so bad arguments get their own message even without an app.
    if (app == nullptr) return Answer(std::unexpected(std::string("no application state")));
    return answer_null(commands.set_daemon_user_token(*app, *decoded));
  }
  if (command == "get_openclaw_status" || command == "start_openclaw_runtime" ||
      command == "get_openclaw_endpoint") {
    // Calling an empty std::function would throw, so an unset slot is treated as no gateway.
    if (!commands.assistant) return std::nullopt;
    auto endpoint = commands.assistant();
    // Broken settings reject the call with their error text, while absent settings fall through to
    // "not offered" on the next line.
    if (!endpoint) return Answer(std::unexpected(endpoint.error()));
    if (!*endpoint) return std::nullopt;
    // The gateway runs on its own; there is nothing to start.
    if (command == "get_openclaw_status")
      return Answer(nlohmann::ordered_json{{"status", "running"}});
    // The null is wrapped explicitly so that it counts as a successful answer and not as an empty
    // optional.
    if (command == "start_openclaw_runtime") return Answer(nlohmann::ordered_json(nullptr));
    return Answer(endpoint_json(**endpoint));
  }
  return std::nullopt;
}

webview_app::CommandHandler make_bridge_handler(BridgeCommands commands) {
  return [commands = std::move(commands)](const webview_app::Invocation& call) {
    auto answer = dispatch_bridge_call(commands, &call.app, call.command, call.args);
    // Returning false leaves the responder untouched, and the framework then answers for the
    // unknown name.
    if (!answer) return false;
    // answer is the optional, *answer the expected inside it, and **answer the JSON.
    if (*answer) {
      call.responder.resolve(std::move(**answer));
    } else {
      call.responder.reject(answer->error());
    }
    return true;
  };
}

}  // namespace orvane::desktop
