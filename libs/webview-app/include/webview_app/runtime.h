#pragma once
// The asynchronous runtime: a few named worker threads running one Asio
// io_context. Blocking work goes to the process's one bounded pool.
//
// Thread-safety: every member may be called from any thread. Tasks still
// queued when the runtime is destroyed are dropped; the destructor joins the
// threads after stopping the io_context.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace webview_app {

class Runtime {
 public:
  // Worker threads are named "orvane-rt-<n>".
  explicit Runtime(std::size_t workers = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io_context() { return io_; }

  // Runs the task on a worker; it is detached. An exception escaping it is
  // reported on standard error and otherwise dropped.
  void spawn(std::function<boost::asio::awaitable<void>()> task);
  void post(std::function<void()> task);
  // Runs blocking work off the workers, on orvane_base::BlockingPool::shared()
  // ("orvane-blocking"); false, and the task dropped, when that pool is full.
  [[nodiscard]] bool spawn_blocking(std::function<void()> task);

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

}  // namespace webview_app
