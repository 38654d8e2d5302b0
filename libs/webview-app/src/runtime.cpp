#include "webview_app/runtime.h"

#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <exception>
#include <string>

namespace webview_app {
namespace {

void name_this_thread(const std::string& name) {
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void report(const char* what) {
  std::fprintf(stderr, "[runtime] task failed: %s\n", what);
}

}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : work_(boost::asio::make_work_guard(io_)),
      blocking_(std::make_unique<boost::asio::thread_pool>(blocking)) {
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this, i] {
      name_this_thread("orvane-rt-" + std::to_string(i));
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
  blocking_->stop();
  blocking_->join();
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

void Runtime::spawn_blocking(std::function<void()> task) {
  boost::asio::post(*blocking_, [t = std::move(task)] {
    // Pool threads are created by Asio, so each job names the thread it runs on.
    name_this_thread("orvane-blocking");
    try {
      t();
    } catch (const std::exception& e) {
      report(e.what());
    }
  });
}

}  // namespace webview_app
