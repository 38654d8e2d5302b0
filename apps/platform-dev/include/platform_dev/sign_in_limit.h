#pragma once
// Failed password sign-ins, counted per account (company and user name, as
// typed, whether the account exists or not) and per client address over a
// fixed window. Past a limit, sign-ins for that key are refused until its
// window ends, before any password is checked. In memory only: a restart
// forgets them. Thread-safe.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform_dev {

class SignInLimit {
 public:
  static constexpr int kPerAccount = 5;
  static constexpr int kPerAddress = 30;
  static constexpr std::chrono::seconds kWindow{15 * 60};

  using Clock = std::chrono::steady_clock;

  // Seconds to wait when the account or the address is over its limit.
  [[nodiscard]] std::optional<std::int64_t> refused(const std::string& account,
                                                    const std::string& address,
                                                    Clock::time_point now = Clock::now());
  void failed(const std::string& account, const std::string& address,
              Clock::time_point now = Clock::now());
  // A right password clears the account's count (not the address's).
  void succeeded(const std::string& account);

 private:
  struct Count {
    int failures = 0;
    Clock::time_point since;
  };
  using Counts = std::map<std::string, Count>;
  static void add(Counts& counts, const std::string& key, Clock::time_point now);
  static std::optional<std::int64_t> wait(Counts& counts, const std::string& key, int limit,
                                          Clock::time_point now);

  std::mutex mutex_;
  Counts accounts_, addresses_;
};

}  // namespace platform_dev
