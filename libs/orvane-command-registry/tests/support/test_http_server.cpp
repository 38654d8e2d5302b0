/*
 * Serves HTTP on loopback with coroutines on an io_context that two threads run. The accept loop
 * spawns one coroutine per connection, which reads a request, records it under the mutex, asks the
 * handler for an answer and writes it, until an error or the end of keep-alive. The handler runs
 * on those two threads, possibly on both at once, so state it shares with the test needs its own
 * locking.
 */
#include "test_http_server.h"

#include <pthread.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace orvane_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct TestHttpServer::Impl {
  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor;

  Impl(Handler h, std::uint16_t port)
      : handler(std::move(h)),
        acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), port)) {}
  mutable std::mutex mutex;
  std::vector<RecordedRequest> seen;
  std::vector<std::thread> threads;

  asio::awaitable<void> connection(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    // Kept across requests because one read may also take in the start of the next request, which
    // the following async_read must find here.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      beast::error_code ec;
      co_await http::async_read(stream, buffer, req, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      RecordedRequest recorded{
          std::string(req.method_string()), std::string(req.target()), {}, req.body()};
      for (const auto& field : req) {
        std::string name(field.name_string());
        // HTTP header names ignore case, so Content-Type is stored as content-type; a repeated
        // name keeps its last value.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        recorded.headers[name] = std::string(field.value());
      }
      {
        // Recorded before the handler runs, so a client that has its answer finds the request in
        // requests(). The lock ends with this block, so the handler may call requests() itself.
        std::lock_guard lock(mutex);
        seen.push_back(recorded);
      }
      CannedResponse canned = handler(recorded);
      if (canned.delay.count() > 0) {
        // Suspends this coroutine alone; a sleep would block one of the two threads.
        asio::steady_timer timer(stream.get_executor(), canned.delay);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      http::response<http::string_body> res{static_cast<http::status>(canned.status),
                                            req.version()};
      if (!canned.content_type.empty()) res.set(http::field::content_type, canned.content_type);
      res.body() = canned.body;
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !req.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket =
          co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
  }
};

TestHttpServer::TestHttpServer(Handler handler, std::uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(handler), port)) {
  // Queued before the threads start, since run() returns at once when there is no work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  for (int i = 0; i < 2; ++i) {
    impl_->threads.emplace_back([io = &impl_->io] {
      pthread_setname_np(pthread_self(), "test-http");
      io->run();
    });
  }
}

TestHttpServer::~TestHttpServer() {
  // Pending delays are dropped, not waited for; the join must precede the destruction of impl_,
  // whose io_context the threads use.
  impl_->io.stop();
  for (auto& thread : impl_->threads) thread.join();
}

std::uint16_t TestHttpServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string TestHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

}  // namespace orvane_test
