// JSON forms of the credential commands' values.
#include "orvane_session/ipc.h"
#include "orvane_session/json.h"

namespace orvane_session {

SessionReadView view_of(const Session& s) {
  return SessionReadView{
      .logged_out = false,
      .access_token = s.access_token,
      .refresh_token = s.refresh_token,
      .id_token = s.id_token,
      .expires_at = s.expires_at,
      .org_id = s.org_id,
      .user_key = user_key_of(s),
      .scopes = s.scopes,
      .updated_by = s.updated_by,
      .updated_at = s.updated_at,
  };
}

SessionReadView signed_out_view() {
  SessionReadView v;
  v.logged_out = true;
  v.updated_by = "logout";
  return v;
}

nlohmann::ordered_json to_json(const SessionReadView& v) {
  auto optional = [](const std::optional<std::string>& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["loggedOut"] = v.logged_out;
  out["accessToken"] = v.access_token;
  out["refreshToken"] = v.refresh_token;
  out["idToken"] = optional(v.id_token);
  out["expiresAt"] = v.expires_at;
  out["orgId"] = optional(v.org_id);
  out["userKey"] = v.user_key;
  out["scopes"] = v.scopes;
  out["updatedBy"] = v.updated_by;
  out["updatedAt"] = v.updated_at;
  return out;
}

nlohmann::ordered_json to_json(const std::optional<SessionReadView>& view) {
  return view ? to_json(*view) : nlohmann::ordered_json(nullptr);
}

namespace {

template <class Json>
std::expected<SessionWriteGuard, std::string> guard_from(const Json& value) {
  if (!value.is_object()) return std::unexpected(type_mismatch("an object", value));
  SessionWriteGuard guard;
  std::string error;
  auto take = [&](const char* key, auto& out, auto decode) {
    if (!error.empty()) return;
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) return;
    auto decoded = decode(*it);
    if (!decoded) {
      error = std::string("key `") + key + "`: " + decoded.error();
      return;
    }
    out = std::move(*decoded);
  };
  take("accessToken", guard.access_token, decode_string<Json>);
  take("refreshToken", guard.refresh_token, decode_string<Json>);
  take("userKey", guard.user_key, decode_string<Json>);
  take("updatedAt", guard.updated_at, decode_i64<Json>);
  if (!error.empty()) return std::unexpected(std::move(error));
  return guard;
}

template <class Json>
std::expected<WriteCredentialArgs, ArgumentError> write_args_from(const Json& args) {
  WriteCredentialArgs out;
  std::optional<ArgumentError> failure;
  // Required arguments must be present and not null; optional ones may be
  // missing or null. Stops at the first refusal, in argument order.
  auto take = [&](const char* key, bool required, auto& target, auto decode) {
    if (failure) return;
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end() || (!required && it->is_null())) {
      if (required) failure = ArgumentError{key, true, {}};
      return;
    }
    auto decoded = decode(*it);
    if (!decoded) {
      failure = ArgumentError{key, false, std::move(decoded.error())};
      return;
    }
    target = std::move(*decoded);
  };
  auto guard = [](const Json& v) -> std::expected<std::optional<SessionWriteGuard>, std::string> {
    auto g = guard_from(v);
    if (!g) return std::unexpected(std::move(g.error()));
    return std::optional<SessionWriteGuard>(std::move(*g));
  };
  take("accessToken", true, out.access_token, decode_string<Json>);
  take("refreshToken", true, out.refresh_token, decode_string<Json>);
  take("idToken", false, out.id_token, decode_optional_string<Json>);
  take("expiresAt", true, out.expires_at, decode_i64<Json>);
  take("orgId", false, out.org_id, decode_optional_string<Json>);
  take("userKey", false, out.user_key, decode_optional_string<Json>);
  take("scopes", true, out.scopes, decode_string_array<Json>);
  take("updatedBy", true, out.updated_by, decode_string<Json>);
  take("expectedSession", false, out.expected_session, guard);
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace

std::expected<SessionWriteGuard, std::string> guard_from_json(const nlohmann::json& value) {
  return guard_from(value);
}
std::expected<SessionWriteGuard, std::string> guard_from_json(const nlohmann::ordered_json& value) {
  return guard_from(value);
}
std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(const nlohmann::json& args) {
  return write_args_from(args);
}
std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(
    const nlohmann::ordered_json& args) {
  return write_args_from(args);
}

}  // namespace orvane_session
