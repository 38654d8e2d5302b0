/*
 * Sends one blocking HTTP request over plain TCP and returns the answer. The address is first
 * split into host, port and target by parse_http_url, then send resolves, connects, writes and
 * reads in turn, stopping at the first step that fails with a readable message. Any status the
 * server gives, 404 or 500 included, comes back as an Answer, and redirects are not followed.
 */
#include "platform_dev/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include "platform_dev/url.h"

namespace platform_dev::http_client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

std::expected<HttpUrl, std::string> parse_http_url(std::string_view text) {
  const auto url = parse_absolute_url(text);
  if (!url) return std::unexpected("地址无效: " + std::string(text));
  constexpr std::string_view kScheme = "http://";
  if (!url->origin.starts_with(kScheme))
    return std::unexpected("只支持 http 地址(本地开发服务器没有 TLS 客户端): " + std::string(text));
  HttpUrl out;
  const auto authority = std::string_view(url->origin).substr(kScheme.size());
  const auto colon = authority.rfind(':');
  const bool bracketed = authority.starts_with('[');
  // The last colon starts a port unless it belongs to a bracketed IPv6 address. "[::1]:8080"
  // splits before 8080, but in "[::1]" the character before the last colon is not ']', so the port
  // falls back to 80.
  if (colon != std::string_view::npos && (!bracketed || authority[colon - 1] == ']')) {
    out.host = std::string(authority.substr(0, colon));
    out.port = std::string(authority.substr(colon + 1));
  } else {
    out.host = std::string(authority);
    out.port = "80";
  }
  // The resolver expects the bare address, so "[::1]" becomes "::1".
  if (bracketed && out.host.size() > 2) out.host = out.host.substr(1, out.host.size() - 2);
  std::string rest = url->rest;
  // A fragment is never sent to a server. It is cut before the slash is added, so a rest of
  // "?q=1#top" ends up as "/?q=1".
  if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  out.target = rest.empty() || rest[0] != '/' ? "/" + rest : rest;
  return out;
}

std::expected<Answer, std::string> send(const Outgoing& request) {
  auto url = parse_http_url(request.url);
  if (!url) return std::unexpected(url.error());
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  tcp::resolver resolver(ioc);
  const auto endpoints = resolver.resolve(url->host, url->port, ec);
  if (ec) return std::unexpected("无法解析主机 " + url->host + ": " + ec.message());
  stream.expires_after(request.timeout);
  stream.connect(endpoints, ec);
  if (ec) return std::unexpected("无法连接 " + url->host + ":" + url->port + ": " + ec.message());

  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(request.method), url->target, 11};
  req.set(bhttp::field::host, url->host + ":" + url->port);
  req.set(bhttp::field::user_agent, "platform-dev");
  req.set(bhttp::field::accept, "application/json, */*");
  // set replaces a field of the same name, so the caller's headers override the defaults above; a
  // non-empty content_type is set later and wins in turn.
  for (const auto& [k, v] : request.headers) req.set(k, v);
  if (!request.body.empty() || request.method != "GET") {
    if (!request.content_type.empty()) req.set(bhttp::field::content_type, request.content_type);
    req.body() = request.body;
    // Derives Content-Length from the body, so it has to follow the body assignment.
    req.prepare_payload();
  }
  stream.expires_after(request.timeout);
  bhttp::write(stream, req, ec);
  if (ec) return std::unexpected("发送失败: " + ec.message());

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Must be set before the read, because the parser checks the size as the data arrives.
  parser.body_limit(request.max_body);
  stream.expires_after(request.timeout);
  bhttp::read(stream, buffer, parser, ec);
  if (ec == bhttp::error::body_limit) return std::unexpected(std::string("应答过大"));
  if (ec == beast::error::timeout) return std::unexpected(std::string("等待应答超时"));
  if (ec) return std::unexpected("读取应答失败: " + ec.message());
  const auto& res = parser.get();
  // The answer is already complete in the parser, so an error while closing is ignored.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return Answer{static_cast<int>(res.result_int()), std::string(res[bhttp::field::content_type]),
                res.body()};
}

}  // namespace platform_dev::http_client
