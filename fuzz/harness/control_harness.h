// The control server as the app runs it, for fuzzing, soaking and timing it
// over loopback: serve() with the app's own control handler (its events go
// nowhere), on a runtime of its own, publishing its endpoint files under a
// private HOME. Plus a blocking loopback client that speaks raw HTTP.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "orvane_cmd/daemon/auth_store.h"

namespace orvane_harness {

class ControlServer {
 public:
  // Starts serving on `threads` runtime threads. HOME is set to `home` while
  // serve() publishes the endpoint files, then restored. With `auth`,
  // requests of kind "api" are forwarded with those credentials.
  [[nodiscard]] static std::expected<std::unique_ptr<ControlServer>, std::string> start(
      const std::filesystem::path& home, int threads,
      std::optional<orvane_cmd::daemon::UserAuth> auth = std::nullopt);

  ~ControlServer();  // stops the runtime and joins its threads
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& token() const { return token_; }
  // Events the handler was asked to emit.
  [[nodiscard]] long long emitted() const { return emitted_->load(); }

 private:
  ControlServer() = default;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::shared_ptr<std::atomic<long long>> emitted_ = std::make_shared<std::atomic<long long>>(0);
  std::uint16_t port_ = 0;
  std::string token_;
};

// "POST /control" with a JSON body, keep-alive.
[[nodiscard]] std::string control_request(std::string_view body);

// A loopback port that refuses every connection (bound, never listening),
// for as long as the value lives: a backend that is never there.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

struct Response {
  unsigned status = 0;
  std::string content_type;
  std::string body;
};

// One blocking TCP connection to 127.0.0.1. Every call fails (as a value)
// after `timeout` without progress.
class LoopbackClient {
 public:
  [[nodiscard]] static std::expected<LoopbackClient, std::string> connect(
      std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  LoopbackClient(LoopbackClient&& other) noexcept;
  LoopbackClient& operator=(LoopbackClient&& other) noexcept;
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;
  ~LoopbackClient();

  [[nodiscard]] std::expected<void, std::string> send(std::string_view bytes);
  // No more bytes from us; the server sees the end of the stream.
  void finish_sending();
  // Exactly `size` bytes, or an error.
  [[nodiscard]] std::expected<std::string, std::string> receive_exactly(std::size_t size);
  // One whole HTTP response (Content-Length framing, as the server sends).
  [[nodiscard]] std::expected<Response, std::string> receive_response();
  // Everything until the server closes the connection.
  [[nodiscard]] std::expected<std::string, std::string> receive_all();

  [[nodiscard]] int fd() const { return fd_; }

 private:
  explicit LoopbackClient(int fd) : fd_(fd) {}
  [[nodiscard]] std::expected<std::size_t, std::string> fill();
  int fd_ = -1;
  std::string buffered_;
};

// Parses every complete response in `bytes` (pipelined answers in order).
// An error names the first byte sequence that is not an HTTP response.
[[nodiscard]] std::expected<std::vector<Response>, std::string> parse_responses(std::string_view bytes);

}  // namespace orvane_harness
