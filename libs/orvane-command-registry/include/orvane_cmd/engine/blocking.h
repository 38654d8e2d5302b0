#pragma once
// Running blocking work (file locks, libcurl) off the async runtime's threads.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "orvane_base/blocking_pool.h"

namespace orvane_cmd::engine {

// Frees what libraries keep per thread (OpenSSL's state) before a worker's
// result is handed back, so nothing is left behind when the process ends then.
void release_thread_state();

// The failure of a job the pool had no room for.
class PoolFull : public std::runtime_error {
 public:
  PoolFull();
};

namespace detail {

template <class Fn, class R, class Handler, class Work>
struct BlockingJob {
  Fn fn;
  Handler handler;
  Work work;

  // The guard goes along with the result and is let go on the context's own
  // thread: once the awaiting side has resumed, the context may be destroyed
  // at any moment, so the pool's thread must not touch it after the post.
  void finish(std::exception_ptr error, R value) {
    auto executor = work.get_executor();
    boost::asio::post(executor, [handler = std::move(handler), work = std::move(work), error,
                                 value = std::move(value)]() mutable {
      std::move(handler)(error, std::move(value));
      work.reset();
    });
  }
};

}  // namespace detail

// Runs fn on the process-wide bounded pool (orvane_base::BlockingPool::shared)
// and resumes the awaiting coroutine on its own executor with fn's result. An
// exception from fn is rethrown in the coroutine, and so is PoolFull when the
// pool's queue is full. The awaiting executor's context must keep running
// until the work is done.
template <class Fn, class R = std::invoke_result_t<Fn&>>
requires std::is_default_constructible_v<R> boost::asio::awaitable<R> run_blocking(Fn fn) {
  auto initiate = [fn = std::move(fn)](auto handler) mutable {
    auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
    using Job = detail::BlockingJob<Fn, R, decltype(handler), decltype(work)>;
    auto job = std::make_shared<Job>(Job{std::move(fn), std::move(handler), std::move(work)});
    const bool taken = orvane_base::BlockingPool::shared().try_submit([job] {
      std::exception_ptr error;
      R value{};
      try {
        value = job->fn();
      } catch (...) {
        error = std::current_exception();
      }
      release_thread_state();
      job->finish(error, std::move(value));
    });
    if (!taken) job->finish(std::make_exception_ptr(PoolFull()), R{});
  };
  // Not a coroutine itself: the awaitable comes straight from the initiation.
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                     void(std::exception_ptr, R)>(std::move(initiate),
                                                                  boost::asio::use_awaitable);
}

}  // namespace orvane_cmd::engine
