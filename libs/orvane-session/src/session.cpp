/*
 * Defines the session record's rules: where its files live, how its user is identified, when its
 * token counts as fresh, and how it converts to and from JSON. Parsing runs text through the
 * strict parser and then decodes member by member, keeping the first error; serializing builds an
 * ordered object and prints it indented. The file paths all derive from one runtime directory.
 */
#include "orvane_session/session.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "orvane_base/home.h"
#include "orvane_session/json.h"

namespace orvane_session {

SessionError SessionError::io(std::string message) {
  return {Kind::Io, std::move(message)};
}
SessionError SessionError::no_session() {
  return {Kind::NoSession, {}};
}
SessionError SessionError::refresh_busy() {
  return {Kind::RefreshBusy, {}};
}
SessionError SessionError::refresh_failed(std::string message) {
  return {Kind::RefreshFailed, std::move(message)};
}

// Only Io and RefreshFailed carry a cause, which is appended; the other two kinds have fixed
// texts. The return after the switch covers a value outside the enumerators.
std::string SessionError::display() const {
  switch (kind_) {
    case Kind::Io:
      return "session io: " + message_;
    case Kind::NoSession:
      return "无本地会话凭证(请先在桌面端登录)";
    case Kind::RefreshBusy:
      return "凭证续期中,稍后重试";
    case Kind::RefreshFailed:
      return "续期失败: " + message_;
  }
  return message_;
}

// The environment is consulted on each call, and the variable replaces the whole default path, not
// just the home part. Without a known home directory the default becomes relative to the working
// directory.
std::filesystem::path runtime_dir() {
  if (const char* dir = std::getenv("ORVANE_SESSION_RUNTIME_DIR"); dir != nullptr) return dir;
  return orvane_base::home_dir().value_or(".") / ".orvane" / "runtime";
}

std::filesystem::path session_path() {
  return runtime_dir() / "orvane-session.json";
}
std::filesystem::path lock_path() {
  return runtime_dir() / "orvane-session.lock";
}
std::filesystem::path logout_marker_path() {
  return runtime_dir() / "orvane-session.logout";
}
std::filesystem::path audit_log_path() {
  return runtime_dir() / "orvane-session.audit.jsonl";
}

// Replaces the last extension: for pid 42, "orvane-session.json" becomes "orvane-session.tmp.42".
// The file stays in the same directory, as an atomic rename needs, and the pid keeps processes
// from sharing a name.
std::filesystem::path temp_path_for(const std::filesystem::path& path, long pid) {
  std::filesystem::path out = path;
  out.replace_extension("tmp." + std::to_string(pid));
  return out;
}

// Empty strings count as absent. A non-empty user key wins, then the organisation with a leading
// colon, so orgId "acme" gives ":acme". Records with neither share a single fallback key and are
// therefore treated as the same user's.
std::string user_key_of(const Session& session) {
  if (session.user_key && !session.user_key->empty()) return *session.user_key;
  if (session.org_id && !session.org_id->empty()) return ":" + *session.org_id;
  return "__legacy__";
}

// Uses wall-clock time because the values are stored and compared by other processes. 1700000000 s
// and 250000000 ns give 1700000000250; a failed or pre-1970 clock gives 0.
std::int64_t now_ms() {
  struct timespec ts {};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool is_fresh_at(const Session& session, std::int64_t now) {
  std::int64_t left = 0;
  // An expiry near INT64_MIN cannot be fresh; do not let the subtraction wrap.
  if (__builtin_sub_overflow(session.expires_at, now, &left)) return session.expires_at > now;
  // The comparison is strict: a token with exactly the margin left is already stale.
  return left > kFreshnessMarginMs;
}

nlohmann::ordered_json to_json(const Session& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = s.version;
  out["accessToken"] = s.access_token;
  out["refreshToken"] = s.refresh_token;
  // Absent optional members are left out, not written as null. One that is present but empty is
  // still written, so the record reads back the same.
  if (s.id_token) out["idToken"] = *s.id_token;
  out["expiresAt"] = s.expires_at;
  if (s.org_id) out["orgId"] = *s.org_id;
  if (s.user_key) out["userKey"] = *s.user_key;
  out["scopes"] = s.scopes;
  out["updatedAt"] = s.updated_at;
  out["updatedBy"] = s.updated_by;
  return out;
}

namespace {

// Reads one member of the record; `required` members must be present, the
// others may also be missing (and, where the decoder allows it, null).
class Fields {
 public:
  // Keeps a reference, not a copy, so the object must outlive this reader.
  explicit Fields(const nlohmann::ordered_json& object) : object_(object) {}

  template <class T, class Decode>
  bool get(const char* key, bool required, T& out, Decode decode) {
    // After the first error every later call is a no-op, which lets the caller run all its reads
    // in a row and check error() once at the end.
    if (!error_.empty()) return false;
    const auto it = object_.find(key);
    // A missing optional member leaves out at its default and is no error, though the result is
    // still false; the return value alone does not signal failure.
    if (it == object_.end()) {
      if (required) error_ = std::string("missing key `") + key + "`";
      return false;
    }
    auto decoded = decode(*it);
    if (!decoded) {
      error_ = std::string("key `") + key + "`: " + decoded.error();
      return false;
    }
    out = std::move(*decoded);
    return true;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  const nlohmann::ordered_json& object_;
  std::string error_;
};

}  // namespace

// Members not named here are ignored, so they are lost when the session is serialized again. The
// order of the calls decides which error is reported if several members are bad.
std::expected<Session, std::string> session_from_json(const nlohmann::ordered_json& value) {
  using J = nlohmann::ordered_json;
  if (!value.is_object()) {
    return std::unexpected(type_mismatch("a session object", value));
  }
  Session s;
  Fields f(value);
  f.get("version", true, s.version, decode_u32<J>);
  f.get("accessToken", true, s.access_token, decode_string<J>);
  f.get("refreshToken", true, s.refresh_token, decode_string<J>);
  f.get("idToken", false, s.id_token, decode_optional_string<J>);
  f.get("expiresAt", true, s.expires_at, decode_i64<J>);
  f.get("orgId", false, s.org_id, decode_optional_string<J>);
  f.get("userKey", false, s.user_key, decode_optional_string<J>);
  f.get("scopes", false, s.scopes, decode_string_array<J>);
  f.get("updatedAt", true, s.updated_at, decode_i64<J>);
  f.get("updatedBy", true, s.updated_by, decode_string<J>);
  // The partly filled session is discarded on any error; callers get a complete record or a
  // message.
  if (!f.error().empty()) return std::unexpected(f.error());
  return s;
}

std::string serialize_session(const Session& session) {
  return dump_pretty(to_json(session));
}

// Text that fails to parse and JSON of the wrong shape both come back as a plain message.
std::expected<Session, std::string> parse_session(std::string_view text) {
  auto json = parse_strict(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return session_from_json(*json);
}

}  // namespace orvane_session
