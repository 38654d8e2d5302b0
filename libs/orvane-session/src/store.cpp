/*
 * Loads, saves and removes the session record, kept as one file. Reads go through a size limit, a
 * UTF-8 check and the parser. A save fills a temporary file and renames it over the target, so
 * readers find either the old record or the new one whole. No lock is taken here: writers that
 * must exclude one another need to hold one around these calls.
 */
#include "orvane_session/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "orvane_base/text.h"
#include "posix_io.h"

namespace orvane_session {
namespace {

// Decides, for one user, whether the stored record outlives the incoming one. On equal expiry,
// matching tokens let the write through so that other fields can change, while different tokens
// keep what is stored.
bool keeps_existing(const Session& stored, const Session& incoming) {
  if (user_key_of(stored) != user_key_of(incoming)) return false;
  const bool same_tokens = stored.access_token == incoming.access_token &&
                           stored.refresh_token == incoming.refresh_token;
  return same_tokens ? stored.expires_at > incoming.expires_at
                     : stored.expires_at >= incoming.expires_at;
}

SessionError io_error(std::string_view what, const std::filesystem::path& path, int err) {
  return SessionError::io(detail::io_message(what, path, err));
}

}  // namespace

Result<Session> read_from(const std::filesystem::path& path) {
  auto text = detail::read_file(path, kMaxSessionFileBytes);
  if (!text) return std::unexpected(SessionError::io(std::move(text.error())));
  if (!orvane_base::is_valid_utf8(*text)) {
    return std::unexpected(SessionError::io("read " + path.string() + ": not valid UTF-8"));
  }
  auto session = parse_session(*text);
  if (!session) return std::unexpected(SessionError::io(std::move(session.error())));
  return std::move(*session);
}

// A missing file and a malformed one both come back as nullopt; use read_from where the cause
// matters.
std::optional<Session> read() {
  auto session = read_from(session_path());
  if (!session) return std::nullopt;
  return std::move(*session);
}

Result<void> write_to(const std::filesystem::path& path, const Session& session) {
  if (const auto parent = path.parent_path(); !parent.empty()) {
    if (auto ready = detail::prepare_private_dir(parent); !ready) {
      return std::unexpected(SessionError::io(std::move(ready.error())));
    }
  }

  // Keeping the stored record counts as success: 5000 stored against 4000 incoming for one user
  // returns here. A file that cannot be read or parsed is replaced.
  if (auto stored = read_from(path); stored && keeps_existing(*stored, session)) return {};

  const std::string text = serialize_session(session);
  const auto temp = temp_path_for(path, static_cast<long>(::getpid()));
  // Created anew: whatever sits at the name (a file left by a crash, or a
  // link planted to make us write the tokens elsewhere) is removed, not opened.
  (void)::unlink(temp.c_str());  // what cannot be removed makes the open fail
  detail::UniqueFd fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(io_error("open", temp, errno));
  (void)::fchmod(fd.get(), 0600);  // the creation mode is subject to the umask
  if (const int err = detail::write_all(fd.get(), text); err != 0) {
    return std::unexpected(io_error("write", temp, err));
  }
  // Closed before the rename, so an error that only shows on close leaves the old record in place.
  if (const int err = fd.close_checked(); err != 0) {
    return std::unexpected(io_error("close", temp, err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return std::unexpected(io_error("rename " + temp.string() + " to", path, errno));
  }
  return {};
}

Result<void> write_unlocked(const Session& session) {
  return write_to(session_path(), session);
}

Result<void> clear_at(const std::filesystem::path& path) {
  // An absent file is already cleared, so repeated calls succeed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(io_error("remove", path, errno));
  }
  return {};
}

Result<void> clear() {
  return clear_at(session_path());
}

}  // namespace orvane_session
