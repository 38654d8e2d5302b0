/*
 * Polls the session file from a background thread and calls back when the record has changed. Each
 * round waits, reads the record and compares it with the one from the round before. The wait also
 * ends on a stop request, so stopping need not sit out the interval.
 */
#include "orvane_session/watch.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "orvane_base/blocking_pool.h"
#include "orvane_session/store.h"

namespace orvane_session {

std::optional<SessionChange> session_change(const std::optional<Session>& previous,
                                            const std::optional<Session>& current) {
  if (!previous && !current) return std::nullopt;
  // Appearing or disappearing counts as an identity change; after a disappearance there is no user
  // key to pass.
  if (!previous || !current) {
    return SessionChange{current ? std::optional(user_key_of(*current)) : std::nullopt, true};
  }
  const std::string key = user_key_of(*current);
  if (user_key_of(*previous) != key) return SessionChange{key, true};
  // updated_at and updated_by are not compared, so a rewrite that changes only those stays silent.
  const bool same = previous->access_token == current->access_token &&
                    previous->refresh_token == current->refresh_token &&
                    previous->id_token == current->id_token &&
                    previous->expires_at == current->expires_at &&
                    previous->org_id == current->org_id && previous->scopes == current->scopes;
  if (same) return std::nullopt;
  return SessionChange{key, false};
}

namespace {

void watch_loop(std::stop_token stop, std::chrono::milliseconds interval,
                SessionChangeCallback callback, std::optional<Session> previous) {
  orvane_base::name_this_thread(std::string(kWatcherThreadName));
  std::mutex mutex;
  std::condition_variable_any wake;
  for (;;) {
    {
      // The mutex guards no data; the wait needs one. With a predicate that is always false, only
      // the interval or a stop request ends it.
      std::unique_lock lock(mutex);
      (void)wake.wait_for(lock, stop, interval, [] { return false; });
      if (stop.stop_requested()) return;
    }
    std::optional<Session> current = read();
    if (auto change = session_change(previous, current)) {
      // An exception leaving the thread function would terminate the process. The failed change is
      // not reported again, as previous moves on regardless.
      try {
        callback(change->user_key, change->identity_changed);
      } catch (...) {
        std::fputs("[session-watch] change callback failed\n", stderr);
      }
    }
    previous = std::move(current);
  }
}

}  // namespace

Result<SessionWatcher> SessionWatcher::start(std::chrono::milliseconds interval,
                                             SessionChangeCallback callback) {
  try {
    // The baseline is read on the calling thread, so a change made after start returns still
    // differs from it.
    return SessionWatcher(std::jthread(watch_loop, interval, std::move(callback), read()));
  } catch (const std::system_error& e) {
    return std::unexpected(SessionError::io(std::string("start watcher: ") + e.what()));
  }
}

void spawn_session_watcher(std::chrono::milliseconds interval, SessionChangeCallback callback) {
  if (auto watcher = SessionWatcher::start(interval, std::move(callback))) watcher->detach();
}

}  // namespace orvane_session
