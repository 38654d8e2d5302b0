/*
 * Serves the credential commands: reading, replacing and signing out of the stored session, with a
 * logout marker file beside it that records an explicit sign-out. Writing and clearing take the
 * SessionLock first and hold it to the end, while reading takes no lock. A write removes the
 * marker once the session is stored; a sign-out creates it, deletes the session and then appends
 * an audit line. Failures come back as text, with a busy lock and a failed guard having fixed
 * strings.
 */
#include "orvane_session/ipc.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "orvane_base/process.h"
#include "orvane_session/json.h"
#include "orvane_session/lock.h"
#include "orvane_session/store.h"
#include "posix_io.h"

namespace orvane_session {
namespace {

// With nothing stored, only a guard with no field set passes, and only while no logout marker
// exists, so a sign-in prepared before a logout cannot undo it. With a session stored, all four
// values must match, so an unset token or user key fails. The user key is compared in the resolved
// form that view_of hands out.
bool guard_passes(const SessionWriteGuard& guard, const std::optional<Session>& stored) {
  if (!stored) {
    return !guard.access_token && !guard.refresh_token && !guard.user_key && !guard.updated_at &&
           !detail::entry_exists(logout_marker_path());
  }
  return guard.access_token == stored->access_token &&
         guard.refresh_token == stored->refresh_token && guard.user_key == user_key_of(*stored) &&
         guard.updated_at == stored->updated_at;
}

std::string executable_name() {
  auto path = orvane_base::executable_path();
  const auto name = path ? path->filename().string() : std::string();
  return name.empty() ? "unknown" : name;
}

// The result is dropped on purpose: by now the session is gone, and a failed log write must not
// report the sign-out as failed.
void append_audit_line(std::int64_t at) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["at"] = at;
  line["event"] = "explicit_logout";
  line["pid"] = static_cast<std::int64_t>(::getpid());
  line["process"] = executable_name();  // invalid UTF-8 is replaced when dumped
  (void)detail::write_file(audit_log_path(), dump_compact(line) + "\n",
                           O_WRONLY | O_CREAT | O_APPEND, 0600);
}

}  // namespace

std::optional<SessionReadView> read_session_credential() {
  // A readable session wins over the marker; nullopt means neither was found.
  if (auto session = read()) return view_of(*session);
  if (detail::entry_exists(logout_marker_path())) return signed_out_view();
  return std::nullopt;
}

std::expected<void, std::string> write_session_credential(const WriteCredentialArgs& args) {
  const Session next{
      .version = 1,
      .access_token = args.access_token,
      .refresh_token = args.refresh_token,
      .id_token = args.id_token,
      .expires_at = args.expires_at,
      .org_id = args.org_id,
      .user_key = args.user_key,
      .scopes = args.scopes,
      .updated_at = now_ms(),
      .updated_by = args.updated_by,
  };
  const auto lock = SessionLock::acquire_with_timeout(kCredentialLockTimeoutMs);
  if (!lock) return std::unexpected(std::string(kSessionLockBusy));
  // The comparison reads the file under the lock, so no other lock holder can change the session
  // between this check and the write.
  if (args.expected_session && !guard_passes(*args.expected_session, read())) {
    return std::unexpected(std::string(kSessionChanged));
  }
  if (auto written = write_unlocked(next); !written) {
    return std::unexpected(written.error().display());
  }
  (void)::unlink(logout_marker_path().c_str());
  return {};
}

std::expected<void, std::string> clear_session_credential() {
  const auto lock = SessionLock::acquire_with_timeout(kCredentialLockTimeoutMs);
  if (!lock) return std::unexpected(std::string(kSessionLockBusy));
  if (auto ready = detail::prepare_private_dir(runtime_dir()); !ready) {
    return std::unexpected(SessionError::io(std::move(ready.error())).display());
  }
  const std::int64_t at = now_ms();
  // The marker goes in before the session is deleted. In the other order, a reader could find
  // neither and report no session instead of a sign-out.
  if (auto marked = detail::write_file(logout_marker_path(), std::to_string(at),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0666);
      !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  if (auto cleared = clear(); !cleared) return std::unexpected(cleared.error().display());
  append_audit_line(at);
  return {};
}

}  // namespace orvane_session
