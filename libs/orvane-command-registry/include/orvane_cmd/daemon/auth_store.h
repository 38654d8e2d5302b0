#pragma once
// The daemon credential store: the desktop user's credentials with which the
// control server makes its own backend calls.
//
// Thread-safety: every member function may be called from any thread. Readers
// share the lock only while they copy; a writer excludes them. Replacing the
// content cannot fail midway, so the lock never ends up poisoned and set() has
// no failure in practice; its result stays for callers that pass errors on.

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

namespace orvane_cmd::daemon {

struct UserAuth {
  std::string token;                  // never empty
  std::string api_base;               // empty: the request helper's default base
  std::optional<std::string> org_id;  // kept, not used by forwarded requests
};

class DaemonAuthStore {
 public:
  // A copy of the credentials, or nothing when none are set.
  [[nodiscard]] std::optional<UserAuth> get() const;

  // Replaces the content wholesale (nothing withdraws the credentials).
  [[nodiscard]] std::expected<void, std::string> set(std::optional<UserAuth> next);

 private:
  mutable std::shared_mutex mutex_;
  std::optional<UserAuth> auth_;
};

using AuthStore = std::shared_ptr<DaemonAuthStore>;

// The empty store, shared by the application's managed state and the server.
[[nodiscard]] AuthStore new_auth_store();

}  // namespace orvane_cmd::daemon
