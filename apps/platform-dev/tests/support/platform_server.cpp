/*
 * Starts the platform-dev binary as a child process on a free port and talks to it over HTTP on
 * the loopback interface. start() waits until the child prints its address; after that, api() and
 * its relatives send one request per connection, and open_stream() keeps a connection open for
 * server-sent events. Every network step is asynchronous underneath but driven to its end by
 * run_step(), so the calls look blocking and still obey a time limit. The child's output goes to
 * files in a temporary folder, which are read for the port and for error messages. Destroying the
 * server object stops the child.
 */
#include "support/platform_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform_dev::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs one asynchronous step to completion on a private context.
template <class Start>
beast::error_code run_step(asio::io_context& ioc, Start start) {
  // Beast's stream time limits only apply to asynchronous operations, which is why blocking calls
  // are not used here. The handler writes into a local variable; that holds because run() returns
  // only after the step has finished.
  beast::error_code result = asio::error::would_block;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  // A context whose run() has returned stays stopped, so without the restart the second step on
  // the same context would never run.
  ioc.restart();
  ioc.run();
  return result;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file that cannot be opened reads as empty text, which start() relies on while the child has
// not yet created its log.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void apply_options(http::request<http::string_body>& req, const Options& o, bool has_body) {
  if (!o.token.empty()) req.set(http::field::authorization, "Bearer " + o.token);
  if (!o.enterprise.empty()) req.set("X-Enterprise-Id", o.enterprise);
  if (has_body && !o.content_type.empty()) req.set(http::field::content_type, o.content_type);
  // insert() adds a field next to one of the same name, whereas set() above replaces it. A header
  // passed in `headers` can therefore appear twice.
  for (const auto& [k, v] : o.headers) req.insert(k, v);
}

http::request<http::string_body> make_request(std::uint16_t port, const std::string& method,
                                              const std::string& target, const std::string& body,
                                              const Options& options) {
  http::request<http::string_body> req;
  const auto verb = http::string_to_verb(method);
  // A method Beast does not know is kept as text, so tests can send unusual ones.
  if (verb == http::verb::unknown)
    req.method_string(method);
  else
    req.method(verb);
  req.target(target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  apply_options(req, options, !body.empty());
  req.body() = body;
  // Must follow the body, since it derives Content-Length from it.
  req.prepare_payload();
  return req;
}

}  // namespace

std::optional<std::string> Response::header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

Response http_request(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body, const Options& options) {
  Response out;
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  // Only a bound for a hung server: a 200 000-code issue under the sanitizers
  // on a loaded machine takes well over a minute.
  stream.expires_after(std::chrono::minutes(10));
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  if (auto ec = run_step(ioc, [&](auto h) { stream.async_connect(endpoint, h); })) {
    out.error = "connect: " + ec.message();
    return out;
  }
  auto req = make_request(port, method, target, body, options);
  // A server may answer (413) before it has read the whole body: read anyway.
  if (auto ec = run_step(ioc, [&](auto h) { http::async_write(stream, req, h); }))
    out.error = "write: " + ec.message();
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raised above Beast's default for responses, so that large answers can be read.
  parser.body_limit(64 * 1024 * 1024);
  // The answer to HEAD may announce a length but has no body; the parser would otherwise wait for
  // bytes that never come.
  if (method == "HEAD") parser.skip(true);
  if (auto ec = run_step(ioc, [&](auto h) { http::async_read(stream, buffer, parser, h); })) {
    out.error += (out.error.empty() ? "" : "; ") + std::string("read: ") + ec.message();
    return out;
  }
  // A complete answer outweighs a failed write. If both steps fail, `error` names both, as in
  // "write: …; read: …", and the status is left unset.
  out.error.clear();
  const auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    const auto name = lower(std::string(f.name_string()));
    // The map keeps only the last value of a repeated header, so cookies are also collected one by
    // one.
    if (name == "set-cookie") out.set_cookies.emplace_back(f.value());
    out.headers[name] = std::string(f.value());
  }
  out.body = res.body();
  return out;
}

TempDir::TempDir() {
  std::string templ =
      (std::filesystem::temp_directory_path() / "platform-dev-test.XXXXXX").string();
  // mkdtemp replaces the X's in place. On failure the path stays empty, which start() checks and
  // the destructor uses to avoid removing anything.
  if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// The context is declared before the stream that uses it, so it is destroyed after it. Held by
// pointer, both keep their addresses when an EventStream is moved.
struct EventStream::Impl {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  std::string pending;  // bytes read but not yet parsed
};

namespace {
// Appends what the socket has (waiting up to the stream's expiry).
beast::error_code read_more(EventStream::Impl& impl) {
  char chunk[4096];
  std::size_t got = 0;
  auto ec = run_step(impl.ioc, [&](auto h) {
    impl.stream.async_read_some(asio::buffer(chunk),
                                [&got, h](beast::error_code e, std::size_t n) mutable {
                                  got = n;
                                  h(e);
                                });
  });
  // `got` stays 0 if nothing was read, so an error adds no stray bytes. One read may bring half an
  // event or several, hence the buffer.
  impl.pending.append(chunk, got);
  return ec;
}
}  // namespace

EventStream::EventStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EventStream::~EventStream() = default;
EventStream::EventStream(EventStream&&) noexcept = default;
EventStream& EventStream::operator=(EventStream&&) noexcept = default;

// Takes events from the buffer first and reads only when no full frame is there, so buffered
// events come out even with a timeout of 0. The frame ": ping" has no data line and is skipped;
// `data: {"a":1}` gives the object. Empty means time-out, close or error, while text that is not
// JSON comes back as a discarded value.
std::optional<json> EventStream::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A frame ends at a blank line; only its "data:" lines carry the event.
    const auto end = impl_->pending.find("\n\n");
    if (end != std::string::npos) {
      const std::string frame = impl_->pending.substr(0, end);
      impl_->pending.erase(0, end + 2);
      std::string data;
      std::istringstream lines(frame);
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("data:")) data += line.substr(line.starts_with("data: ") ? 6 : 5);
      if (data.empty()) continue;  // a comment or a retry hint
      return json::parse(data, nullptr, false);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    // The limit is what remains of the whole wait, so skipped frames do not extend it. Beast
    // closes the socket when the limit expires during a read, which ends the stream for later
    // calls as well.
    impl_->stream.expires_after(left);
    if (read_more(*impl_)) return std::nullopt;
  }
}

// Reads and throws away whatever still arrives until the connection ends, so unread events are
// lost. Only an orderly end or a reset counts as closed; a time-out or another error gives false.
bool EventStream::closed_by_server(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return false;
    impl_->stream.expires_after(left);
    impl_->pending.clear();
    const auto ec = read_more(*impl_);
    if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
    if (ec) return false;
  }
}

// Events of other kinds are consumed on the way and cannot be fetched later. All the reads share
// one deadline.
std::optional<json> EventStream::next_of_kind(const std::string& kind,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    auto e = next(left);
    if (!e) return std::nullopt;
    if (e->is_object() && e->value("kind", "") == kind) return e;
  }
}

std::expected<std::unique_ptr<PlatformServer>, std::string> PlatformServer::start(
    StartOptions options) {
  std::unique_ptr<PlatformServer> s(new PlatformServer());
  s->owned_dir_ = std::make_unique<TempDir>();
  if (s->owned_dir_->path().empty()) return std::unexpected(std::string("mkdtemp failed"));
  // A folder given by the caller is not removed with this object, so a second server can be
  // started on the same data. The logs go to the temporary folder in either case.
  s->data_dir_ = options.data_dir.empty() ? s->owned_dir_->path() / "data" : options.data_dir;
  s->out_path_ = s->owned_dir_->path() / "stdout.log";
  s->err_path_ = s->owned_dir_->path() / "stderr.log";
  s->password_ = options.password;

  std::vector<std::string> args = {PLATFORM_DEV_BIN, "--listen", "127.0.0.1:0", "--data",
                                   s->data_dir_.string()};
  if (!options.password.empty()) {
    args.push_back("--demo-password");
    args.push_back(options.password);
  }
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  // The pointers refer into the strings of `args`, so `args` must be complete before this loop and
  // must not change until the child is spawned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, s->out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, s->err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) return std::unexpected("cannot start " + args[0] + ": " + std::strerror(rc));
  s->pid_ = pid;

  // Generous: a sanitizer build on a busy machine starts slowly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto out = read_file(s->out_path_);
    const auto at = out.find("listening http://127.0.0.1:");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      s->banner_ = out;
      s->port_ = static_cast<std::uint16_t>(
          std::stoi(out.substr(at + std::string_view("listening http://127.0.0.1:").size())));
      return s;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // The child has already been reaped here, so the number is dropped to keep the destructor
      // from signalling a process that may be someone else's by now.
      s->pid_ = -1;
      return std::unexpected("platform-dev exited at start: " + read_file(s->err_path_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Returning destroys the server object, whose destructor stops the child that is still running.
  // The log is read before that.
  return std::unexpected("platform-dev did not report its port: " + read_file(s->err_path_));
}

PlatformServer::~PlatformServer() {
  stop();
}

std::string PlatformServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string PlatformServer::log() const {
  return read_file(err_path_);
}

// Asks the child to end and waits up to 30 seconds before killing it. Returns its exit code, or -1
// if it ended by a signal or was not running, so a second call does no harm.
int PlatformServer::stop() {
  if (pid_ < 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the child no chance to shut down in order. It is reaped before returning, so its files are
// no longer in use when a test starts another server on them.
void PlatformServer::kill_now() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

Response PlatformServer::api(const std::string& method, const std::string& path,
                             const Options& options, const std::string& body) const {
  return http_request(port_, method, "/api/v1" + path, body, options);
}

Response PlatformServer::api_json(const std::string& method, const std::string& path,
                                  const json& body, const Options& options) const {
  return api(method, path, options, body.dump());
}

Response PlatformServer::sign_in(const std::string& user, const std::string& password,
                                 const std::string& company) const {
  return api_json("POST", "/auth/headless-login",
                  {{"companyName", company},
                   {"username", user},
                   {"password", password.empty() ? password_ : password},
                   {"productId", "quilora"}});
}

// Gives "" when the sign-in fails. An empty token sends no Authorization header, so a later
// request would then go out as an anonymous one.
std::string PlatformServer::access_token(const std::string& user) const {
  const auto res = sign_in(user);
  if (res.status != 200) return {};
  const auto body = res.json_body();
  return body.is_object() ? body.value("access_token", "") : "";
}

std::expected<EventStream, std::string> PlatformServer::open_stream(
    const std::string& path_and_query, const Options& options) const {
  auto impl = std::make_unique<EventStream::Impl>();
  // One limit covers connecting, sending and reading the head; next() sets its own afterwards.
  impl->stream.expires_after(std::chrono::seconds(30));
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port_);
  if (auto ec = run_step(impl->ioc, [&](auto h) { impl->stream.async_connect(endpoint, h); }))
    return std::unexpected("connect: " + ec.message());
  auto req = make_request(port_, "GET", "/api/v1" + path_and_query, "", options);
  req.set(http::field::accept, "text/event-stream");
  if (auto ec = run_step(impl->ioc, [&](auto h) { http::async_write(impl->stream, req, h); }))
    return std::unexpected("write: " + ec.message());
  // Read the head by hand: the body has no length and stays open.
  std::string& pending = impl->pending;
  while (pending.find("\r\n\r\n") == std::string::npos) {
    if (auto ec = read_more(*impl); ec && pending.find("\r\n\r\n") == std::string::npos)
      return std::unexpected("read: " + ec.message());
  }
  const auto head_end = pending.find("\r\n\r\n");
  std::istringstream head(pending.substr(0, head_end));
  // Bytes that came in behind the head are the first events and stay in the buffer for next().
  pending.erase(0, head_end + 4);
  std::string line;
  std::getline(head, line);
  int status = 0;
  // In "HTTP/1.1 200 OK" the code is the three characters from index 9. A refusal such as 403 is
  // still returned as a stream, so callers must look at the status.
  if (line.size() > 12) status = std::stoi(line.substr(9, 3));
  std::map<std::string, std::string> headers;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    headers[lower(line.substr(0, colon))] = value;
  }
  EventStream out(std::move(impl));
  out.status_ = status;
  out.headers_ = std::move(headers);
  return out;
}

// Decodes the middle part of the token and leaves the signature unread. Gives null when there are
// fewer than two dots, and a discarded value when the text is not JSON.
json jwt_payload(const std::string& token) {
  const auto a = token.find('.');
  const auto b = token.find('.', a + 1);
  if (a == std::string::npos || b == std::string::npos) return nullptr;
  std::string part = token.substr(a + 1, b - a - 1);
  // Tokens use the URL form of base64, so '-' and '_' are mapped back to the '+' and '/' of the
  // alphabet below.
  for (auto& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4) part += '=';
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : part) {
    if (c == '=') break;
    // Each character adds 6 bits, and a byte is taken whenever 8 are there. For "eyJ" the values
    // are 30, 50 and 9: after two, 12 bits hold 1970, and 1970 >> 4 is 123, '{'. The third leaves
    // 10 bits, whose top 8 are 34, a double quote.
    buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return json::parse(bytes, nullptr, false);
}

}  // namespace platform_dev::testing
