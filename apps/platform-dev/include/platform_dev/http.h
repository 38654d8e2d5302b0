#pragma once
// The request and answer records that route handlers see. Handlers run on
// the server's worker threads; a request object belongs to one handler call.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform_dev {

using json = nlohmann::json;

struct Request {
  std::string method;
  std::string path;                               // percent-encoded, without the query
  std::multimap<std::string, std::string> query;  // decoded
  std::map<std::string, std::string> headers;     // names in lower case
  std::string body;
  std::string peer;  // the client's address, e.g. "127.0.0.1"

  [[nodiscard]] std::optional<std::string> header(const std::string& lower_name) const;
  [[nodiscard]] std::optional<std::string> query_value(const std::string& name) const;
  [[nodiscard]] std::optional<std::string> cookie(std::string_view name) const;
};

// A failure: a non-2xx status with {"message": ...}.
struct HttpError {
  int status = 500;
  std::string message;
};

// Keeps a live server-sent event stream open; see notify_hub.h.
class Mailbox;

struct EventStream {
  std::string user_id;
  std::vector<std::string> initial_events;  // JSON texts sent first
  // Subscribed before the initial events were read, so nothing published
  // in between is lost.
  std::shared_ptr<Mailbox> mailbox;
  // The stream closes when its token expires (seconds since the epoch; 0:
  // never) and when its sign-in session ends.
  std::int64_t expires_at = 0;
  std::string session_id;
};

// A body made piece by piece, for long exports: the server asks for each
// piece on its export workers (a few threads apart from the request
// threads) and sends it as soon as it is made, chunked.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The next piece; an empty text ends the body. A failure (a short text for
  // the log) cuts the answer off, as the status has been sent already.
  [[nodiscard]] virtual std::expected<std::string, std::string> next() = 0;
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<EventStream> stream;
  std::shared_ptr<BodySource> source;  // when set, the body comes from it

  [[nodiscard]] static Reply of(const json& value, int status = 200);
  [[nodiscard]] static Reply empty() { return Reply{}; }
  [[nodiscard]] static Reply error(const HttpError& e);
  [[nodiscard]] static Reply bytes(std::string data, std::string content_type);
  Reply& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

using Result = std::expected<Reply, HttpError>;

// Logs a storage failure (once, to standard error) and answers a plain 500.
[[nodiscard]] std::unexpected<HttpError> storage_failure(const std::string& detail);

[[nodiscard]] std::unexpected<HttpError> fail(int status, std::string message);

// Decodes %XX escapes; "+" stays "+" unless `plus_is_space` (query strings).
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text,
                                                        bool plus_is_space = false);
[[nodiscard]] std::string percent_encode(std::string_view text);

// Splits "a=1&b=x%20y" into decoded pairs; malformed escapes keep their text.
[[nodiscard]] std::multimap<std::string, std::string> parse_query(std::string_view query);

// The "limit" and "offset" of a list request. Both are whole numbers (else
// 400 "limit 必须是非负整数" / "offset 必须是非负整数"); a limit above
// `max_limit` reads as `max_limit` and an offset above kMaxOffset as
// kMaxOffset (past any row), so neither can overflow what is computed from it.
struct Page {
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};
inline constexpr std::int64_t kMaxOffset = 1'000'000'000'000;
[[nodiscard]] std::expected<Page, HttpError> page_of(const Request& req, std::int64_t default_limit,
                                                     std::int64_t max_limit);

// A header field may be written as it is: a name of token characters and a
// value without control characters (horizontal tab aside), so no value can
// end the header early or add one.
[[nodiscard]] bool header_safe(std::string_view name, std::string_view value);

[[nodiscard]] std::int64_t now_ms();
[[nodiscard]] std::string iso8601_utc(std::int64_t ms);

}  // namespace platform_dev
