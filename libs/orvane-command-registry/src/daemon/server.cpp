/*
 * Runs an HTTP server on the loopback address that accepts JSON posts to /control. serve makes a
 * token, binds a port picked by the system, publishes both through write_endpoint and starts
 * accept_loop, which gives each connection its own coroutine. serve_connection reads requests one
 * after another, and answer checks and decodes each before passing it to handle_control. The
 * connections share one constant DaemonState, kept alive by the shared pointer each coroutine
 * holds.
 */
#include "orvane_cmd/daemon/server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "orvane_base/json.h"
#include "orvane_base/text.h"
#include "orvane_cmd/daemon/endpoint.h"

namespace orvane_cmd::daemon {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

// Set afresh before each request is read and each answer is written. It is a deadline for the
// whole operation, so a request trickling in for longer than this is cut off as well.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

std::string_view view(boost::beast::string_view text) {
  return {text.data(), text.size()};
}

// Ignores case, parameters and surrounding blanks. "Application/JSON; charset=utf-8" becomes
// "application/json", and "application/problem+json" passes by its suffix.
bool is_json_content_type(std::string_view value) {
  std::string mime = orvane_base::ascii_lower(value.substr(0, value.find(';')));
  auto first = mime.find_first_not_of(" \t");
  auto last = mime.find_last_not_of(" \t");
  // A blank or missing type has no first character, and the substr below would be given npos.
  if (first == std::string::npos) return false;
  mime = mime.substr(first, last - first + 1);
  if (mime == "application/json") return true;
  return mime.starts_with("application/") && mime.ends_with("+json");
}

Response text_response(http::status status, std::string text, unsigned version) {
  Response res{status, version};
  if (!text.empty()) res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  return res;
}

Response json_response(unsigned status, const Json& body, unsigned version) {
  Response res{static_cast<http::status>(status), version};
  res.set(http::field::content_type, "application/json");
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw instead.
  res.body() = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return res;
}

// Routing and body decoding, then the control logic. body_error is set when the
// body could not be read completely.
asio::awaitable<Response> answer(const Request& req, const beast::error_code& body_error,
                                 const std::shared_ptr<const DaemonState>& state) {
  std::string_view target = view(req.target());
  // Drops the query, so "/control?x=1" matches "/control". Without a '?' find gives npos and
  // substr keeps the whole target.
  std::string_view path = target.substr(0, target.find('?'));
  unsigned version = req.version();
  if (path != "/control") co_return text_response(http::status::not_found, "", version);
  if (req.method() != http::verb::post) {
    Response res = text_response(http::status::method_not_allowed, "", version);
    res.set(http::field::allow, "POST");
    co_return res;
  }
  if (!is_json_content_type(view(req[http::field::content_type]))) {
    co_return text_response(http::status::unsupported_media_type,
                            "Expected request with `Content-Type: application/json`", version);
  }
  // Tested after path, method and content type, so an oversized body sent to another path still
  // gets 404. It must precede the parsing, since req.body() may be incomplete here.
  if (body_error) {
    co_return text_response(http::status::bad_request,
                            "Failed to buffer the request body: " + body_error.message(), version);
  }
  auto body = orvane_base::parse_json(req.body());
  if (!body) {
    co_return text_response(http::status::bad_request,
                            "Failed to parse the request body as JSON: " +
                                std::string(orvane_base::json_error_cause(body.error().message)),
                            version);
  }
  auto decoded = decode_control_req(std::move(*body));
  if (!decoded) {
    co_return text_response(
        http::status::unprocessable_entity,
        "Failed to deserialize the JSON body into the target type: " + decoded.error(), version);
  }
  auto task = handle_control(state, std::move(*decoded));
  ControlAnswer out = co_await std::move(task);
  co_return json_response(out.status, out.body, version);
}

// A refused body may still be arriving. Closing with unread data makes the
// kernel reset the connection, and the client loses the answer already sent;
// so read and drop what comes for a short while first.
asio::awaitable<void> drain(beast::tcp_stream& stream) {
  // At most 16 MiB, which is 1024 full reads of the scratch buffer.
  constexpr std::size_t kMaxDrained = 16u << 20;
  // Set once, not per read, so two seconds bound the whole drain however steadily data arrives.
  stream.expires_after(std::chrono::seconds(2));
  std::array<char, 16384> scratch;
  std::size_t total = 0;
  while (total < kMaxDrained) {
    beast::error_code ec;
    total += co_await stream.async_read_some(asio::buffer(scratch),
                                             asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

asio::awaitable<void> serve_connection(beast::tcp_stream stream,
                                       std::shared_ptr<const DaemonState> state) {
  // Lives outside the loop because a read may already pull in the start of the next request, which
  // the following round needs.
  beast::flat_buffer buffer;
  bool unread_body = false;
  try {
    for (;;) {
      // A parser handles a single message, and release() below moves that message out, so each
      // round needs a new one.
      http::request_parser<http::string_body> parser;
      stream.expires_after(kIdleTimeout);
      beast::error_code ec;
      co_await http::async_read(stream, buffer, parser,
                                asio::redirect_error(asio::use_awaitable, ec));
      // A declared length above the limit is refused once the header is read,
      // before the parser counts the header as done; it still gets an answer.
      if (ec && !parser.is_header_done() && ec != http::error::body_limit) {
        co_return;  // closed, idle or not HTTP
      }
      Request req = parser.release();
      // After a failed read the position in the stream is unknown, so the next bytes cannot be
      // taken as a new request.
      bool keep_alive = !ec && req.keep_alive();
      // answer holds references to req and ec; both stay alive in this frame until the await below
      // is done.
      auto task = answer(req, ec, state);
      Response res = co_await std::move(task);
      res.keep_alive(keep_alive);
      // Sets Content-Length from the body, so it has to run after the body is final and before the
      // write.
      res.prepare_payload();
      stream.expires_after(kIdleTimeout);
      co_await http::async_write(stream, res, asio::use_awaitable);
      if (!keep_alive) {
        unread_body = static_cast<bool>(ec);
        break;
      }
    }
    beast::error_code ignored;
    // Ends only the sending side: the client sees the answer is complete while drain can still
    // read.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (unread_body) co_await drain(stream);
  } catch (const std::exception&) {
    // The peer went away or timed out; nothing to report to anyone.
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor,
                                  std::shared_ptr<const DaemonState> state) {
  auto executor = acceptor.get_executor();
  for (;;) {
    beast::error_code ec;
    tcp::socket socket =
        co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // The acceptor was closed or the wait was cancelled, which is the one way this loop returns
    // normally.
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors or similar: give the system a moment instead of spinning.
      asio::steady_timer pause(executor, std::chrono::milliseconds(50));
      // ec is only reused to keep the wait from throwing; its value is not looked at.
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    // state is copied, not moved, because later connections need it too. The detached coroutine
    // owns its socket.
    asio::co_spawn(executor, serve_connection(beast::tcp_stream(std::move(socket)), state),
                   asio::detached);
  }
}

}  // namespace

// The order matters: the acceptor listens before the endpoint files are written, so a client that
// reads them can already connect, and its connection waits in the backlog until accept_loop runs.
// A failure at any step returns before the loop is started.
asio::awaitable<std::expected<std::uint16_t, std::string>> serve(
    std::string name, std::shared_ptr<ControlHandler> handler, AuthStore auth) {
  auto token = gen_token();
  if (!token) co_return std::unexpected(token.error());
  auto executor = co_await asio::this_coro::executor;

  beast::error_code ec;
  tcp::resolver resolver(executor);
  // Port "0" asks the system for a free port. The numeric flags keep the resolver from doing name
  // or service lookups.
  auto addresses = resolver.resolve(
      "127.0.0.1", "0",
      asio::ip::resolver_base::numeric_host | asio::ip::resolver_base::numeric_service, ec);
  // Reported when the loop below has no address to try; otherwise the last failed step replaces
  // it.
  std::string last_error = ec ? ec.message() : "could not resolve to any address";
  tcp::acceptor acceptor(executor);
  bool bound = false;
  for (const auto& entry : addresses) {
    // The first error stays in step and skips the remaining calls, so one test at the end covers
    // open, option, bind and listen.
    beast::error_code step;
    acceptor.open(entry.endpoint().protocol(), step);
    if (!step) acceptor.set_option(tcp::acceptor::reuse_address(true), step);
    if (!step) acceptor.bind(entry.endpoint(), step);
    if (!step) acceptor.listen(asio::socket_base::max_listen_connections, step);
    if (!step) {
      bound = true;
      break;
    }
    last_error = step.message();
    beast::error_code ignored;
    // Closed again because the next round calls open on the same acceptor.
    acceptor.close(ignored);
  }
  if (!bound) co_return std::unexpected("绑定 control server 失败: " + last_error);

  // The port bound was 0, so the real number has to be asked for.
  tcp::endpoint local = acceptor.local_endpoint(ec);
  if (ec) co_return std::unexpected(ec.message());
  std::uint16_t port = local.port();

  // Uses name and token, both of which are moved into the state below, so it cannot come later.
  if (auto written = write_endpoint(name, port, *token); !written) {
    co_return std::unexpected("写 endpoint 失败: " + written.error());
  }

  auto state = std::make_shared<const DaemonState>(
      DaemonState{std::move(*token), std::move(name), std::move(handler), std::move(auth)});
  // The detached loop takes over the acceptor and the state; the caller receives only the port.
  asio::co_spawn(executor, accept_loop(std::move(acceptor), std::move(state)), asio::detached);
  co_return port;
}

}  // namespace orvane_cmd::daemon
