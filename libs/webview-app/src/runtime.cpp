#include "webview_app/runtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "orvane_base/blocking_pool.h"

namespace webview_app {
namespace {

void report(const char* what) {
  std::fprintf(stderr, "[runtime] task failed: %s\n", what);
}

}  // namespace

Runtime::Runtime(std::size_t workers) : work_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this, i] {
      orvane_base::name_this_thread("orvane-rt-" + std::to_string(i));
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          report(e.what());
        }
      }
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& t : workers_) {
    // The last handle may be dropped by a task on a worker; that one cannot join itself.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void Runtime::spawn(std::function<boost::asio::awaitable<void>()> task) {
  // The closure must outlive the coroutine it starts, so the coroutine owns it.
  auto run = [](std::function<boost::asio::awaitable<void>()> t) -> boost::asio::awaitable<void> {
    try {
      co_await t();
    } catch (const std::exception& e) {
      report(e.what());
    }
  };
  boost::asio::co_spawn(io_, run(std::move(task)), boost::asio::detached);
}

void Runtime::post(std::function<void()> task) {
  boost::asio::post(io_, [t = std::move(task)] {
    try {
      t();
    } catch (const std::exception& e) {
      report(e.what());
    }
  });
}

bool Runtime::spawn_blocking(std::function<void()> task) {
  return orvane_base::BlockingPool::shared().try_submit(std::move(task));
}

}  // namespace webview_app
