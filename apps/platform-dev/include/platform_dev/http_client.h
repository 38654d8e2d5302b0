#pragma once
// Outgoing HTTP for what the server itself calls: an identity provider's
// discovery document and token endpoint, a messaging relay. Plain http only
// (this stand-in has no TLS client); every call has a time-out and a cap on
// the answer's size. Blocking: call it outside the store lock.
#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform_dev::http_client {

struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
};

struct Outgoing {
  std::string method = "GET";
  std::string url;  // "http://host[:port]/path?query"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type;
  std::chrono::milliseconds timeout = std::chrono::seconds(8);
  std::size_t max_body = 1024 * 1024;
};

// The answer of any status; a transport failure (bad URL, refused, timed
// out, answer too large) is a short text in Chinese.
[[nodiscard]] std::expected<Answer, std::string> send(const Outgoing& request);

struct HttpUrl {
  std::string host;
  std::string port;
  std::string target;  // path and query, at least "/"
};
// "http://host[:port][/...]"; none for anything else.
[[nodiscard]] std::expected<HttpUrl, std::string> parse_http_url(std::string_view url);

}  // namespace platform_dev::http_client
