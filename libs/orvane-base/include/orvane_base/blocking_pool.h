// A fixed set of threads for blocking work (file locks, HTTP), with a bound on
// what may wait for them: a burst of requests cannot create threads without
// limit, and work over the bound is refused at once instead of left hanging.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvane_base {

class BlockingPool {
 public:
  // `threads` workers named `thread_name`, started on first use; at most
  // `max_queued` jobs wait for a free worker.
  BlockingPool(std::size_t threads, std::size_t max_queued, std::string thread_name);
  // Stops taking jobs, lets the queued and running ones finish, joins.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // False, and `job` dropped, when the queue is full or the pool is stopping.
  [[nodiscard]] bool try_submit(std::function<void()> job);

  [[nodiscard]] std::size_t threads() const { return threads_; }
  [[nodiscard]] std::size_t max_queued() const { return max_queued_; }

  // The process-wide pool: 16 threads "orvane-blocking", 256 queued. Never
  // destroyed, so work still blocked at exit does not hold the exit up.
  [[nodiscard]] static BlockingPool& shared();

 private:
  struct State;
  void start_locked();
  std::size_t threads_;
  std::size_t max_queued_;
  std::string thread_name_;
  std::shared_ptr<State> state_;
};

// Names the calling thread (the system keeps 15 characters).
void name_this_thread(const std::string& name);

}  // namespace orvane_base
