#pragma once
// A webhook receiver on the loopback interface: records every POST it gets
// and answers it with the status set at that moment.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform_dev::testing {

struct Received {
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HookReceiver {
 public:
  HookReceiver();
  ~HookReceiver();
  HookReceiver(const HookReceiver&) = delete;
  HookReceiver& operator=(const HookReceiver&) = delete;

  [[nodiscard]] std::string url(const std::string& path = "/hook") const;
  void answer_with(int status) { status_ = status; }
  // Waits until at least `n` requests came; answers all received so far.
  [[nodiscard]] std::vector<Received> wait_for(
      std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(60));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<int> status_{200};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
  std::jthread thread_;
};

}  // namespace platform_dev::testing
