/*
 * Runs a real control server inside the test process and talks to it over HTTP.
 * DaemonTest::start() launches it on the two Runtime threads, keeps the returned port and reads
 * the token back from the published endpoint files; control() adds that token and goes through
 * post(), which blocks the test thread until the answer is in. start() has to come first, since
 * before it the port is 0 and the token empty. Requests that get as far as the handler are logged
 * by RecordingHandler under a mutex, and the auth_ store is shared with the server, so tests can
 * change credentials while it runs.
 */
#pragma once
// A control server started the way the app starts it, on a runtime of its own,
// with HOME pointing at a fresh directory, and a client that posts to it.

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "orvane_cmd/daemon/endpoint.h"
#include "orvane_cmd/daemon/server.h"
#include "orvane_cmd/engine/curl_request.h"
#include "test_support.h"

namespace orvane_cmd::testing {

using orvane_session::testing::ScopedEnv;
using orvane_session::testing::TempDir;

struct HandlerCall {
  std::string kind;
  std::string target;
  daemon::Json args;
};

// Accepts kind "emit" and refuses everything else; remembers every call.
class RecordingHandler : public daemon::ControlHandler {
 public:
  boost::asio::awaitable<std::expected<daemon::Json, std::string>> handle(
      std::string kind, std::string target, daemon::Json args) override {
    {
      // The handler runs on either runtime thread while tests read the log from their own, hence
      // the lock. Its scope closes before the co_return.
      std::lock_guard lock(mutex_);
      calls_.push_back({kind, target, args});
    }
    if (kind == "emit") co_return daemon::Json{{"ok", true}};
    co_return std::unexpected("refused " + kind + " " + target);
  }
  // Returns a copy made under the lock, so the caller can inspect it while further requests
  // arrive.
  std::vector<HandlerCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<HandlerCall> calls_;
};

// Runs an io_context on two named threads for the fixture's lifetime.
class Runtime {
 public:
  // work_ is initialised before this body runs, so io_.run() finds outstanding work and does not
  // return early on an idle context.
  Runtime() {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "test-runtime");
        io_.run();
      });
    }
  }
  // stop() is needed because a server still waiting for connections would keep run() going
  // forever. The threads must be joined before io_ is destroyed.
  ~Runtime() {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  boost::asio::io_context& io() { return io_; }

  // Blocks until the task is done and rethrows an exception it ended with. Call it from the test
  // thread; on a runtime thread it would block one of the two that have to do the work.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future).get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      io_.get_executor()};
  std::vector<std::thread> threads_;
};

class DaemonTest : public ::testing::Test {
 protected:
  DaemonTest() : home_env_("HOME", home_.path().string()) {}

  // Serves with the recording handler unless given another.
  void start(std::shared_ptr<daemon::ControlHandler> handler = nullptr) {
    if (!handler) handler = handler_;
    // A second start() leaves the first server running and only repoints port_ and token_ to the
    // new one.
    auto port = runtime_.run(daemon::serve("quilora", std::move(handler), auth_));
    // A fatal assertion leaves start() only, not the test that called it, so the test body carries
    // on after a failed start.
    ASSERT_TRUE(port.has_value()) << port.error();
    port_ = *port;
    auto endpoint = daemon::read_endpoint_from(endpoint_dir(), "quilora");
    ASSERT_TRUE(endpoint.has_value()) << endpoint.error();
    token_ = endpoint->token;
  }

  [[nodiscard]] std::filesystem::path endpoint_dir() const {
    return home_.path() / ".orvane" / "runtime";
  }

  engine::CurlResponse post(const std::string& path, const std::string& body,
                            const std::string& content_type = "application/json",
                            const std::string& method = "POST") {
    engine::CurlRequest request;
    request.method = method;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
    if (!content_type.empty()) request.headers.push_back("Content-Type: " + content_type);
    if (!body.empty()) request.body = body;
    request.timeout = std::chrono::seconds(60);
    auto response = engine::perform(request);
    EXPECT_TRUE(response.has_value()) << response.error();
    // A failed transfer is recorded as a test failure and yields a default response, so callers
    // can read the fields without checking.
    return response.value_or(engine::CurlResponse{});
  }

  // POSTs a control request with the published token merged in.
  engine::CurlResponse control(daemon::Json req) {
    // A token given by the caller is kept, which is how tests send a wrong one.
    if (!req.contains("token")) req["token"] = token_;
    return post("/control", req.dump());
  }

  // Order matters: home_env_ needs the path of home_, and destruction in reverse stops the runtime
  // threads before HOME is restored and the directory removed.
  TempDir home_;
  ScopedEnv home_env_;
  Runtime runtime_;
  std::shared_ptr<RecordingHandler> handler_ = std::make_shared<RecordingHandler>();
  daemon::AuthStore auth_ = daemon::new_auth_store();
  std::uint16_t port_ = 0;
  std::string token_;
};

}  // namespace orvane_cmd::testing
