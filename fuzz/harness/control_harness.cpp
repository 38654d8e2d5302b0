/*
 * Runs the app's control server inside the calling process and talks to it over real loopback
 * sockets. ControlServer::start() brings up an io_context with its own threads, starts the server
 * on it, and reads back the port and token that clients need. LoopbackClient is a blocking client
 * whose receive methods share one buffer, so bytes read past one answer stay for the next call.
 * Most failures come back as error strings, leaving the caller to decide which ones matter.
 */
#include "control_harness.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "daemon_control.h"
#include "orvane_cmd/daemon/endpoint.h"
#include "orvane_cmd/daemon/server.h"

namespace orvane_harness {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// Must be called right after the failing call, before another one changes errno.
std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Sets HOME for its lifetime.
class HomeOverride {
 public:
  explicit HomeOverride(const std::filesystem::path& home) {
    // Copied at once, because the setenv below may invalidate the pointer from getenv. An unset
    // HOME leaves old_ empty and is unset again at the end.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // A copy would restore HOME a second time, at the wrong moment.
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace

// On every early return the unique_ptr destroys the half-built server, whose destructor stops and
// joins the threads. `threads` must be at least 1: get() below blocks this thread, so another has
// to run the coroutine.
std::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::start(
    const std::filesystem::path& home, int threads, std::optional<orvane_cmd::daemon::UserAuth> auth) {
  std::unique_ptr<ControlServer> server(new ControlServer());
  // Keeps io_.run() from returning while there is nothing to do yet.
  server->work_.emplace(server->io_.get_executor());
  for (int i = 0; i < threads; ++i) {
    // Captures the address of io_ inside the heap object, which stays put when the unique_ptr is
    // returned.
    server->threads_.emplace_back([io = &server->io_] {
      pthread_setname_np(pthread_self(), "harness-runtime");
      io->run();
    });
  }
  auto emitted = server->emitted_;
  auto handler = std::make_shared<orvane::desktop::QuiloraControlHandler>(
      [emitted](const std::string&, const nlohmann::json&) { ++*emitted; });
  auto store = orvane_cmd::daemon::new_auth_store();
  if (auth) {
    if (auto set = store->set(std::move(auth)); !set) return std::unexpected(set.error());
  }
  std::expected<std::uint16_t, std::string> port;
  {
    // HOME points at `home` only while serve() starts, and is restored as soon as the port is
    // known.
    HomeOverride override_home(home);
    port = asio::co_spawn(server->io_,
                          orvane_cmd::daemon::serve("harness", handler, store),
                          asio::use_future)
               .get();
  }
  if (!port) return std::unexpected(port.error());
  server->port_ = *port;
  // serve() returns only the port; the token comes from the endpoint file under `home`, looked up
  // by the same name, "harness".
  auto endpoint = orvane_cmd::daemon::read_endpoint_from(home / ".orvane" / "runtime", "harness");
  if (!endpoint) return std::unexpected(endpoint.error());
  server->token_ = endpoint->token;
  return server;
}

// stop() makes run() return without waiting for pending work. The joins must come before the
// members go, since the threads still use io_.
ControlServer::~ControlServer() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

// Binds without listening: connections are refused, and the port cannot go to another program
// while the socket is open. Port 0 in the zeroed address lets the kernel choose, and getsockname
// tells which it took.
RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

// The length counts bytes, as HTTP asks: a body of "{}" gives Content-Length: 2. No token is sent.
std::string control_request(std::string_view body) {
  return "POST /control HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::expected<LoopbackClient, std::string> LoopbackClient::connect(std::uint16_t port,
                                                                   std::chrono::milliseconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text("socket"));
  // Owns the descriptor from here on, so each return below closes it on failure.
  LoopbackClient client(fd);
  timeval tv{};
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500,000 us. A timeout of 0 means
  // waiting without limit.
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Sends small requests at once instead of holding them back to be merged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // The text is built before `client` is destroyed, so its close() cannot disturb errno.
    return std::unexpected(errno_text("connect"));
  }
  return client;
}

LoopbackClient::LoopbackClient(LoopbackClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffered_(std::move(other.buffered_)) {}

LoopbackClient& LoopbackClient::operator=(LoopbackClient&& other) noexcept {
  // Without this test, assigning a client to itself would close its own socket.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffered_ = std::move(other.buffered_);
  }
  return *this;
}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> LoopbackClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; SIGPIPE would end
    // the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_text("send"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Closes only the sending half: the server sees the end of the request and can still answer.
void LoopbackClient::finish_sending() {
  ::shutdown(fd_, SHUT_WR);
}

// One recv, appended to the buffer. Returns 0 when the server has closed its side; an expired
// timeout comes back as an error.
std::expected<std::size_t, std::string> LoopbackClient::fill() {
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text("recv"));
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }
}

// Takes exactly `size` bytes and leaves the rest buffered. If the connection closes early, what
// did arrive stays in the buffer.
std::expected<std::string, std::string> LoopbackClient::receive_exactly(std::size_t size) {
  while (buffered_.size() < size) {
    auto n = fill();
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(std::string("connection closed early"));
  }
  std::string out = buffered_.substr(0, size);
  buffered_.erase(0, size);
  return out;
}

std::expected<Response, std::string> LoopbackClient::receive_response() {
  for (;;) {
    // A new parser reads the buffer from its start each round, so nothing is removed until a
    // response is whole.
    http::response_parser<http::string_body> parser;
    // Eager parsing goes on into the body in the same put(); otherwise it would stop after the
    // header.
    parser.eager(true);
    boost::beast::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(buffered_), ec);
    if (!ec && parser.is_done()) {
      buffered_.erase(0, used);
      const auto& res = parser.get();
      return Response{res.result_int(), std::string(res[http::field::content_type]), res.body()};
    }
    // need_more only says that the response is incomplete, so the loop reads on.
    if (ec && ec != http::error::need_more) return std::unexpected("bad response: " + ec.message());
    auto n = fill();
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(std::string("connection closed before a whole response"));
  }
}

// Reads until the server closes, and returns any bytes already buffered as well.
std::expected<std::string, std::string> LoopbackClient::receive_all() {
  for (;;) {
    auto n = fill();
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::exchange(buffered_, {});
  }
}

// Splits back-to-back responses; empty input gives an empty list. An incomplete tail fails the
// whole call: two responses and half a third give "not a whole response after 2".
std::expected<std::vector<Response>, std::string> parse_responses(std::string_view bytes) {
  std::vector<Response> out;
  while (!bytes.empty()) {
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    boost::beast::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || !parser.is_done()) {
      return std::unexpected("not a whole response after " + std::to_string(out.size()) + ": " +
                             (ec ? ec.message() : std::string("incomplete")));
    }
    const auto& res = parser.get();
    out.push_back(Response{res.result_int(), std::string(res[http::field::content_type]), res.body()});
    bytes.remove_prefix(used);
  }
  return out;
}

}  // namespace orvane_harness
