/*
 * Counts failed sign-ins per account and per address in fixed time windows and says how many
 * seconds to wait once a limit is reached. A caller asks refused first, then reports the result
 * through failed or succeeded. Those three take the mutex; add and wait rely on it being held.
 */
#include "platform_dev/sign_in_limit.h"

namespace platform_dev {

void SignInLimit::add(Counts& counts, const std::string& key, Clock::time_point now) {
  // Forget finished windows before the table grows large.
  constexpr std::size_t kPruneAt = 10'000;
  if (counts.size() >= kPruneAt)
    std::erase_if(counts, [&](const auto& item) { return now - item.second.since >= kWindow; });
  auto& c = counts[key];
  // The window runs from its first failure and later failures do not extend it; once kWindow has
  // passed, the count restarts at 1.
  if (c.failures == 0 || now - c.since >= kWindow) c = {0, now};
  ++c.failures;
}

std::optional<std::int64_t> SignInLimit::wait(Counts& counts, const std::string& key, int limit,
                                              Clock::time_point now) {
  const auto it = counts.find(key);
  if (it == counts.end() || it->second.failures < limit) return std::nullopt;
  const auto left = it->second.since + kWindow - now;
  if (left <= Clock::duration::zero()) {
    counts.erase(it);
    return std::nullopt;
  }
  // Rounding up turns 200 ms left into 1, so a refusal never reports 0 seconds.
  return std::chrono::ceil<std::chrono::seconds>(left).count();
}

std::optional<std::int64_t> SignInLimit::refused(const std::string& account,
                                                 const std::string& address,
                                                 Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto a = wait(accounts_, account, kPerAccount, now);
  auto b = wait(addresses_, address, kPerAddress, now);
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

void SignInLimit::failed(const std::string& account, const std::string& address,
                         Clock::time_point now) {
  std::lock_guard lock(mutex_);
  add(accounts_, account, now);
  add(addresses_, address, now);
}

void SignInLimit::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  // The address count stays, so signing in to one account does not clear failures made against
  // others.
  accounts_.erase(account);
}

}  // namespace platform_dev
