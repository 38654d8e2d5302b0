// Noticing session changes made by other processes.
//
// A polling thread, not a file-system notification: every interval it reads
// the session file afresh (without the lock; writes are atomic renames) and
// compares it with the previous reading. An unreadable file counts as no
// session, so a file that turns to garbage reports like a sign-out and, once
// readable again, like a sign-in. A change and its reversal within one
// interval go unnoticed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "orvane_session/session.h"

namespace orvane_session {

struct SessionChange {
  std::optional<std::string> user_key;  // user_key_of the session now stored, if any
  bool identity_changed = false;        // a different user, or a session (dis)appeared

  bool operator==(const SessionChange&) const = default;
};

// No change when both are absent, or when they are the same user's and
// "accessToken", "refreshToken", "idToken", "expiresAt", "orgId" and
// "scopes" (in order) are equal; "updatedAt", "updatedBy", "version" and the
// raw "userKey" are not compared.
[[nodiscard]] std::optional<SessionChange> session_change(const std::optional<Session>& previous,
                                                          const std::optional<Session>& current);

// Called on the watcher thread for each change. Exceptions it throws are
// caught and dropped.
using SessionChangeCallback =
    std::function<void(const std::optional<std::string>& user_key, bool identity_changed)>;

// The watcher thread's name ("orvane-session-" on Linux, whose thread names
// hold 15 bytes).
inline constexpr std::string_view kWatcherThreadName = "orvane-session-watch";

// A running watcher. The first reading is taken before start() returns, so
// only changes after the call are reported. Destroying it stops the thread
// promptly (it does not wait out the interval) and joins it.
class SessionWatcher {
 public:
  [[nodiscard]] static Result<SessionWatcher> start(std::chrono::milliseconds interval,
                                                    SessionChangeCallback callback);

  SessionWatcher(SessionWatcher&&) noexcept = default;
  SessionWatcher& operator=(SessionWatcher&&) noexcept = default;
  ~SessionWatcher() = default;  // std::jthread requests stop and joins

  // Lets the thread run until the process ends.
  void detach() { thread_.detach(); }

 private:
  explicit SessionWatcher(std::jthread thread) : thread_(std::move(thread)) {}
  std::jthread thread_;
};

// Starts a watcher that runs until the process ends and returns at once. If
// the thread cannot be created, nothing runs and nothing is reported. The
// desktop application calls it once with an interval of 2 s.
void spawn_session_watcher(std::chrono::milliseconds interval, SessionChangeCallback callback);

}  // namespace orvane_session
