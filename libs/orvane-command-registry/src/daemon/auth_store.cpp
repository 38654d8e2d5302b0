/*
 * Holds one optional credential set behind a shared mutex; get() finishes its copy before the lock
 * is released, so callers never hold a reference into the store.
 */
#include "orvane_cmd/daemon/auth_store.h"

#include <mutex>

namespace orvane_cmd::daemon {

std::optional<UserAuth> DaemonAuthStore::get() const {
  std::shared_lock lock(mutex_);
  return auth_;
}

std::expected<void, std::string> DaemonAuthStore::set(std::optional<UserAuth> next) {
  std::unique_lock lock(mutex_);
  auth_ = std::move(next);
  return {};
}

AuthStore new_auth_store() {
  return std::make_shared<DaemonAuthStore>();
}

}  // namespace orvane_cmd::daemon
