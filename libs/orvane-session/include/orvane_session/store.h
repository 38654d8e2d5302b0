// Reading, writing and deleting the session file.
//
// The store keeps no state and takes no lock: writers hold the SessionLock
// (lock.h) around write_*/clear*. Writes go to "<name>.tmp.<pid>" (mode
// 0600) and are renamed over the file, so lock-free readers always see a
// whole record, old or new. Nothing is flushed to stable storage.
//
// Stale-write rule: when the stored record has the same user_key_of as the
// new one, the write is skipped (and reported as success) if it would not
// move the expiry forward:
//   same access and refresh token: skipped when stored expiresAt >  new
//   either token differs:          skipped when stored expiresAt >= new
// A missing or unreadable stored file, or another user's record, never
// blocks a write.
//
// Every failure is SessionError::Io with the cause's text. A failed write
// leaves the previous session file untouched (a temporary file may remain).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "orvane_session/session.h"

namespace orvane_session {

// A session record is a few kilobytes; anything far larger is not one, and
// reading it would stall the window's thread.
inline constexpr std::size_t kMaxSessionFileBytes = 1u << 20;

// Reads and strictly parses one session file (must be valid UTF-8, at most
// kMaxSessionFileBytes).
[[nodiscard]] Result<Session> read_from(const std::filesystem::path& path);
// read_from(session_path()), every failure turned into std::nullopt.
[[nodiscard]] std::optional<Session> read();

// Creates the parent directory when missing and sets its mode to 0700
// (failure of the latter ignored); refuses a parent not owned by the user or
// writable by others; applies the stale-write rule, then writes through a
// newly created temporary file and a rename. The file ends with mode 0600.
[[nodiscard]] Result<void> write_to(const std::filesystem::path& path, const Session& session);
// write_to(session_path(), session). The caller holds the SessionLock.
[[nodiscard]] Result<void> write_unlocked(const Session& session);

// Deletes the file; a missing file is success.
[[nodiscard]] Result<void> clear_at(const std::filesystem::path& path);
// clear_at(session_path()). The caller holds the SessionLock.
[[nodiscard]] Result<void> clear();

}  // namespace orvane_session
