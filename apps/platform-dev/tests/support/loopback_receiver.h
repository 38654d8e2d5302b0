#pragma once
// A loopback HTTP server that records what is posted to it and answers
// every request with a set status, for the messaging relay and other calls
// platform-dev makes outwards. One thread; requests are served one by one.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform_dev::testing {

struct Received {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class LoopbackReceiver {
 public:
  LoopbackReceiver();
  ~LoopbackReceiver();
  LoopbackReceiver(const LoopbackReceiver&) = delete;
  LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::string url() const;
  // The status of later answers (200 at first).
  void answer_with(int status);
  [[nodiscard]] std::vector<Received> received() const;
  // Waits until at least `n` requests came; false after the time-out.
  [[nodiscard]] bool wait_for(std::size_t n,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform_dev::testing
