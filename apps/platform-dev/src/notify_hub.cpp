/*
 * Delivers events to the open mailboxes of a user. The hub keeps only weak references, so a
 * subscription lives as long as someone holds the pointer that subscribe returned. publish and
 * end_session pick their targets under the hub lock, release it, and then call into the mailboxes,
 * which have a lock of their own. Wake callbacks therefore run with neither lock held.
 */
#include "platform_dev/notify_hub.h"

#include <algorithm>

namespace platform_dev {

std::vector<std::string> Mailbox::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(pending_.begin()),
                               std::make_move_iterator(pending_.end()));
  pending_.clear();
  return out;
}

void Mailbox::push(std::string event) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    // A stream that stopped reading should not grow without bound.
    if (pending_.size() >= kMaxPending) pending_.pop_front();
    pending_.push_back(std::move(event));
    wake = wake_;
  }
  // Called on a copy after unlocking, so the callback may itself call take() without deadlock. It
  // must hold a callable, since an empty std::function throws.
  wake();
}

void Mailbox::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void Mailbox::end() {
  // Set before the wake, so a reader that wakes up already sees the flag.
  ended_.store(true);
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  wake();
}

std::shared_ptr<Mailbox> NotifyHub::subscribe(const std::string& user_id,
                                              std::function<void()> wake,
                                              const std::string& session_id) {
  auto box = std::make_shared<Mailbox>(std::move(wake));
  box->session_id_ = session_id;
  std::lock_guard lock(mutex_);
  // A session can end before its stream subscribes. Checking the list and adding the box under one
  // lock means that either this check or the scan in end_session catches it.
  if (!session_id.empty() && std::find(ended_.begin(), ended_.end(), session_id) != ended_.end())
    box->ended_.store(true);
  boxes_.emplace(user_id, box);
  return box;
}

void NotifyHub::end_session(const std::string& session_id) {
  // Boxes without a session carry an empty id, so an empty argument would end them all.
  if (session_id.empty()) return;
  std::vector<std::shared_ptr<Mailbox>> targets;
  {
    std::lock_guard lock(mutex_);
    constexpr std::size_t kRemembered = 4096;
    if (ended_.size() >= kRemembered) ended_.pop_front();
    ended_.push_back(session_id);
    for (const auto& [user, weak] : boxes_)
      if (auto box = weak.lock(); box && box->session_id_ == session_id)
        targets.push_back(std::move(box));
  }
  for (auto& box : targets) box->end();
}

void NotifyHub::publish(const std::string& user_id, const std::string& event_json) {
  std::vector<std::shared_ptr<Mailbox>> targets;
  {
    std::lock_guard lock(mutex_);
    auto [it, end] = boxes_.equal_range(user_id);
    while (it != end) {
      if (auto box = it->second.lock()) {
        targets.push_back(std::move(box));
        ++it;
      } else {
        // Dead entries are swept here while passing over them; subscribers() merely leaves them
        // out of its count.
        it = boxes_.erase(it);
      }
    }
  }
  for (auto& box : targets) box->push(event_json);
}

std::size_t NotifyHub::subscribers(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  auto [it, end] = boxes_.equal_range(user_id);
  for (; it != end; ++it) n += it->second.expired() ? 0 : 1;
  return n;
}

}  // namespace platform_dev
