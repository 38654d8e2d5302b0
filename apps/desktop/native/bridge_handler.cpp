#include "bridge_handler.h"

#include <limits>

namespace orvane::desktop {
namespace {

using nlohmann::json;

template <class T>
using Decoded = std::expected<T, std::string>;

// How a JSON value shows up in a mismatch message.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string: {
      auto text = v.dump(-1, ' ', false, json::error_handler_t::replace);
      if (text.size() > 64) {
        // Cut between characters: the message travels to the page as UTF-8.
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...\"";
      }
      return "string " + text;
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string mismatch(const json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

class Args {
 public:
  Args(const json& args, std::string command) : args_(args), command_(std::move(command)) {}

  Decoded<std::string> required_string(const std::string& key) const {
    auto v = find(key);
    if (!v) return std::unexpected(missing(key));
    if (!v->is_string()) return std::unexpected(invalid(key, mismatch(*v, "a string")));
    return v->get<std::string>();
  }

  Decoded<std::optional<std::string>> optional_string(const std::string& key) const {
    auto v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(invalid(key, mismatch(*v, "a string or null")));
    return std::optional<std::string>(v->get<std::string>());
  }

  Decoded<int64_t> required_i64(const std::string& key) const {
    auto v = find(key);
    if (!v) return std::unexpected(missing(key));
    auto r = to_i64(*v);
    if (!r) return std::unexpected(invalid(key, r.error()));
    return *r;
  }

  Decoded<std::vector<std::string>> string_list(const std::string& key) const {
    auto v = find(key);
    if (!v) return std::unexpected(missing(key));
    if (!v->is_array()) return std::unexpected(invalid(key, mismatch(*v, "a sequence of strings")));
    std::vector<std::string> out;
    for (const auto& item : *v) {
      if (!item.is_string()) return std::unexpected(invalid(key, mismatch(item, "a string")));
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  Decoded<std::optional<WriteGuardArgs>> guard(const std::string& key) const {
    auto v = find(key);
    if (!v || v->is_null()) return std::optional<WriteGuardArgs>();
    if (!v->is_object())
      return std::unexpected(invalid(key, mismatch(*v, "an expected-session object or null")));
    WriteGuardArgs g;
    auto text = [&](const char* field, std::optional<std::string>& into) -> Decoded<void> {
      auto it = v->find(field);
      if (it == v->end() || it->is_null()) return {};
      if (!it->is_string())
        return std::unexpected(invalid(
            key, std::string("field `") + field + "`: " + mismatch(*it, "a string or null")));
      into = it->get<std::string>();
      return {};
    };
    for (auto r : {text("accessToken", g.access_token), text("refreshToken", g.refresh_token),
                   text("userKey", g.user_key)}) {
      if (!r) return std::unexpected(r.error());
    }
    if (auto it = v->find("updatedAt"); it != v->end() && !it->is_null()) {
      auto r = to_i64(*it);
      if (!r) return std::unexpected(invalid(key, "field `updatedAt`: " + r.error()));
      g.updated_at = *r;
    }
    return std::optional<WriteGuardArgs>(std::move(g));
  }

 private:
  static Decoded<int64_t> to_i64(const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::unexpected("invalid value: integer `" + v.dump() +
                               "`, expected a signed 64-bit integer");
      }
      return static_cast<int64_t>(u);
    }
    return std::unexpected(mismatch(v, "a signed 64-bit integer"));
  }

  const json* find(const std::string& key) const {
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  std::string missing(const std::string& key) const {
    return "invalid args `" + key + "` for command `" + command_ + "`: command " + command_ +
           " missing required key " + key;
  }
  std::string invalid(const std::string& key, const std::string& reason) const {
    return "invalid args `" + key + "` for command `" + command_ + "`: " + reason;
  }

  const json& args_;
  std::string command_;
};

// Unwraps a decoded value or returns its message from the enclosing function.
#define ORVANE_TRY_DECODE(var, expr)                                 \
  auto var##_decoded = (expr);                                       \
  if (!var##_decoded) return std::unexpected(var##_decoded.error()); \
  auto var = std::move(*var##_decoded)

std::expected<nlohmann::ordered_json, std::string> answer_null(const CommandResult& r) {
  if (!r) return std::unexpected(r.error());
  return nullptr;
}

}  // namespace

std::expected<WriteCredentialArgs, std::string> decode_write_session_credential(const json& args) {
  Args a(args, "write_session_credential");
  ORVANE_TRY_DECODE(access_token, a.required_string("accessToken"));
  ORVANE_TRY_DECODE(refresh_token, a.required_string("refreshToken"));
  ORVANE_TRY_DECODE(id_token, a.optional_string("idToken"));
  ORVANE_TRY_DECODE(expires_at, a.required_i64("expiresAt"));
  ORVANE_TRY_DECODE(org_id, a.optional_string("orgId"));
  ORVANE_TRY_DECODE(user_key, a.optional_string("userKey"));
  ORVANE_TRY_DECODE(scopes, a.string_list("scopes"));
  ORVANE_TRY_DECODE(updated_by, a.required_string("updatedBy"));
  ORVANE_TRY_DECODE(expected_session, a.guard("expectedSession"));
  return WriteCredentialArgs{std::move(access_token),    std::move(refresh_token),
                             std::move(id_token),        expires_at,
                             std::move(org_id),          std::move(user_key),
                             std::move(scopes),          std::move(updated_by),
                             std::move(expected_session)};
}

std::expected<DaemonTokenArgs, std::string> decode_set_daemon_user_token(const json& args) {
  Args a(args, "set_daemon_user_token");
  ORVANE_TRY_DECODE(token, a.required_string("token"));
  ORVANE_TRY_DECODE(api_base, a.required_string("apiBase"));
  ORVANE_TRY_DECODE(org_id, a.optional_string("orgId"));
  return DaemonTokenArgs{std::move(token), std::move(api_base), std::move(org_id)};
}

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
    if (app == nullptr) return Answer(std::unexpected(std::string("no application state")));
    return answer_null(commands.set_daemon_user_token(*app, *decoded));
  }
  return std::nullopt;
}

webview_app::CommandHandler make_bridge_handler(BridgeCommands commands) {
  return [commands = std::move(commands)](const webview_app::Invocation& call) {
    auto answer = dispatch_bridge_call(commands, &call.app, call.command, call.args);
    if (!answer) return false;
    if (*answer) {
      call.responder.resolve(std::move(**answer));
    } else {
      call.responder.reject(answer->error());
    }
    return true;
  };
}

}  // namespace orvane::desktop
