// The control daemon over loopback: round trips of an "emit" request (p50,
// p99) against a TCP echo of the same bytes on the same runtime size, and
// requests per second with many concurrent clients against the same echo.
//   daemon_bench [--samples=N] [--clients=N] [--seconds=S]
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "control_harness.h"
#include "figure.h"
#include "options.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a control server and a plain TCP echo with the same client class and the same request
// bytes, so that the gap between the two figures is the cost of handling the request. main starts
// both servers and wraps one exchange with each in a RoundTrip callable. The callables go first to
// latencies_us, on a single connection, and afterwards to requests_per_second, so the latency
// samples are complete before the many-client load begins. Each result is printed beside the
// echo's own.
constexpr int kRuntimeThreads = 2;  // the app's runtime has two workers

// Writes back whatever arrives, on its own runtime.
class EchoServer {
 public:
  // Port 0 lets the system choose a free port, which port() reads back. accept() is spawned before
  // the threads start because run() returns at once when the context has no work, and a thread
  // that found none would end.
  EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    asio::co_spawn(io_, accept(), asio::detached);
    for (int i = 0; i < kRuntimeThreads; ++i) {
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "echo-runtime");
        io_.run();
      });
    }
  }
  ~EchoServer() {
    // The pending accept would keep run() busy forever, so stop() has to come before the joins.
    // The joins are needed too: destroying a std::thread that is still joinable terminates the
    // program.
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // Nagle's algorithm could hold a small reply back until earlier data is acknowledged, and
      // that wait would be counted in the baseline.
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(io_, echo(std::move(socket)), asio::detached);
    }
  }
  static asio::awaitable<void> echo(tcp::socket socket) {
    // The array lives in the coroutine's frame, so each connection has its own and it stays valid
    // while the coroutine is suspended.
    char data[16 * 1024];
    // A client that disconnects shows up as an exception from the read. Catching it leaves the
    // loop, and the socket closes as the coroutine ends.
    try {
      for (;;) {
        const std::size_t n = co_await socket.async_read_some(asio::buffer(data), asio::use_awaitable);
        co_await asio::async_write(socket, asio::buffer(data, n), asio::use_awaitable);
      }
    } catch (const std::exception&) {
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

using RoundTrip = std::function<bool(orvane_harness::LoopbackClient&)>;

// Reuses one connection for the whole run, which keeps connection set-up out of the samples. The
// first tenth (2000 trips for 20 000 samples) is extra and untimed. The result is sorted in
// ascending order, as percentile requires.
std::vector<double> latencies_us(std::uint16_t port, const RoundTrip& trip, int samples) {
  auto client = orvane_harness::LoopbackClient::connect(port);
  if (!client) std::exit(1);
  for (int i = 0; i < samples / 10; ++i) trip(*client);  // warm up
  std::vector<double> out;
  out.reserve(samples);
  for (int i = 0; i < samples; ++i) {
    const auto t0 = Clock::now();
    if (!trip(*client)) std::exit(1);
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Takes the value at index p * size, rounded down: of 20 000 samples, 0.50 reads index 10 000 and
// 0.99 reads 19 800. The cap covers p = 1, which would point one past the end. The vector must not
// be empty, since size() - 1 wraps round at zero.
double percentile(const std::vector<double>& sorted, double p) {
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// Each client thread owns one connection and sends its next request only after the previous reply,
// so at most `clients` requests are in flight at a time.
double requests_per_second(std::uint16_t port, const RoundTrip& trip, int clients, double seconds) {
  std::atomic<long long> done{0};
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      auto client = orvane_harness::LoopbackClient::connect(port);
      if (!client) {
        ++failures;
        return;
      }
      // Relaxed ordering is enough here: the flag carries no other data with it, and the joins
      // below make the final counts visible to this thread.
      while (!stop.load(std::memory_order_relaxed)) {
        if (!trip(*client)) {
          ++failures;
          return;
        }
        done.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  // Read after the joins, because each client finishes the trip it is in when the flag is set and
  // counts it. Dividing by `seconds` alone would leave out the time those last trips took.
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failures > 0) std::fprintf(stderr, "%d clients failed\n", failures.load());
  return static_cast<double>(done.load()) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = orvane_bench::int_option(argc, argv, "samples", 20000);
  const int clients = orvane_bench::int_option(argc, argv, "clients", 64);
  const int seconds = orvane_bench::int_option(argc, argv, "seconds", 3);

  char pattern[] = "/tmp/orvane-daemon-bench.XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array, and
  // from here on it holds the directory's real path.
  if (::mkdtemp(pattern) == nullptr) return 1;
  auto server = orvane_harness::ControlServer::start(pattern, kRuntimeThreads);
  if (!server) {
    std::fprintf(stderr, "control server: %s\n", server.error().c_str());
    return 1;
  }
  EchoServer echo;

  const std::string request = orvane_harness::control_request(
      R"({"token":")" + (*server)->token() + R"(","kind":"emit","target":"bench:ping","args":{"n":1}})");
  const RoundTrip control = [&](orvane_harness::LoopbackClient& c) {
    if (!c.send(request)) return false;
    auto r = c.receive_response();
    return r && r->status == 200;
  };
  // The echo has no message framing, so the reply is complete once as many bytes have come back as
  // were sent.
  const RoundTrip echoed = [&](orvane_harness::LoopbackClient& c) {
    return c.send(request).has_value() && c.receive_exactly(request.size()).has_value();
  };

  const auto ours = latencies_us((*server)->port(), control, samples);
  const auto base = latencies_us(echo.port(), echoed, samples);
  using orvane_bench::print_figure;
  print_figure("daemon: emit round trip p50", percentile(ours, 0.50), percentile(base, 0.50), "us");
  print_figure("daemon: emit round trip p99", percentile(ours, 0.99), percentile(base, 0.99), "us");
  const double ours_rps = requests_per_second((*server)->port(), control, clients, seconds);
  const double base_rps = requests_per_second(echo.port(), echoed, clients, seconds);
  print_figure("daemon: " + std::to_string(clients) + " concurrent clients", ours_rps, base_rps, "req/s",
               std::nullopt, orvane_bench::Better::Higher);
  // Destroys the control server before the directory it was started with is deleted.
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return 0;
}
