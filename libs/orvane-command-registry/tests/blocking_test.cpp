// Blocking work handed to the shared pool from a context that goes away as
// soon as the result is back, as a test fixture's or a closing window's does.

#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "orvane_cmd/engine/blocking.h"

namespace orvane_cmd::engine {
namespace {

namespace asio = boost::asio;

asio::awaitable<int> echo(int value) {
  co_return co_await run_blocking([value] { return value; });
}

// The pool must not touch the context after handing the result over; when it
// does, the address sanitizer reports a use after free in some of the rounds.
TEST(RunBlocking, TheContextMayGoAsSoonAsTheResultIsBack) {
  auto rounds = [] {
    for (int i = 0; i < 300; ++i) {
      asio::io_context io;
      auto guard = asio::make_work_guard(io);
      std::thread runner([&io] { io.run(); });
      const int got = asio::co_spawn(io, echo(i), asio::use_future).get();
      guard.reset();
      io.stop();
      runner.join();
      EXPECT_EQ(got, i);
    }
  };
  std::vector<std::thread> drivers;
  for (int d = 0; d < 4; ++d) drivers.emplace_back(rounds);
  for (auto& driver : drivers) driver.join();
}

}  // namespace
}  // namespace orvane_cmd::engine
