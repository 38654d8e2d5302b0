/*
 * Serves HTTP with Boost.Asio and Beast coroutines: an accept loop starts one coroutine per
 * connection, which reads requests in turn, has them answered and writes the replies. Network work
 * runs on the thread that calls run, handlers other than quick reads on worker threads, and export
 * pieces on a pool of their own. A reply leaves as a plain body, an event stream or a chunked
 * export; the last two end the connection. listen must succeed before run, which then blocks until
 * SIGINT or SIGTERM.
 */
#include "platform_dev/server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <thread>

namespace platform_dev {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

bool App::origin_allowed(std::string_view value) const {
  return std::find(config.allowed_origins.begin(), config.allowed_origins.end(), value) !=
         config.allowed_origins.end();
}

// Echoes the exact origin, because browsers reject * for requests with credentials. Vary tells
// caches that the answer depends on the Origin header. Without an Origin, or with one not on the
// list, no header is added and the browser keeps the answer from the page.
std::vector<std::pair<std::string, std::string>> cors_headers(const App& app, const Request& req) {
  const auto origin = req.header("origin");
  if (!origin || !app.origin_allowed(*origin)) return {};
  return {{"Access-Control-Allow-Origin", *origin},
          {"Access-Control-Allow-Credentials", "true"},
          {"Access-Control-Expose-Headers", "Content-Disposition"},
          {"Vary", "Origin"}};
}

Reply handle_request(App& app, const Request& req) {
  // A preflight is an OPTIONS request that names the method it asks for; it is answered here and
  // does not reach the router. Its Allow-Origin header is added later, when to_response calls
  // cors_headers. Other OPTIONS requests are dispatched as usual.
  if (req.method == "OPTIONS" && req.header("access-control-request-method")) {
    const auto origin = req.header("origin");
    if (!origin || !app.origin_allowed(*origin)) return Reply::error({403, "来源不被允许"});
    Reply r;
    r.status = 204;
    r.body.clear();
    r.content_type.clear();
    r.header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE");
    r.header("Access-Control-Allow-Headers", "Authorization, X-Enterprise-Id, Content-Type");
    r.header("Access-Control-Max-Age", "600");
    return r;
  }
  try {
    return app.router.dispatch(req, app);
  } catch (const std::exception& e) {
    // The cause goes to the log, and the client gets a general message.
    std::fprintf(stderr, "[platform-dev] handler failed: %s\n", e.what());
    return Reply::error({500, "服务器内部错误"});
  }
}

namespace {

void log_line(const Request& req, int status, std::chrono::steady_clock::time_point start,
              const char* note = "") {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // The path only: query strings may carry tokens.
  std::fprintf(stderr, "[platform-dev] %s %s %d %lldms%s\n", req.method.c_str(), req.path.c_str(),
               status, static_cast<long long>(ms), note);
}

Request to_request(const http::request<http::string_body>& msg, const std::string& peer) {
  Request req;
  req.peer = peer;
  req.method = std::string(msg.method_string());
  const std::string_view target(msg.target().data(), msg.target().size());
  const auto q = target.find('?');
  // Without a question mark q is npos, and substr(0, npos) takes the whole target.
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req.query = parse_query(target.substr(q + 1));
  for (const auto& field : msg) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Names are lowercase by now, so lookups need one spelling. A repeated header is folded into
    // one value: Cookie lines a=1 and b=2 become "a=1; b=2", other headers are joined with a
    // comma.
    auto [it, fresh] = req.headers.emplace(name, std::string(field.value()));
    if (!fresh) it->second += (name == "cookie" ? "; " : ", ") + std::string(field.value());
  }
  req.body = msg.body();
  return req;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every header a response carries passes here first. A value that could
// split the response means a handler let outside text through: the answer
// becomes a plain 500 and the log names the header.
bool headers_safe(const Fields& fields, const Request& req) {
  for (const auto& [k, v] : fields)
    if (!header_safe(k, v)) {
      std::fprintf(stderr, "[platform-dev] %s %s: refused to write header %s\n", req.method.c_str(),
                   req.path.c_str(), header_safe(k, "") ? k.c_str() : "(bad name)");
      return false;
    }
  return true;
}

// If a header fails the check, the handler's reply is replaced as a whole and the 500 goes out
// without CORS or handler headers. refused is declared at function level because reply may refer
// to it until the end.
http::response<http::string_body> to_response(const Reply& given, const Request& req,
                                              const App& app, unsigned version, bool keep_alive) {
  const auto cors = cors_headers(app, req);
  const bool safe = headers_safe(cors, req) && headers_safe(given.headers, req) &&
                    header_safe("Content-Type", given.content_type);
  std::optional<Reply> refused;
  if (!safe) refused = Reply::error({500, "服务器内部错误"});
  const Reply& reply = safe ? given : *refused;
  http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
  res.set(http::field::server, "platform-dev");
  if (!reply.content_type.empty()) res.set(http::field::content_type, reply.content_type);
  res.set("X-Content-Type-Options", "nosniff");
  if (safe) {
    // insert, not set, so that repeated names such as Set-Cookie stay separate lines.
    for (const auto& [k, v] : cors) res.insert(k, v);
    for (const auto& [k, v] : reply.headers) res.insert(k, v);
  }
  res.body() = reply.body;
  res.keep_alive(keep_alive);
  res.prepare_payload();
  return res;
}

// The blank line ends the event. json_text must hold no raw line break, which would end the data
// field early.
std::string event_frame(const std::string& json_text) {
  return "data: " + json_text + "\n\n";
}

// Sends the live events of the user until the client goes away.
asio::awaitable<void> relay_events(beast::tcp_stream& stream, App& app, const Request& req,
                                   const Reply& reply) {
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  // Written by hand because the body has no known length: the client reads until the connection
  // closes. The retry line asks it to wait 2000 ms before reconnecting, and the initial events go
  // out in the same write.
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
      "Cache-Control: no-cache, no-store\r\nConnection: close\r\nX-Accel-Buffering: no\r\n";
  const auto cors = cors_headers(app, req);
  if (headers_safe(cors, req))
    for (const auto& [k, v] : cors) head += k + ": " + v + "\r\n";
  head += "\r\nretry: 2000\n\n";
  for (const auto& e : reply.stream->initial_events) head += event_frame(e);
  stream.expires_after(std::chrono::seconds(30));
  co_await asio::async_write(stream, asio::buffer(head), token);
  if (ec) co_return;

  // Shared with the wake callback, so that a wake arriving after this coroutine has ended still
  // finds a live timer.
  auto timer = std::make_shared<asio::steady_timer>(stream.get_executor());
  auto box = reply.stream->mailbox;
  // A wake may come from another thread, and a timer must not be used from two threads at once, so
  // the cancel is posted to the stream's executor. One posted between the last empty take() and
  // the wait runs after the coroutine has suspended, and so still ends that wait.
  box->set_wake(
      [timer, ex = stream.get_executor()] { asio::post(ex, [timer] { timer->cancel(); }); });
  // The stream lives as long as the token that opened it; the client then
  // reconnects with its current one.
  const auto expires_at =
      reply.stream->expires_at > 0
          ? std::chrono::system_clock::time_point(std::chrono::seconds(reply.stream->expires_at))
          : std::chrono::system_clock::time_point::max();
  for (;;) {
    if (box->ended() || std::chrono::system_clock::now() >= expires_at) co_return;
    // Drain before waiting: a wake-up during a write only cancels an idle timer.
    for (auto events = box->take(); !events.empty(); events = box->take()) {
      std::string out;
      for (const auto& e : events) out += event_frame(e);
      // Renewed before each write, because the earlier deadline may have run out during the wait.
      stream.expires_after(std::chrono::seconds(30));
      co_await asio::async_write(stream, asio::buffer(out), token);
      if (ec) co_return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        expires_at - std::chrono::system_clock::now());
    // With 4 seconds of token life left the wait is 4 seconds, not 15, so the stream ends on time
    // even when no event comes.
    timer->expires_after(std::min<std::chrono::milliseconds>(std::chrono::seconds(15), left));
    beast::error_code wait_ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, wait_ec));
    if (wait_ec == asio::error::operation_aborted) continue;  // woken by an event
    if (std::chrono::system_clock::now() >= expires_at) co_return;
    // A line that starts with a colon is a comment, which event-stream clients ignore; writing it
    // helps to notice a client that has gone.
    static const std::string ping = ": ping\n\n";
    stream.expires_after(std::chrono::seconds(30));
    co_await asio::async_write(stream, asio::buffer(ping), token);
    if (ec) co_return;
  }
}

asio::awaitable<void> write_plain(beast::tcp_stream& stream, const Request& req, const App& app,
                                  const Reply& reply, unsigned version, bool keep_alive,
                                  beast::error_code& ec) {
  // res stays in this coroutine's frame until the write is done, since async_write refers to it.
  // The outcome reaches the caller through ec.
  auto res = to_response(reply, req, app, version, keep_alive);
  stream.expires_after(std::chrono::seconds(30));
  co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
}

// Exports made at once; more are turned away until one finishes.
constexpr std::size_t kMaxExports = 4;

// A parameter, not a lambda capture: the frame keeps its own copy.
asio::awaitable<std::expected<std::string, std::string>> make_piece(
    std::shared_ptr<BodySource> source) {
  co_return source->next();
}

// Runs on the export workers, hands the piece back to the connection.
asio::awaitable<std::expected<std::string, std::string>> next_piece(
    asio::thread_pool& workers, const std::shared_ptr<BodySource>& source) {
  // The awaiting coroutine resumes on its own executor, so the socket is not touched from a worker
  // thread.
  co_return co_await asio::co_spawn(workers, make_piece(source), asio::use_awaitable);
}

// Sends a made-as-it-goes body with chunked framing, then the connection
// closes. Other requests go on meanwhile: the pieces are made elsewhere.
asio::awaitable<void> relay_source(beast::tcp_stream& stream, App& app, const Request& req,
                                   const Reply& reply, asio::thread_pool& workers) {
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const auto cors = cors_headers(app, req);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) +
                     "\r\nServer: platform-dev\r\nX-Content-Type-Options: nosniff\r\n"
                     "Transfer-Encoding: chunked\r\nConnection: close\r\n";
  Fields fields = cors;
  fields.insert(fields.end(), reply.headers.begin(), reply.headers.end());
  fields.emplace_back("Content-Type", reply.content_type);
  if (!headers_safe(fields, req)) co_return;
  for (const auto& [k, v] : fields) head += k + ": " + v + "\r\n";
  head += "\r\n";
  stream.expires_after(std::chrono::seconds(30));
  co_await asio::async_write(stream, asio::buffer(head), token);
  if (ec) co_return;
  for (;;) {
    // A piece is written before the next one is asked for, so a slow client holds the source back
    // and pieces do not pile up in memory.
    auto piece = co_await next_piece(workers, reply.source);
    if (!piece) {
      std::fprintf(stderr, "[platform-dev] %s %s: export failed: %s\n", req.method.c_str(),
                   req.path.c_str(), piece.error().c_str());
      co_return;  // the client sees a body cut short
    }
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
    // An empty piece means the end and becomes the closing zero chunk, so a source must not return
    // one midway. A piece of 26 bytes goes out as 1a, a line break, the bytes and another line
    // break.
    std::string frame = piece->empty() ? std::string("0\r\n\r\n") : size + *piece + "\r\n";
    stream.expires_after(std::chrono::seconds(60));
    co_await asio::async_write(stream, asio::buffer(frame), token);
    if (ec || piece->empty()) co_return;
  }
}

// After refusing a body, read (and drop) what the client still sends for a
// while: closing with unread data would reset the connection and the client
// could lose the answer.
asio::awaitable<void> drain(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  // One deadline for the whole drain, not renewed per read: it stops after 5 seconds, after 64
  // MiB, or when the client closes.
  stream.expires_after(std::chrono::seconds(5));
  std::vector<char> scratch(64 * 1024);
  for (std::size_t total = 0; !ec && total < 64 * 1024 * 1024;)
    total += co_await stream.async_read_some(asio::buffer(scratch),
                                             asio::redirect_error(asio::use_awaitable, ec));
}

// Counts a connection as open for as long as it lives.
class Slot {
 public:
  explicit Slot(std::atomic<std::size_t>& open) : open_(&open) { open_->fetch_add(1); }
  // For a count already raised.
  [[nodiscard]] static Slot adopt(std::atomic<std::size_t>& open) {
    // The constructor adds one and the next line takes it off again, so the count stays as the
    // caller raised it and falls by one when the returned Slot dies.
    Slot s(open);
    open.fetch_sub(1);
    return s;
  }
  // The moved-from Slot holds null, so its destructor does not lower the count a second time.
  Slot(Slot&& other) noexcept : open_(std::exchange(other.open_, nullptr)) {}
  Slot& operator=(Slot&&) = delete;
  ~Slot() {
    if (open_ != nullptr) open_->fetch_sub(1);
  }

 private:
  std::atomic<std::size_t>* open_;
};

struct Exports {
  asio::thread_pool& workers;
  std::atomic<std::size_t>& running;
};

// Wraps a handler call so that co_spawn can run it on another context. The references stay valid
// because serve is suspended, with req in its frame, until the result is back.
asio::awaitable<Reply> answer(App& app, const Request& req) {
  co_return handle_request(app, req);
}

asio::awaitable<void> serve(tcp::socket socket, App& app, asio::io_context& handlers,
                            Exports exports, [[maybe_unused]] Slot slot) {
  beast::error_code peer_ec;
  const auto remote = socket.remote_endpoint(peer_ec);
  const std::string peer = peer_ec ? std::string() : remote.address().to_string();
  beast::tcp_stream stream(std::move(socket));
  // Kept across requests, because a read can pull in the start of the next one. The parser is made
  // anew each round, as it handles a single message.
  beast::flat_buffer buffer;
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  try {
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(64 * 1024);
      // The header is read under the largest limit any route takes; the
      // route's own limit then applies to the body.
      parser.body_limit(app.router.largest_body_limit(app.config.body_limit));
      // Short: a client that trickles its header in holds a connection slot.
      stream.expires_after(std::chrono::seconds(app.config.header_timeout_s));
      co_await http::async_read_header(stream, buffer, parser, token);
      const auto start = std::chrono::steady_clock::now();
      // A Content-Length over the largest limit shows up as an error of the header read. That case
      // still gets a 413, while other errors, such as a closed connection or a timeout, just end
      // the loop.
      bool too_large = ec == http::error::body_limit;
      if (ec && !too_large) break;
      if (!too_large) {
        const auto& head = parser.get();
        const std::string_view target(head.target().data(), head.target().size());
        const auto limit =
            app.router.body_limit(std::string(head.method_string()),
                                  target.substr(0, target.find('?')), app.config.body_limit);
        // A declared length is compared at once; a chunked body has none, so the lowered parser
        // limit catches it during the read. With a route limit of 1 MiB and a largest limit of 10,
        // a declared 5 MiB passes the header read and is refused here.
        const auto length = parser.content_length();
        if (length && *length > limit)
          too_large = true;
        else
          parser.body_limit(limit);
      }
      // Sent after the size check, so a client that waits for permission does not upload a body
      // that would be refused.
      if (!too_large && parser.get()[http::field::expect] == "100-continue") {
        static const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream, asio::buffer(cont), token);
        if (ec) break;
      }
      if (!too_large) co_await http::async_read(stream, buffer, parser, token);
      if (too_large || ec == http::error::body_limit) {
        Request req = to_request(parser.get(), peer);
        const auto reply = Reply::error({413, "请求体过大"});
        // Keep-alive is off because the unread body bytes would be taken for the next request.
        co_await write_plain(stream, req, app, reply, parser.get().version(), false, ec);
        log_line(req, 413, start);
        co_await drain(stream);
        co_return;
      }
      if (ec) break;
      const auto& msg = parser.get();
      const Request req = to_request(msg, peer);
      // Handlers may block (a write waits for the store, a sign-in hashes):
      // they run on the handler threads, except quick reads, for which the
      // switch of threads would cost more than the answer.
      Reply reply;
      if (app.router.quick(req))
        reply = handle_request(app, req);
      else
        reply = co_await asio::co_spawn(handlers, answer(app, req), asio::use_awaitable);
      if (reply.source) {
        // fetch_add returns the count before the increase: at 3 this becomes the fourth export and
        // goes ahead, at 4 it is turned away and the increase undone. Adding first makes the check
        // and the claim one step.
        if (exports.running.fetch_add(1) >= kMaxExports) {
          exports.running.fetch_sub(1);
          reply = Reply::error({503, "导出任务过多，请稍后再试"});
          reply.header("Retry-After", "10");
        } else {
          const Slot exporting = Slot::adopt(exports.running);
          log_line(req, reply.status, start, " (export)");
          co_await relay_source(stream, app, req, reply, exports.workers);
          break;
        }
      }
      if (reply.stream) {
        log_line(req, 200, start, " (event stream)");
        co_await relay_events(stream, app, req, reply);
        break;
      }
      co_await write_plain(stream, req, app, reply, msg.version(), msg.keep_alive(), ec);
      log_line(req, reply.status, start);
      if (ec || !msg.keep_alive()) break;
    }
  } catch (const std::exception& e) {
    // An exception, for example one thrown while an export piece is made, ends this connection and
    // not the server.
    std::fprintf(stderr, "[platform-dev] connection failed: %s\n", e.what());
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

// Descriptors kept free of connections: the store's files, the log, the
// signal and event queues, and a spare for each worker.
constexpr rlim_t kReservedDescriptors = 64;

// Sets 64 descriptors aside when the limit is above 128, otherwise takes half, but at least 1. A
// limit of 1024 leaves 960 and one of 100 leaves 50. The configured number applies if it is
// smaller, or if the limit is infinite or cannot be read.
std::size_t connection_cap(std::size_t configured) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return configured;
  const rlim_t room = limit.rlim_cur > 2 * kReservedDescriptors
                          ? limit.rlim_cur - kReservedDescriptors
                          : std::max<rlim_t>(1, limit.rlim_cur / 2);
  return std::min<std::size_t>(configured, room);
}

struct Server::Impl {
  // Members are built in the order declared, so ioc has to stand above acceptor.
  explicit Impl(App& a) : app(a), acceptor(ioc), cap(connection_cap(a.config.max_connections)) {}
  App& app;
  // The network on one thread: a request's reads, answer and next read
  // follow each other without a thread waking another.
  asio::io_context ioc{1};
  // Run by the worker threads that Server::run starts; serve sends the handlers that may block
  // here.
  asio::io_context handlers;
  tcp::acceptor acceptor;
  std::atomic<std::size_t> open{0};
  const std::size_t cap;
  // Two threads: exports go on side by side without starving each other,
  // and the request threads stay free.
  asio::thread_pool export_workers{2};
  std::atomic<std::size_t> exports_running{0};

  asio::awaitable<void> pause(std::chrono::milliseconds how_long) {
    asio::steady_timer timer(ioc, how_long);
    beast::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

  asio::awaitable<void> accept_loop() {
    // Out of descriptors (or kernel memory) the failure repeats at once:
    // wait, longer each time, and say so once per spell.
    constexpr auto kFirstPause = std::chrono::milliseconds(50);
    constexpr auto kLongestPause = std::chrono::milliseconds(2000);
    auto backoff = kFirstPause;
    bool reported = false;
    for (;;) {
      // At the cap, leave new connections in the listen queue.
      while (open.load() >= cap) co_await pause(std::chrono::milliseconds(10));
      beast::error_code ec;
      tcp::socket socket(asio::make_strand(ioc));
      co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        if (!reported)
          std::fprintf(stderr, "[platform-dev] accept failed: %s; pausing before the next\n",
                       ec.message().c_str());
        reported = true;
        co_await pause(backoff);
        // The pauses grow through 50, 100, 200, 400, 800 and 1600 ms, then stay at 2000 until an
        // accept succeeds.
        backoff = std::min(backoff * 2, kLongestPause);
        continue;
      }
      if (reported) std::fprintf(stderr, "[platform-dev] accepting again\n");
      reported = false;
      backoff = kFirstPause;
      // Taken before the socket is moved into serve. Slot(open) is made here in the loop, so the
      // count is up before the next check against cap.
      auto ex = socket.get_executor();
      asio::co_spawn(ex,
                     serve(std::move(socket), app, handlers,
                           Exports{export_workers, exports_running}, Slot(open)),
                     asio::detached);
    }
  }
};

Server::Server(App& app) : impl_(std::make_unique<Impl>(app)) {}
// Defined here because destroying the unique_ptr needs the full type of Impl.
Server::~Server() = default;

std::expected<std::uint16_t, std::string> Server::listen(const std::string& host,
                                                         std::uint16_t port) {
  beast::error_code ec;
  // Takes a numeric address and does no name lookup.
  const auto address = asio::ip::make_address(host, ec);
  if (ec) return std::unexpected("bad listen address " + host + ": " + ec.message());
  const tcp::endpoint endpoint(address, port);
  auto& a = impl_->acceptor;
  if (a.open(endpoint.protocol(), ec); ec) return std::unexpected("socket: " + ec.message());
  // Has to come before bind; it lets a restarted server take the port while old connections are
  // still in TIME_WAIT.
  if (a.set_option(asio::socket_base::reuse_address(true), ec); ec)
    return std::unexpected("socket option: " + ec.message());
  if (a.bind(endpoint, ec); ec)
    return std::unexpected("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                           ec.message());
  if (a.listen(asio::socket_base::max_listen_connections, ec); ec)
    return std::unexpected("listen: " + ec.message());
  // Read back from the socket, because with port 0 the system picks the number.
  return a.local_endpoint().port();
}

void Server::run(int threads) {
  asio::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](const beast::error_code&, int) { impl_->ioc.stop(); });
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Unblocked after the signal set is in place, so that a signal already pending stops the loop
  // instead of killing the process.
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
  // Without the guard handlers.run() would return as soon as it found no work, and the workers
  // would end.
  auto keep = asio::make_work_guard(impl_->handlers);
  std::vector<std::jthread> workers;
  // Counts from 1 because the calling thread runs the network: threads = 4 starts three workers. 0
  // or 1 still starts one, since without a worker the requests sent to handlers would wait for
  // ever.
  for (int i = 1; i < std::max(2, threads); ++i)
    workers.emplace_back([this, i] {
      const auto name = "pdev-http-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      impl_->handlers.run();
    });
  impl_->ioc.run();
  // Follows the end of the network loop. A worker finishes the handler in hand and leaves run(),
  // and the jthread destructors then join the workers before this function returns.
  impl_->handlers.stop();
}

}  // namespace platform_dev
