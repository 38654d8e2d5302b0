/*
 * Renders page trees to HTML by posting them to a Node program that it starts on demand and keeps
 * running. render() gets a port from port(), which reuses the live child or spawns one under the
 * mutex, then sends the JSON over loopback HTTP. A transport failure makes it forget that child
 * and try once more with a new one. Child owns the process and both pipes, so dropping the pointer
 * ends the program.
 */
#include "platform_dev/edge_renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <thread>

#include "orvane_base/unique_fd.h"

extern char** environ;

namespace platform_dev {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using orvane_base::UniqueFd;

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr int kIoTimeoutS = 20;

}  // namespace

struct EdgeRenderer::Child {
  pid_t pid = -1;
  UniqueFd in;   // its standard input: closing it ends the program
  UniqueFd out;  // its standard output, kept open so its writes never fail
  std::uint16_t port = 0;

  // Closing the input comes first, as that is the program's signal to leave. The loop then polls
  // 40 times at 50 ms, about 2 seconds in total, before SIGKILL. A pid of -1 means never started
  // or already reaped, so there is nothing to wait for.
  ~Child() {
    in.reset();
    if (pid <= 0) return;
    // Give it a moment to leave by itself, then make it.
    for (int i = 0; i < 40; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // Reaps a program that ended, so its id is never signalled after reuse.
  [[nodiscard]] bool alive() {
    if (pid <= 0) return false;
    // waitpid gives 0 only while the child is still running. Any other result, an error included,
    // clears pid so the destructor neither waits for it nor signals it.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
    pid = -1;
    return false;
  }
};

EdgeRenderer::EdgeRenderer(std::string script, std::string node)
    : script_(std::move(script)), node_(node.empty() ? "node" : std::move(node)) {}

// Defined here, where Child is a complete type, as destroying the pointer to it requires.
EdgeRenderer::~EdgeRenderer() = default;

namespace {

// Reads the program's first line, "listening http://127.0.0.1:PORT".
std::expected<std::uint16_t, std::string> read_port(int fd) {
  std::string line;
  // One deadline covers the whole loop, so output arriving in small pieces cannot extend the 30
  // seconds.
  const auto end = std::chrono::steady_clock::now() + kStartTimeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected("the renderer did not start in time");
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[256];
    const auto got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::unexpected("the renderer ended at start");
    line.append(buf, static_cast<std::size_t>(got));
    if (line.size() > 4096) return std::unexpected("the renderer said something unexpected");
  }
  constexpr std::string_view prefix = "listening http://127.0.0.1:";
  const auto at = line.find(prefix);
  if (at == std::string::npos) return std::unexpected("the renderer said: " + line);
  // strtoul stops at the newline, so a line ending in :43127 gives 43127. Text without digits
  // gives 0 and is refused, as are values over 65535, before the narrowing cast.
  const auto port = std::strtoul(line.c_str() + at + prefix.size(), nullptr, 10);
  if (port == 0 || port > 65535) return std::unexpected("the renderer gave no port: " + line);
  return static_cast<std::uint16_t>(port);
}

std::expected<std::unique_ptr<EdgeRenderer::Child>, std::string> spawn_child(
    const std::string& node, const std::string& script);

}  // namespace

std::expected<std::uint16_t, std::string> EdgeRenderer::port() {
  // Held through the spawn, so callers arriving together share one child instead of starting
  // several; they may wait as long as the start takes.
  std::lock_guard lock(mutex_);
  if (child_ && child_->alive()) return child_->port;
  child_.reset();
  auto child = spawn_child(node_, script_);
  if (!child) return std::unexpected(child.error());
  child_ = std::move(*child);
  return child_->port;
}

void EdgeRenderer::forget(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  // Another thread may have replaced the child already. Comparing ports keeps a late failure
  // report from ending the new one.
  if (child_ && child_->port == port) child_.reset();
}

namespace {

std::expected<std::unique_ptr<EdgeRenderer::Child>, std::string> spawn_child(
    const std::string& node, const std::string& script) {
  int in[2], out[2];
  // Close-on-exec keeps the raw pipe ends out of spawned programs; were a child to inherit the
  // write end of its own input, closing ours would never give it end of file.
  if (::pipe2(in, O_CLOEXEC) != 0)
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  UniqueFd in_read(in[0]), in_write(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0)
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  UniqueFd out_read(out[0]), out_write(out[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  // The child starts with the signal mask and dispositions of a fresh process.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string flag = "--disable-warning=ExperimentalWarning";
  std::vector<char*> argv = {const_cast<char*>(node.c_str()), flag.data(),
                             const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = -1;
  // A bare name is searched for in PATH, one with a slash is used as a path. Both calls return the
  // error number instead of setting errno.
  const int rc = node.find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, node.c_str(), &actions, &attr, argv.data(), environ)
                     : ::posix_spawn(&pid, node.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected("cannot start " + node + ": " + std::strerror(rc));
  auto child = std::make_unique<EdgeRenderer::Child>();
  // Child takes over the process before read_port can fail, so each error return below stops and
  // reaps it.
  child->pid = pid;
  child->in = std::move(in_write);
  in_read.reset();
  // With our copy of the write end closed, read_port sees end of file if the program dies at
  // start.
  out_write.reset();
  auto port = read_port(out_read.get());
  child->out = std::move(out_read);
  if (!port) return std::unexpected(port.error());
  child->port = *port;
  std::fprintf(stderr, "[platform-dev] experience renderer started (pid %d, port %u)\n",
               static_cast<int>(pid), static_cast<unsigned>(*port));
  return child;
}

std::expected<std::string, std::string> post(std::uint16_t port, const std::string& body) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (ec) return std::unexpected("connect: " + ec.message());
  // Blocking reads and writes that cannot hang a request thread for ever.
  timeval tv{kIoTimeoutS, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  http::request<http::string_body> req{http::verb::post, "/render", 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  http::write(socket, req, ec);
  if (ec) return std::unexpected("write: " + ec.message());
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  http::read(socket, buffer, parser, ec);
  if (ec) return std::unexpected("read: " + ec.message());
  // render() recognises this error by its opening words and does not retry it, so the two texts
  // must stay in step.
  if (parser.get().result_int() != 200)
    return std::unexpected("the renderer answered " + std::to_string(parser.get().result_int()));
  return parser.get().body();
}

}  // namespace

std::expected<Rendered, std::string> EdgeRenderer::render(const nlohmann::json& tree,
                                                          const nlohmann::json& context) {
  if (!enabled()) return std::unexpected("no renderer configured");
  // The replace handler substitutes invalid UTF-8, where the default would throw.
  const auto body = nlohmann::json{{"tree", tree}, {"context", context}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::expected<std::string, std::string> answer = std::unexpected("not tried");
  // A program that went away since is started again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto p = port();
    if (!p) return std::unexpected(p.error());
    answer = post(*p, body);
    // An HTTP status shows that the program is alive, so a second try is for connect, write and
    // read failures only. After a second failure the child is dropped too.
    if (answer || answer.error().starts_with("the renderer answered")) break;
    forget(*p);
  }
  if (!answer) return std::unexpected(answer.error());
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so ends in
  // the error below.
  auto parsed = nlohmann::json::parse(*answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("html") || !parsed["html"].is_string())
    return std::unexpected("the renderer's answer has no page");
  Rendered out{parsed["html"].get<std::string>(), {}};
  if (parsed.contains("skipped") && parsed["skipped"].is_array())
    for (const auto& s : parsed["skipped"])
      if (s.is_string()) out.skipped.push_back(s.get<std::string>());
  return out;
}

}  // namespace platform_dev
