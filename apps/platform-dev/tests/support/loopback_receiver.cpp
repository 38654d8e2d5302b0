/*
 * Accepts loopback connections on one thread and handles each to its end before taking the next.
 * serve_one() reads a request, records it, wakes the waiters and answers. The recorded requests
 * and the status to answer with are shared with the test's thread and guarded by one mutex.
 * Accepting blocks, so shutting down needs a connection to wake the thread.
 */
#include "support/loopback_receiver.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <condition_variable>
#include <thread>

namespace platform_dev::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackReceiver::Impl {
  asio::io_context ioc;
  // Port 0 lets the system pick a free port, which port() reads back; parallel tests do not
  // collide.
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Received> got;
  int status = 200;
  std::jthread thread;

  void serve_one(tcp::socket socket) {
    beast::error_code ec;
    beast::flat_buffer buffer;
    bhttp::request<bhttp::string_body> req;
    bhttp::read(socket, buffer, req, ec);
    // A connection closed without a request ends here unrecorded, as the destructor's wake-up
    // connection does.
    if (ec) return;
    Received r{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& f : req) {
      std::string name(f.name_string());
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.headers[name] = std::string(f.value());
    }
    int answer = 200;
    {
      // Recording the request and reading the status under one lock ties each request to the
      // status in force when it was recorded.
      std::lock_guard lock(mutex);
      got.push_back(std::move(r));
      answer = status;
    }
    changed.notify_all();
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(answer), 11};
    res.set(bhttp::field::content_type, "application/json");
    res.body() = answer < 300 ? R"({"ok":true})" : R"({"message":"refused by the test receiver"})";
    res.keep_alive(false);
    res.prepare_payload();
    bhttp::write(socket, res, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }
};

LoopbackReceiver::LoopbackReceiver() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::jthread([impl = impl_.get()](std::stop_token stop) {
    while (!stop.stop_requested()) {
      beast::error_code ec;
      tcp::socket socket(impl->ioc);
      impl->acceptor.accept(socket, ec);
      if (ec) return;
      impl->serve_one(std::move(socket));
    }
  });
}

LoopbackReceiver::~LoopbackReceiver() {
  // The stop must be requested before the wake-up connection; otherwise the loop could serve it
  // and block in accept again.
  impl_->thread.request_stop();
  beast::error_code ec;
  // Wake the blocking accept with a connection of our own, then close.
  tcp::socket poke(impl_->ioc);
  poke.connect(impl_->acceptor.local_endpoint(), ec);
  poke.close(ec);
  impl_->thread.join();
  impl_->acceptor.close(ec);
}

std::uint16_t LoopbackReceiver::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string LoopbackReceiver::url() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

void LoopbackReceiver::answer_with(int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->status = status;
}

std::vector<Received> LoopbackReceiver::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->got;
}

// Requests that arrived before the call count too, since the predicate is checked before waiting.
bool LoopbackReceiver::wait_for(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->got.size() >= n; });
}

}  // namespace platform_dev::testing
