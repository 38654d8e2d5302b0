/*
 * Runs a failing coroutine, a suspending one and a blocking job on one runtime, and has the last
 * two report their thread's name through promises.
 */
#include "webview_app/runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <future>
#include <stdexcept>

namespace webview_app {
namespace {

std::string thread_name() {
  // Linux limits thread names to 15 characters plus the terminator, and "orvane-blocking" uses all
  // 15.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Runtime, RunsTasksOnNamedThreadsAndSurvivesFailingOnes) {
  Runtime rt(2);
  rt.spawn([]() -> boost::asio::awaitable<void> { throw std::runtime_error("boom"); });
  std::promise<std::string> coroutine, blocking;
  rt.spawn([&]() -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                    std::chrono::milliseconds(5));
    // The wait suspends the coroutine, so the name is taken after the runtime has resumed it.
    co_await timer.async_wait(boost::asio::use_awaitable);
    coroutine.set_value(thread_name());
  });
  ASSERT_TRUE(rt.spawn_blocking([&] { blocking.set_value(thread_name()); }));
  auto a = coroutine.get_future();
  auto b = blocking.get_future();
  // The bounded wait turns a lost task into a failure instead of a hang in get().
  ASSERT_EQ(a.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(a.get().starts_with("orvane-rt-"));
  EXPECT_EQ(b.get(), "orvane-blocking");
}

}  // namespace
}  // namespace webview_app
