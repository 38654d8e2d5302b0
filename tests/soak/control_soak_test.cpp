// The control server under mixed load for ORVANE_SOAK_SECONDS (default 30):
// valid requests, bad tokens, malformed and oversized bodies, wrong content
// types, and slow clients that send half a request and then nothing. Valid
// requests keep being answered, slow clients hold no one up, and memory and
// descriptors stay flat.
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control_harness.h"
#include "orvane_base/blocking_pool.h"
#include "soak_config.h"
#include "test_http_server.h"
#include "test_support.h"

// Under AddressSanitizer, freed memory waits in a quarantine (256 MB by
// default) before it is reused, which would read as growth; a small one keeps
// the flatness check about the server. Options in ASAN_OPTIONS still apply.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=8";
}

namespace {

using namespace std::chrono_literals;
using orvane_harness::LoopbackClient;
using Clock = std::chrono::steady_clock;

long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

struct Kind {
  const char* name;
  std::string request;
  unsigned status;
  std::string body_start;  // what the answer's body begins with
  // The server closes after answering (it drains the unread rest of the
  // body first, so the answer is never lost to a reset).
  bool closes = false;
};

class ControlSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = orvane_harness::ControlServer::start(home_.path(), 2);
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
  }

  [[nodiscard]] std::string token() const { return server_->token(); }

  std::vector<Kind> kinds() const {
    using orvane_harness::control_request;
    const std::string valid =
        R"({"token":")" + token() + R"(","kind":"emit","target":"soak:ping","args":{"n":1}})";
    std::string oversized = R"({"token":")" + token() + R"(","kind":"emit","args":")";
    oversized += std::string(2 * 1024 * 1024, 'x') + "\"}";
    return {
        {"valid", control_request(valid), 200, R"({"ok":true})"},
        {"bad token", control_request(R"({"token":"nope","kind":"emit"})"), 401,
         R"({"error":"bad token"})"},
        {"malformed", control_request(R"({"token":)"), 400,
         "Failed to parse the request body as JSON:"},
        {"no kind", control_request(R"({"token":")" + token() + R"("})"), 422,
         "Failed to deserialize the JSON body into the target type:"},
        {"oversized", control_request(oversized), 400, "Failed to buffer the request body:", true},
        {"text body",
         "POST /control HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: "
         "2\r\n\r\n{}",
         415, "Expected request with `Content-Type: application/json`"},
    };
  }

  orvane_session::testing::TempDir home_;
  std::unique_ptr<orvane_harness::ControlServer> server_;
};

TEST_F(ControlSoak, KeepsAnsweringUnderMixedLoadWithFlatMemory) {
  const auto seconds = orvane_soak::soak_setting("ORVANE_SOAK_SECONDS", 30);
  const auto load_threads = orvane_soak::soak_setting("ORVANE_SOAK_CLIENTS", 8);
  const auto kinds_ = kinds();
  const int fds_before = open_descriptors();

  // Slow clients: half a request each, then silence for the whole run.
  std::vector<LoopbackClient> slow;
  const std::string half =
      orvane_harness::control_request(R"({"token":")" + token() + R"(","kind":"emit"})");
  for (int i = 0; i < 32; ++i) {
    auto c = LoopbackClient::connect(server_->port());
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(c->send(std::string_view(half).substr(0, half.size() / 2)));
    slow.push_back(std::move(*c));
  }

  std::atomic<bool> stop{false};
  std::vector<std::atomic<long long>> answered(kinds_.size());
  std::mutex fault_mutex;
  std::string fault;
  auto report = [&](const std::string& what) {
    std::lock_guard lock(fault_mutex);
    if (fault.empty()) fault = what;
    stop = true;
  };

  std::vector<std::jthread> load;
  for (long long t = 0; t < load_threads; ++t) {
    load.emplace_back([&, t] {
      std::optional<LoopbackClient> client;
      for (std::size_t round = static_cast<std::size_t>(t); !stop; ++round) {
        const auto& kind = kinds_[round % kinds_.size()];
        if (!client) {
          auto c = LoopbackClient::connect(server_->port(), 20s);
          if (!c) return report("connect: " + c.error());
          client.emplace(std::move(*c));
        }
        auto sent = client->send(kind.request);
        auto answer = client->receive_response();
        if (!answer) {
          return report(std::string(kind.name) + ": no answer" +
                        (sent ? "" : " (" + sent.error() + ")") + ": " + answer.error());
        }
        if (answer->status != kind.status || !answer->body.starts_with(kind.body_start)) {
          return report(std::string(kind.name) + ": " + std::to_string(answer->status) + " " +
                        answer->body);
        }
        ++answered[round % kinds_.size()];
        if (kind.closes) client.reset();
      }
    });
  }

  // Memory after a warm-up third of the run, then at the end.
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  long warm_rss = -1;
  long peak_rss = 0;
  while (!stop && Clock::now() < end) {
    std::this_thread::sleep_for(250ms);
    const long rss = rss_kib();
    if (warm_rss < 0 && Clock::now() - start >= std::chrono::seconds(seconds) / 3) warm_rss = rss;
    if (warm_rss >= 0) peak_rss = std::max(peak_rss, rss);
  }
  stop = true;
  load.clear();
  ASSERT_EQ(fault, "");

  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    EXPECT_GT(answered[k].load(), 0) << kinds_[k].name;
  }
  EXPECT_EQ(server_->emitted(), answered[0].load());
  // Freed memory is reused, not grown: a per-request or per-connection leak
  // over thousands of requests would exceed this.
  EXPECT_LE(peak_rss - warm_rss, 64 * 1024)
      << "RSS grew from " << warm_rss << " KiB to " << peak_rss << " KiB";

  // The slow clients were never answered, and were not in anyone's way.
  for (auto& c : slow) {
    pollfd p{c.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a half request was answered or closed";
  }
  slow.clear();
  // Every connection the server held is closed again once its peer is gone.
  EXPECT_TRUE(orvane_session::testing::eventually(
      [&] { return open_descriptors() <= fds_before + 2; }, 20s))
      << open_descriptors() << " descriptors open, " << fds_before << " before";
  RecordProperty("valid answered", std::to_string(answered[0].load()));
  RecordProperty("rss growth KiB", std::to_string(peak_rss - warm_rss));
}

int thread_count() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// Each request needs four descriptors here: client, server side, the
// forwarded request and the backend's side of it.
long long burst_size() {
  const long long wanted = orvane_soak::soak_setting("ORVANE_SOAK_API_BURST", 500);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 50;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
  (void)::getrlimit(RLIMIT_NOFILE, &limit);
  return std::min<long long>(wanted, (static_cast<long long>(limit.rlim_cur) - 256) / 4);
}

// A burst of "api" requests against a backend that answers slowly: blocking
// work runs on the one bounded pool, so the thread count stays near its size,
// and every request is answered, with the backend's answer or a refusal.
TEST(ControlApiBurst, BoundedThreadsAndAnAnswerForEveryRequest) {
  orvane_test::TestHttpServer backend{[](const orvane_test::RecordedRequest&) {
    return orvane_test::CannedResponse{200, "application/json", R"({"ok":1})", 300ms};
  }};
  orvane_session::testing::TempDir home;
  auto started = orvane_harness::ControlServer::start(
      home.path(), 2, orvane_cmd::daemon::UserAuth{"user-token", backend.base_url(), std::nullopt});
  ASSERT_TRUE(started) << started.error();
  auto& server = **started;
  const auto& pool = orvane_base::BlockingPool::shared();
  const long long n = burst_size();
  ASSERT_GE(n, 50);

  const int before = thread_count();
  std::atomic<bool> sampling{true};
  std::atomic<int> most{before};
  std::thread sampler([&] {
    while (sampling) {
      int now = thread_count();
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(2ms);
    }
  });

  const std::string request = orvane_harness::control_request(
      R"({"token":")" + server.token() + R"(","kind":"api","method":"GET","path":"codes"})");
  std::vector<LoopbackClient> clients;
  for (long long i = 0; i < n; ++i) {
    auto client = LoopbackClient::connect(server.port(), 120s);
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->send(request));
    clients.push_back(std::move(*client));
  }
  long long forwarded = 0, refused = 0;
  const std::string full =
      R"({"error":"HTTP 失败 [)" + backend.base_url() +
      R"(/api/v1/codes]: too many backend requests in progress; try again later"})";
  for (auto& client : clients) {
    auto answer = client.receive_response();
    ASSERT_TRUE(answer) << answer.error();
    if (answer->status == 200 && answer->body == R"({"ok":1})") {
      ++forwarded;
    } else {
      EXPECT_EQ(answer->status, 400u);
      EXPECT_EQ(answer->body, full);
      ++refused;
    }
  }
  sampling = false;
  sampler.join();
  EXPECT_EQ(forwarded + refused, n);
  EXPECT_GE(forwarded, static_cast<long long>(pool.threads()));
  // The sampler, and a little slack for threads libraries start on their own.
  EXPECT_LE(most.load(), before + static_cast<int>(pool.threads()) + 6)
      << "threads before " << before << ", most during the burst " << most.load();
}

}  // namespace
