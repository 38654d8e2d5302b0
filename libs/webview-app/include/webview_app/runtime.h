#pragma once
// The asynchronous runtime: a few named worker threads running one Asio
// io_context, and a separate pool for blocking work.
//
// Thread-safety: every member may be called from any thread. Tasks still
// queued when the runtime is destroyed are dropped; the destructor joins the
// threads after stopping the io_context.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace webview_app {

class Runtime {
 public:
  // Worker threads are named "<prefix>-rt-<n>", blocking ones "<prefix>-blocking".
  explicit Runtime(std::size_t workers = 2, std::size_t blocking = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io_context() { return io_; }

  // Runs the task on a worker; it is detached. An exception escaping it is
  // reported on standard error and otherwise dropped.
  void spawn(std::function<boost::asio::awaitable<void>()> task);
  void post(std::function<void()> task);
  // Runs blocking work off the workers.
  void spawn_blocking(std::function<void()> task);

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::unique_ptr<boost::asio::thread_pool> blocking_;
  std::vector<std::thread> workers_;
};

}  // namespace webview_app
