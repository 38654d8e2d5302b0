// JSON forms of the credential commands' values.
#include "orvane_session/ipc.h"
#include "orvane_session/json.h"

#include <limits>

namespace orvane_session {

// The user key is sent resolved, not raw: a session without one but with orgId "acme" is shown as
// ":acme". A caller can therefore echo the value back in expectedSession and have it match in
// guard_passes.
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

// Token, expiry and scope fields keep their defaults; loggedOut is what tells this view from a
// real session.
SessionReadView signed_out_view() {
  SessionReadView v;
  v.logged_out = true;
  v.updated_by = "logout";
  return v;
}

// Every key is present in the output: an absent idToken or orgId becomes null instead of being
// left out, unlike in the session file's own record.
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

// No view at all becomes JSON null, which stays distinct from the signed-out object.
nlohmann::ordered_json to_json(const std::optional<SessionReadView>& view) {
  return view ? to_json(*view) : nlohmann::ordered_json(nullptr);
}

namespace {

// Names the JSON type found, with its value for scalars, for use in a mismatch message. Arrays and
// objects are named only by kind, so their contents never swell the message.
template <class Json>
std::string describe(const Json& v) {
  using value_t = typename Json::value_t;
  switch (v.type()) {
    case value_t::null:
      return "null";
    case value_t::boolean:
      return v.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case value_t::string: {
      // The replace handler substitutes invalid UTF-8; the default handler would throw while an
      // error is being reported.
      auto text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
      // The length includes the quotes that dump adds. At most 60 bytes are kept and four are
      // appended, so the result stays within 64. If a three-byte character fills bytes 59 to 61,
      // byte 60 is a continuation byte, the cut moves back to 59 and the whole character is
      // dropped.
      if (text.size() > 64) {
        // Cut between characters: the message travels to the page as UTF-8.
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...\"";
      }
      return "string " + text;
    }
    case value_t::number_integer:
    case value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case value_t::array:
      return "sequence";
    case value_t::object:
      return "map";
    default:
      return "value";
  }
}

template <class Json>
std::string mismatch(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

template <class Json>
std::expected<std::string, std::string> as_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(mismatch(v, "a string"));
  return v.template get<std::string>();
}

// Null decodes to an empty optional, which is a success and not an error; an empty string stays a
// present value.
template <class Json>
std::expected<std::optional<std::string>, std::string> as_optional_string(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return std::unexpected(mismatch(v, "a string or null"));
  return std::optional<std::string>(v.template get<std::string>());
}

// Accepts integers only, so 1.0 is refused as floating point. The parser stores non-negative
// integers as unsigned, which is why that case comes first: 9223372036854775807 passes, while
// 9223372036854775808 is refused instead of wrapping to a negative number.
template <class Json>
std::expected<std::int64_t, std::string> as_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected("invalid value: integer `" + v.dump() +
                             "`, expected a signed 64-bit integer");
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.template get<std::int64_t>();
  return std::unexpected(mismatch(v, "a signed 64-bit integer"));
}

// One item that is not a string refuses the whole list, and the message describes that item, not
// the array. An empty array is valid.
template <class Json>
std::expected<std::vector<std::string>, std::string> as_string_list(const Json& v) {
  if (!v.is_array()) return std::unexpected(mismatch(v, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return std::unexpected(mismatch(item, "a string"));
    out.push_back(item.template get<std::string>());
  }
  return out;
}

// Decodes the expected session field by field. A missing or null field stays unset, which
// guard_passes treats as a value to match and not as a wildcard. Unknown keys are ignored.
template <class Json>
std::expected<std::optional<SessionWriteGuard>, std::string> as_guard(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(mismatch(value, "an expected-session object or null"));
  }
  SessionWriteGuard guard;
  std::string error;
  // Once an error is recorded, later calls do nothing, so the first bad field in call order is the
  // one reported.
  auto take = [&](const char* key, auto& out, auto decode) {
    if (!error.empty()) return;
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) return;
    auto decoded = decode(*it);
    if (!decoded) {
      error = std::string("field `") + key + "`: " + decoded.error();
      return;
    }
    out = std::move(*decoded);
  };
  // Null never reaches this decoder because take has already skipped it; the message still names
  // null as an accepted form.
  auto optional_text = [](const Json& v) -> std::expected<std::string, std::string> {
    if (!v.is_string()) return std::unexpected(mismatch(v, "a string or null"));
    return v.template get<std::string>();
  };
  take("accessToken", guard.access_token, optional_text);
  take("refreshToken", guard.refresh_token, optional_text);
  take("userKey", guard.user_key, optional_text);
  take("updatedAt", guard.updated_at, as_i64<Json>);
  if (!error.empty()) return std::unexpected(std::move(error));
  return std::optional<SessionWriteGuard>(std::move(guard));
}

// Fills the arguments through one helper that separates two kinds of refusal: a required key that
// is absent is marked missing, while a value the decoder rejects carries a reason. A required key
// holding null is of the second kind: accessToken set to null gives "invalid type: null, expected
// a string".
template <class Json>
std::expected<WriteCredentialArgs, ArgumentError> write_args_from(const Json& args) {
  WriteCredentialArgs out;
  std::optional<ArgumentError> failure;
  // Required arguments must be present and not null; optional ones may be
  // missing or null. Stops at the first refusal, in argument order.
  auto take = [&](const char* key, bool required, auto& target, auto decode) {
    if (failure) return;
    // When args is not an object, each lookup counts as absent, so the caller is told that
    // accessToken, the first required key, is missing.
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
  take("accessToken", true, out.access_token, as_string<Json>);
  take("refreshToken", true, out.refresh_token, as_string<Json>);
  take("idToken", false, out.id_token, as_optional_string<Json>);
  take("expiresAt", true, out.expires_at, as_i64<Json>);
  take("orgId", false, out.org_id, as_optional_string<Json>);
  take("userKey", false, out.user_key, as_optional_string<Json>);
  take("scopes", true, out.scopes, as_string_list<Json>);
  take("updatedBy", true, out.updated_by, as_string<Json>);
  // Null or absent means no guard, and the write goes ahead without the comparison. An empty
  // object is different: it yields a guard with nothing set, which passes only when no session and
  // no logout marker exist.
  take("expectedSession", false, out.expected_session, as_guard<Json>);
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace

// The reason is used only when the key was present. For a missing scopes and a command called
// save, the text is "invalid args `scopes` for command `save`: command save missing required key
// scopes".
std::string ArgumentError::message(std::string_view command) const {
  std::string out = "invalid args `" + key + "` for command `" + std::string(command) + "`: ";
  if (missing) return out + "command " + std::string(command) + " missing required key " + key;
  return out + reason;
}

std::string argument_type_error(const nlohmann::json& found, std::string_view expected) {
  return mismatch(found, expected);
}

// Both overloads run the same template, so sorted and insertion-ordered objects get identical
// checks and messages.
std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(const nlohmann::json& args) {
  return write_args_from(args);
}
std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(
    const nlohmann::ordered_json& args) {
  return write_args_from(args);
}

}  // namespace orvane_session
