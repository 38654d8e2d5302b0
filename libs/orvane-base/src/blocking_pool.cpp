/*
 * Runs submitted jobs on a fixed group of worker threads that share one mutex-guarded state with
 * the pool object. try_submit starts the workers with the first accepted job and queues the work;
 * a worker takes the job at the front and runs it unlocked. The destructor sets the stop flag,
 * wakes the workers and waits for them to empty the queue.
 */
#include "orvane_base/blocking_pool.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace orvane_base {

// Each worker holds its own reference to this, so one detached by the destructor can still use the
// mutex and queue after the pool object is gone.
struct BlockingPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> workers;
  bool stopping = false;
};

void name_this_thread(const std::string& name) {
#if defined(__APPLE__)
  pthread_setname_np(name.c_str());
#else
  // Linux rejects a name over 15 bytes instead of cutting it, and the thread would keep its old
  // name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

BlockingPool::BlockingPool(std::size_t threads, std::size_t max_queued, std::string thread_name)
    : threads_(threads == 0 ? 1 : threads),
      max_queued_(max_queued),
      thread_name_(std::move(thread_name)),
      state_(std::make_shared<State>()) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (auto& worker : state_->workers) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // the last job dropped the pool; it cannot join itself
    } else {
      worker.join();
    }
  }
}

void BlockingPool::start_locked() {
  for (std::size_t i = 0; i < threads_; ++i) {
    state_->workers.emplace_back([state = state_, name = thread_name_] {
      name_this_thread(name);
      std::unique_lock lock(state->mutex);
      for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        if (state->queue.empty()) return;  // stopping, nothing left
        auto job = std::move(state->queue.front());
        state->queue.pop_front();
        // Unlocked while the job runs, so other workers can take jobs and the job may itself
        // submit work.
        lock.unlock();
        try {
          job();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "[blocking] job failed: %s\n", e.what());
        }
        job = nullptr;  // what it captured goes before the next wait
        lock.lock();
      }
    });
  }
}

bool BlockingPool::try_submit(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    // Only waiting jobs count against the bound: 2 threads and a bound of 3 hold up to 5 jobs, and
    // a bound of 0 refuses everything.
    if (state_->stopping || state_->queue.size() >= max_queued_) return false;
    if (state_->workers.empty()) start_locked();
    state_->queue.push_back(std::move(job));
  }
  state_->wake.notify_one();
  return true;
}

BlockingPool& BlockingPool::shared() {
  static BlockingPool* const pool =
      std::make_unique<BlockingPool>(16, 256, "orvane-blocking").release();
  return *pool;
}

}  // namespace orvane_base
