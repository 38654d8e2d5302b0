#pragma once
// Fan-out of live events to the open event streams of a user. `publish` may
// be called from any thread; each stream owns a mailbox and is woken through
// the callback it registered (which must only post work, never block).
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform_dev {

class Mailbox {
 public:
  explicit Mailbox(std::function<void()> wake) : wake_(std::move(wake)) {}
  // The events queued since the last call, oldest first.
  [[nodiscard]] std::vector<std::string> take();
  void push(std::string event);
  // Replaces the wake-up; events pushed before it stay queued for `take`.
  void set_wake(std::function<void()> wake);

 private:
  static constexpr std::size_t kMaxPending = 1000;
  std::mutex mutex_;
  std::deque<std::string> pending_;
  std::function<void()> wake_;
};

class NotifyHub {
 public:
  // The stream holds the returned mailbox; dropping it unsubscribes.
  [[nodiscard]] std::shared_ptr<Mailbox> subscribe(
      const std::string& user_id, std::function<void()> wake = [] {});
  void publish(const std::string& user_id, const std::string& event_json);
  [[nodiscard]] std::size_t subscribers(const std::string& user_id);

 private:
  std::mutex mutex_;
  std::multimap<std::string, std::weak_ptr<Mailbox>> boxes_;
};

}  // namespace platform_dev
