#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests that need a backend. It answers
// every request through the given function and records what it received.
// Runs on its own threads from construction to destruction.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane_test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  [[nodiscard]] std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct CannedResponse {
  unsigned status = 200;
  std::string content_type = "application/json";  // empty: no header
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before answering
};

class TestHttpServer {
 public:
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  // Port 0 lets the system choose; a fixed port that is taken throws std::system_error.
  explicit TestHttpServer(Handler handler, std::uint16_t port = 0);
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;
  ~TestHttpServer();

  [[nodiscard]] std::uint16_t port() const;
  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_test
