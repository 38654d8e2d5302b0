// A valid access token from the shared session, renewed under the session
// lock when it is stale.
//
// Calling sequence of get_valid_token:
//   read the session; fresh -> its access token (no lock taken)
//   acquire_default() (5 s); not acquired -> three times: sleep 200 ms, read,
//     fresh -> its token; then RefreshBusy
//   with the lock: read again; none -> NoSession; fresh (someone else just
//     renewed it) -> its token
//   refresh_via_core; error -> RefreshFailed (the file is left as it was)
//   write_unlocked the renewed session; error -> that Io; else its token
//   the lock is released on every path
//
// So when several processes find the token stale at once, exactly one of them
// spends the refresh token and the others pick up its result.
//
// Blocking (lock waits, a backend request of up to 30 s): call it on a
// worker thread, never on a UI or async-runtime thread. Thread-safe.
// Lives in the target orvane_session_refresh, which adds the HTTP client.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "orvane_session/session.h"

namespace orvane_session {

inline constexpr int kRefreshBusyPolls = 3;
inline constexpr std::chrono::milliseconds kRefreshBusyPollInterval{200};

// `writer` names the caller in "updatedBy" when the renewed record has none;
// `api_base` is a normalised base URL (ending with "/api/v1").
[[nodiscard]] Result<std::string> get_valid_token(std::string_view writer,
                                                  std::string_view api_base);

}  // namespace orvane_session
