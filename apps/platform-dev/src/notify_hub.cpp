#include "platform_dev/notify_hub.h"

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
  wake();
}

void Mailbox::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

std::shared_ptr<Mailbox> NotifyHub::subscribe(const std::string& user_id,
                                              std::function<void()> wake) {
  auto box = std::make_shared<Mailbox>(std::move(wake));
  std::lock_guard lock(mutex_);
  boxes_.emplace(user_id, box);
  return box;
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
