/*
 * Implements the lock between processes as an exclusive flock on a separate lock file. A single
 * attempt opens the file and tries the lock without blocking; the timed forms repeat that attempt,
 * sleeping in between, until it succeeds or the deadline passes. The SessionLock object owns the
 * descriptor, so the lock lasts as long as the object that holds it.
 */
#include "orvane_session/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "posix_io.h"

namespace orvane_session {

Result<std::optional<SessionLock>> SessionLock::try_acquire() {
  return try_acquire_at(lock_path());
}

// Has three outcomes: an error when the directory or file cannot be opened, an empty optional when
// flock does not grant the lock, or the lock itself. Each call opens the file anew, so a second
// attempt within the same process is also turned away while the first lock is held.
Result<std::optional<SessionLock>> SessionLock::try_acquire_at(const std::filesystem::path& file) {
  if (const auto parent = file.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      return std::unexpected(SessionError::io(detail::io_message("create", parent, ec.value())));
    }
  }
  // Close-on-exec: a child inheriting the descriptor would keep the lock held.
  detail::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) {
    return std::unexpected(SessionError::io(detail::io_message("open", file, errno)));
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::optional<SessionLock>{};
  // Ownership of the descriptor passes to the SessionLock; without release(), the local fd would
  // close it on return and drop the lock.
  return std::optional<SessionLock>{SessionLock(fd.release())};
}

std::optional<SessionLock> SessionLock::acquire_with_timeout(std::uint64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Adding a huge timeout to start would overflow the clock, so a timeout that does not fit
  // becomes the latest representable time, in effect no deadline.
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - start);
  const auto deadline = timeout_ms >= static_cast<std::uint64_t>(room.count())
                            ? Clock::time_point::max()
                            : start + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The attempt comes before the deadline check, so a timeout of 0 still tries once. An error is
    // retried just like a busy lock, and the caller sees nullopt for both.
    if (auto attempt = try_acquire(); attempt && *attempt) return std::move(**attempt);
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

std::optional<SessionLock> SessionLock::acquire_default() {
  return acquire_with_timeout(kDefaultLockTimeoutMs);
}

// The source is set to -1 so that its destructor does not close the descriptor now owned here.
SessionLock::SessionLock(SessionLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

SessionLock& SessionLock::operator=(SessionLock&& other) noexcept {
  if (this != &other) {
    // Any lock already held is given up first; overwriting fd_ would leak it and keep it locked.
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SessionLock::~SessionLock() {
  release();
}

// Harmless to repeat, since fd_ becomes -1. The lock file itself stays: deleting it would let two
// processes lock different files under one name.
void SessionLock::release() noexcept {
  if (fd_ < 0) return;
  (void)::flock(fd_, LOCK_UN);  // closing releases it anyway
  ::close(fd_);
  fd_ = -1;
}

}  // namespace orvane_session
