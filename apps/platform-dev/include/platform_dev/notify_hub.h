#pragma once
// Fan-out of live events to the open event streams of a user. `publish` may
// be called from any thread; each stream owns a mailbox and is woken through
// the callback it registered (which must only post work, never block).
// Ending a sign-in session marks its streams' mailboxes ended and wakes them.
#include <atomic>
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
  // The stream's sign-in session was ended; it should close.
  [[nodiscard]] bool ended() const { return ended_.load(); }
  void end();

 private:
  friend class NotifyHub;
  std::string session_id_;
  std::atomic<bool> ended_{false};
  static constexpr std::size_t kMaxPending = 1000;
  std::mutex mutex_;
  std::deque<std::string> pending_;
  std::function<void()> wake_;
};

class NotifyHub {
 public:
  // The stream holds the returned mailbox; dropping it unsubscribes.
  // `session_id` names the sign-in session whose token opened the stream
  // (empty: none); a session ended before already gives an ended mailbox.
  [[nodiscard]] std::shared_ptr<Mailbox> subscribe(
      const std::string& user_id, std::function<void()> wake = [] {},
      const std::string& session_id = "");
  void end_session(const std::string& session_id);
  void publish(const std::string& user_id, const std::string& event_json);
  [[nodiscard]] std::size_t subscribers(const std::string& user_id);

 private:
  std::mutex mutex_;
  std::multimap<std::string, std::weak_ptr<Mailbox>> boxes_;
  // Recently ended sessions, oldest first, so a stream opening just as its
  // session ends still sees it.
  std::deque<std::string> ended_;
};

}  // namespace platform_dev
