// The credential commands: the web console's view of, and hold on, the
// shared session. The desktop bridge and the command-line tool call them
// with decoded arguments and pass results and error strings on unchanged.
//
// Calling sequence of write_session_credential:
//   1. build the record ("version" 1, "updatedAt" = now, before any wait)
//   2. take the SessionLock within 5000 ms, else   -> "session lock busy"
//   3. with a guard: re-read the file under the lock and compare,
//      on mismatch                                 -> "session changed"
//   4. write_unlocked (the stale-write rule may skip it: still success)
//   5. delete the logout marker
// clear_session_credential takes the lock the same way, writes the logout
// marker (the time in decimal ms), deletes the session file and appends one
// line to the audit log. read_session_credential takes no lock.
//
// The commands block the calling thread for up to 5 s while another process
// holds the lock; they are safe to call from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane_session/session.h"

namespace orvane_session {

inline constexpr std::string_view kSessionLockBusy = "session lock busy";
inline constexpr std::string_view kSessionChanged = "session changed";
inline constexpr std::uint64_t kCredentialLockTimeoutMs = 5000;

// The console's view of the stored session.
struct SessionReadView {
  bool logged_out = false;
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::string user_key;  // user_key_of the record, never a raw empty "userKey"
  std::vector<std::string> scopes;
  std::string updated_by;
  std::int64_t updated_at = 0;

  bool operator==(const SessionReadView&) const = default;
};

[[nodiscard]] SessionReadView view_of(const Session& session);
// The answer after an explicit sign-out: empty values, "updatedBy" "logout".
[[nodiscard]] SessionReadView signed_out_view();

// Keys "loggedOut", "accessToken", "refreshToken", "idToken", "expiresAt",
// "orgId", "userKey", "scopes", "updatedBy", "updatedAt", in this order;
// absent id token and org id as null. No view is JSON null.
[[nodiscard]] nlohmann::ordered_json to_json(const SessionReadView& view);
[[nodiscard]] nlohmann::ordered_json to_json(const std::optional<SessionReadView>& view);

// What a writer saw before writing. All four absent: "there was no session".
struct SessionWriteGuard {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> user_key;  // compared with user_key_of the stored record
  std::optional<std::int64_t> updated_at;

  bool operator==(const SessionWriteGuard&) const = default;
};

// The nine arguments of write_session_credential.
struct WriteCredentialArgs {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::optional<std::string> user_key;
  std::vector<std::string> scopes;
  std::string updated_by;
  std::optional<SessionWriteGuard> expected_session;

  bool operator==(const WriteCredentialArgs&) const = default;
};

// Why one argument of an object of arguments was refused.
struct ArgumentError {
  std::string key;
  bool missing = false;  // the key was absent; otherwise its value has the wrong type
  std::string reason;    // for a wrong type: "invalid type: <found>, expected <what>"

  // "invalid args `<key>` for command `<command>`: " and the reason, or
  // "command <command> missing required key <key>".
  [[nodiscard]] std::string message(std::string_view command) const;
};

// "invalid type: <found>, expected <expected>", where found is "null",
// "boolean `true`", "string \"…\"" (cut after about 60 bytes), "integer `5`",
// "floating point `1.5`", "sequence" or "map".
[[nodiscard]] std::string argument_type_error(const nlohmann::json& found,
                                              std::string_view expected);

// Decodes the bridge's argument object in table order ("accessToken",
// "refreshToken", "idToken", "expiresAt", "orgId", "userKey", "scopes",
// "updatedBy", "expectedSession"); the first bad argument stops decoding.
// Optional ones may be missing or null; a required one that is null is a
// wrong type, not missing. Unknown keys are ignored. "expectedSession" is an
// object whose "accessToken", "refreshToken", "userKey" (strings) and
// "updatedAt" may each be missing or null; a bad one is reported as
// "field `<name>`: <reason>". The one decoder of these arguments, for the
// bridge and the command-line tool alike.
[[nodiscard]] std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(
    const nlohmann::json& args);
[[nodiscard]] std::expected<WriteCredentialArgs, ArgumentError> write_args_from_json(
    const nlohmann::ordered_json& args);

// The record, the logout marker's view, or nothing. Never fails.
[[nodiscard]] std::optional<SessionReadView> read_session_credential();

// Errors: "session lock busy", "session changed", or "session io: <cause>".
[[nodiscard]] std::expected<void, std::string> write_session_credential(
    const WriteCredentialArgs& args);

// Errors: "session lock busy", the logout marker's own write error, or
// "session io: <cause>" when the session file could not be deleted.
[[nodiscard]] std::expected<void, std::string> clear_session_credential();

}  // namespace orvane_session
