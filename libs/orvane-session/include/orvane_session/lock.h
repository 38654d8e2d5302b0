// The cross-process session lock.
//
// Every change of the session file happens while holding one exclusive
// advisory lock (flock) on "orvane-session.lock" in runtime_dir(), respected
// by every local process that shares the session. Plain reads do not lock:
// the file is only ever replaced by rename.
//
// Calling sequence of a writer:
//   auto lock = SessionLock::acquire_with_timeout(5000);   // poll every 50 ms
//   if (!lock) -> report "busy"
//   read the session file, compare with what the caller expects
//   write_unlocked(...) or clear()                          // store.h
//   lock goes out of scope -> released
//
// The lock belongs to the open descriptor, not to a thread or process id:
// it is not re-entrant (a second acquisition in the same process waits like
// any other), there is no stale-lock notion (the system drops it when the
// holder exits or crashes), and the lock file is never written or removed.
// The descriptor is close-on-exec, so child processes never inherit it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvane_session/session.h"

namespace orvane_session {

inline constexpr std::chrono::milliseconds kLockPollInterval{50};
inline constexpr std::uint64_t kDefaultLockTimeoutMs = 5000;

// Holding a SessionLock means holding the lock; destroying it releases it.
// Move-only. Safe to create and destroy on any thread.
class [[nodiscard]] SessionLock {
 public:
  // One attempt, without waiting, on runtime_dir()'s lock file. Creates the
  // directory (and ancestors) and the lock file when missing.
  // Returns the lock, std::nullopt when someone else holds it (or the lock
  // call failed otherwise), or Io when the directory or file cannot be made.
  [[nodiscard]] static Result<std::optional<SessionLock>> try_acquire();
  [[nodiscard]] static Result<std::optional<SessionLock>> try_acquire_at(
      const std::filesystem::path& lock_file);

  // Attempts until `timeout_ms` has passed on the monotonic clock, sleeping
  // kLockPollInterval between attempts; errors count as "busy". A timeout of
  // 0 makes exactly one attempt. Blocks the calling thread.
  [[nodiscard]] static std::optional<SessionLock> acquire_with_timeout(std::uint64_t timeout_ms);
  // acquire_with_timeout(kDefaultLockTimeoutMs).
  [[nodiscard]] static std::optional<SessionLock> acquire_default();

  SessionLock(SessionLock&& other) noexcept;
  SessionLock& operator=(SessionLock&& other) noexcept;
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock();

 private:
  explicit SessionLock(int fd) : fd_(fd) {}
  void release() noexcept;
  int fd_ = -1;
};

}  // namespace orvane_session
