// The shared session record, where its files live, and the library's error.
//
// The session file is shared with other local programs (the command-line
// tool), so its JSON form is an external format: writers emit the keys in a
// fixed order, readers accept any order, ignore unknown keys and refuse a
// duplicated key, a value of the wrong type or a missing required key.
//
// Every function here is thread-safe and throws nothing but std::bad_alloc.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane_session {

// One signed-in session. Times are milliseconds since the Unix epoch.
struct Session {
  std::uint32_t version = 1;  // never checked on read; this library writes 1
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::optional<std::string> user_key;  // as supplied by the writer; see user_key_of
  std::vector<std::string> scopes;
  std::int64_t updated_at = 0;
  std::string updated_by;

  bool operator==(const Session&) const = default;
};

// The error of every operation of the library. display() is part of the
// interface: callers pass it on verbatim and some match on it.
class SessionError {
 public:
  enum class Kind { Io, NoSession, RefreshBusy, RefreshFailed };

  [[nodiscard]] static SessionError io(std::string message);
  [[nodiscard]] static SessionError no_session();
  [[nodiscard]] static SessionError refresh_busy();
  [[nodiscard]] static SessionError refresh_failed(std::string message);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The carried message (Io, RefreshFailed); empty for the other kinds.
  [[nodiscard]] const std::string& message() const { return message_; }
  // "session io: <message>", "无本地会话凭证(请先在桌面端登录)",
  // "凭证续期中,稍后重试" or "续期失败: <message>".
  [[nodiscard]] std::string display() const;

  bool operator==(const SessionError&) const = default;

 private:
  SessionError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

template <class T>
using Result = std::expected<T, SessionError>;

// The directory of all session files, resolved afresh on every call:
// $ORVANE_SESSION_RUNTIME_DIR when set (even to ""), else <home>/.orvane/runtime
// where home is orvane_base::home_dir() (HOME unless empty, then the password
// database), and "." when neither names a directory. Never fails.
[[nodiscard]] std::filesystem::path runtime_dir();

// The files in runtime_dir().
[[nodiscard]] std::filesystem::path session_path();        // orvane-session.json
[[nodiscard]] std::filesystem::path lock_path();           // orvane-session.lock
[[nodiscard]] std::filesystem::path logout_marker_path();  // orvane-session.logout
[[nodiscard]] std::filesystem::path audit_log_path();      // orvane-session.audit.jsonl

// `path` with its extension replaced by "tmp.<pid>": the temporary file a
// write goes through before it is renamed over `path`.
[[nodiscard]] std::filesystem::path temp_path_for(const std::filesystem::path& path, long pid);

// Whose session this is: "userKey" when not empty, else ":" + "orgId" when
// that is not empty, else "__legacy__". Never empty; compare byte for byte.
[[nodiscard]] std::string user_key_of(const Session& session);

// Wall-clock milliseconds since the epoch, rounded down; 0 before the epoch.
[[nodiscard]] std::int64_t now_ms();

// True when more than 30 000 ms of validity remain at `now`.
[[nodiscard]] bool is_fresh_at(const Session& session, std::int64_t now);
[[nodiscard]] inline bool is_fresh(const Session& session) {
  return is_fresh_at(session, now_ms());
}

inline constexpr std::int64_t kFreshnessMarginMs = 30'000;

// The JSON form. to_json emits the writer's key order and leaves absent
// optionals out; from_json applies the reader's rules and reports the first
// violation as a message (for SessionError::io).
[[nodiscard]] nlohmann::ordered_json to_json(const Session& session);
[[nodiscard]] std::expected<Session, std::string> session_from_json(
    const nlohmann::ordered_json& value);

// The file's text: pretty-printed with a two-space indent, no trailing newline.
[[nodiscard]] std::string serialize_session(const Session& session);
// Strict parse of a file's text (duplicate keys refused) into a Session.
[[nodiscard]] std::expected<Session, std::string> parse_session(std::string_view text);

}  // namespace orvane_session
