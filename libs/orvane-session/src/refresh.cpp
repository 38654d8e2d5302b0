/*
 * Returns an access token that is still fresh, renewing the stored session when needed. A fresh
 * token is returned without locking; otherwise the lock decides which process renews, and the
 * others poll the file for its result.
 */
#include "orvane_session/refresh.h"

#include <thread>

#include "orvane_cmd/engine/refresh_via_core.h"
#include "orvane_session/lock.h"
#include "orvane_session/store.h"

namespace orvane_session {

Result<std::string> get_valid_token(std::string_view writer, std::string_view api_base) {
  if (auto session = read(); session && is_fresh(*session)) return session->access_token;

  auto lock = SessionLock::acquire_default();
  if (!lock) {
    // Someone else is renewing it: wait briefly for their result, never refresh here.
    for (int i = 0; i < kRefreshBusyPolls; ++i) {
      std::this_thread::sleep_for(kRefreshBusyPollInterval);
      if (auto session = read(); session && is_fresh(*session)) return session->access_token;
    }
    return std::unexpected(SessionError::refresh_busy());
  }

  // Read again under the lock: another process may have finished renewing while this one waited,
  // and a second renewal would then start from an outdated refresh token.
  auto session = read();
  if (!session) return std::unexpected(SessionError::no_session());
  if (is_fresh(*session)) return session->access_token;

  auto renewed = orvane_cmd::engine::api_http::refresh_via_core(api_base, *session);
  if (!renewed) return std::unexpected(SessionError::refresh_failed(std::move(renewed.error())));
  if (renewed->updated_by.empty()) renewed->updated_by = std::string(writer);
  // The lock is still held here, as write_unlocked requires; it was also held across the renewal,
  // so other callers using this lock could not start their own.
  if (auto written = write_unlocked(*renewed); !written) return std::unexpected(written.error());
  return std::move(renewed->access_token);
}

}  // namespace orvane_session
