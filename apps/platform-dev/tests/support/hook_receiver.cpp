/*
 * Runs a small HTTP server on a thread of its own, so that a test can look at the webhooks sent to
 * it. The thread polls for connections, reads one request from each, stores it under the mutex,
 * wakes the waiters and then answers with the current status. Tests take the address from url(),
 * trigger the call and collect the requests with wait_for().
 */
#include "support/hook_receiver.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

namespace platform_dev::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HookReceiver::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

HookReceiver::HookReceiver() : impl_(std::make_unique<Impl>()) {
  // A non-blocking accept lets the loop look at the stop token about every 20 ms; a blocking one
  // would hold up the join in the destructor.
  impl_->acceptor.non_blocking(true);
  thread_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      beast::error_code ec;
      tcp::socket socket(impl_->ioc);
      impl_->acceptor.accept(socket, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (ec) continue;
      socket.non_blocking(false);
      beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) continue;
      Received got{std::string(req.target()), {}, req.body()};
      for (const auto& f : req) {
        std::string name(f.name_string());
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        got.headers[name] = std::string(f.value());
      }
      http::response<http::string_body> res{static_cast<http::status>(status_.load()), 11};
      if (status_.load() != 204) res.body() = "ok";
      res.prepare_payload();
      res.keep_alive(false);
      {
        // Stored before the answer is written, so a sender that has its answer can rely on the
        // request being recorded.
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(got));
      }
      arrived_.notify_all();
      http::write(socket, res, ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  });
}

HookReceiver::~HookReceiver() {
  thread_.request_stop();
  thread_.join();
}

std::string HookReceiver::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) + path;
}

std::vector<Received> HookReceiver::wait_for(std::size_t n, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // After a time-out the list may hold fewer than `n` entries, so callers must check its size.
  arrived_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
  return received_;
}

}  // namespace platform_dev::testing
