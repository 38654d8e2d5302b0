/*
 * Turns the raw pieces of an HTTP request into checked values and builds the replies. Lookups on
 * Request return an empty optional when a name is absent, while the checks on paging and JSON
 * bodies return an HttpError carrying a status and a message, which Reply::error renders as a JSON
 * object. A JSON body passes through json_object first, which checks its type, parses it and makes
 * sure it is an object; the field readers then take single keys from the result. No state is
 * shared between calls, and trim serves several of the readers.
 */
#include "platform_dev/http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "orvane_base/json.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev {

// The lookup does not change case, so a caller passing "Cookie" instead of "cookie" would miss an
// entry stored in lower case.
std::optional<std::string> Request::header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Request::query_value(const std::string& name) const {
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// Walks the header item by item: in "a=1; b=2" the first pass compares "a" and leaves " b=2",
// whose leading space is then dropped. The first match wins, items without '=' are skipped, and
// the value comes back without any decoding.
std::optional<std::string> Request::cookie(std::string_view name) const {
  const auto raw = header("cookie");
  if (!raw) return std::nullopt;
  std::string_view rest = *raw;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name)
      return std::string(item.substr(eq + 1));
  }
  return std::nullopt;
}

Reply Reply::of(const json& value, int status) {
  Reply r;
  r.status = status;
  // With the default handler, dump throws on a string that is not valid UTF-8. The replace handler
  // puts U+FFFD in its place, so stray bytes still give a reply.
  r.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

Reply Reply::error(const HttpError& e) {
  return of(json{{"message", e.message}}, e.status);
}

Reply Reply::bytes(std::string data, std::string content_type) {
  Reply r;
  r.body = std::move(data);
  r.content_type = std::move(content_type);
  return r;
}

// The detail goes to stderr only; the client gets a fixed 500 message that tells nothing about the
// database.
std::unexpected<HttpError> storage_failure(const std::string& detail) {
  std::cerr << "[platform-dev] storage failure: " << detail << std::endl;
  return std::unexpected(HttpError{500, "存储错误，请稍后重试"});
}

std::unexpected<HttpError> fail(int status, std::string message) {
  return std::unexpected(HttpError{status, std::move(message)});
}

// One malformed escape fails the whole text instead of being copied through. "%4" and "%zz" both
// give nullopt, while "a%20b" gives "a b".
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%41" the size is 3 and i + 2 is 2, so it just
      // fits.
      const auto byte = i + 2 < text.size() ? crypto::unhex(text.substr(i + 1, 2)) : std::nullopt;
      if (!byte) return std::nullopt;
      out += *byte;
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters, because a negative char would give a negative index into digits.
  // Byte 0xE4 becomes "%E4", and a space becomes "%20" rather than '+'.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

// Repeated names are all kept, and empty items as in "a=1&&b=2" are dropped. An item without '='
// gets an empty value, and only the first '=' splits, so "q=a=b" yields "a=b".
std::multimap<std::string, std::string> parse_query(std::string_view query) {
  std::multimap<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    const auto key = item.substr(0, eq);
    const auto value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    // A key or value that cannot be decoded is kept in its raw form, so one bad escape does not
    // reject the query.
    out.emplace(percent_decode(key, true).value_or(std::string(key)),
                percent_decode(value, true).value_or(std::string(value)));
  }
  return out;
}

namespace {
// Digits only; a value beyond `cap` reads as `cap`.
std::optional<std::int64_t> capped_number(std::string_view text, std::int64_t cap) {
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Once v reaches the cap it stops growing, but the loop still checks the remaining characters.
    // With a cap of 100, "250" goes 2, 25, 100, while "250x" is still refused.
    if (v < cap) v = std::min<std::int64_t>(cap, v * 10 + (c - '0'));
  }
  return v;
}
}  // namespace

// A limit above max_limit is lowered without an error, whereas an empty, signed or non-numeric
// value answers 400. A limit of 0 is accepted.
std::expected<Page, HttpError> page_of(const Request& req, std::int64_t default_limit,
                                       std::int64_t max_limit) {
  Page page{std::min(default_limit, max_limit), 0};
  if (auto text = req.query_value("limit")) {
    auto v = capped_number(*text, max_limit);
    if (!v) return fail(400, "limit 必须是非负整数");
    page.limit = *v;
  }
  if (auto text = req.query_value("offset")) {
    auto v = capped_number(*text, kMaxOffset);
    if (!v) return fail(400, "offset 必须是非负整数");
    page.offset = *v;
  }
  return page;
}

// The name must be a non-empty HTTP token. The value may hold tabs and bytes from 0x80 up but no
// other control characters, since a CR or LF would end the header line early.
bool header_safe(std::string_view name, std::string_view value) {
  constexpr std::string_view token_marks = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && token_marks.find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso8601_utc(std::int64_t ms) {
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  // gmtime_r fills a local tm, unlike gmtime, whose shared buffer another thread could overwrite.
  // As an example, 1500 ms gives 1970-01-01T00:00:01.500Z.
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

bool json_typed(const Request& req) {
  auto type = req.header("content-type").value_or("");
  // Parameters are cut off before comparing, so "Application/JSON; charset=utf-8" counts as JSON.
  // A missing header leaves an empty string, which does not.
  type = trim(std::string_view(type).substr(0, type.find(';')));
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

namespace {

constexpr std::string_view kNotJsonObject = "请求体不是合法的 JSON 对象";

}  // namespace

// Accepts any JSON value, arrays and numbers included; json_object is what insists on an object.
// Only excessive nesting gets its own message.
std::expected<json, std::string> parse_outside_json(std::string_view text) {
  auto value = orvane_base::parse_json(text);
  if (value) return std::move(*value);
  if (value.error().kind == orvane_base::JsonErrorKind::too_deep)
    return std::unexpected("请求体嵌套超过 " + std::to_string(orvane_base::kMaxJsonDepth) + " 层");
  return std::unexpected(std::string(kNotJsonObject));
}

std::expected<json, HttpError> json_object(const Request& req, bool empty_ok) {
  // This runs before the type check, so a request with a blank body needs no Content-Type when
  // empty_ok is set.
  if (empty_ok && trim(req.body).empty()) return json::object();
  // A browser sends other types across sites without asking first.
  if (!json_typed(req)) return std::unexpected(HttpError{415, std::string(kNotJsonType)});
  auto value = parse_outside_json(req.body);
  if (!value) return std::unexpected(HttpError{400, value.error()});
  if (!value->is_object()) return std::unexpected(HttpError{400, std::string(kNotJsonObject)});
  return std::move(*value);
}

std::expected<std::string, HttpError> required_text(const json& body, const std::string& key,
                                                    bool trim_it) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::unexpected(HttpError{400, "缺少字段 " + key});
  if (!it->is_string()) return std::unexpected(HttpError{400, "字段 " + key + " 必须是字符串"});
  // Without trim_it a value of only spaces passes the empty check below and is returned as it
  // stands.
  std::string value = trim_it ? trim(it->get<std::string>()) : it->get<std::string>();
  if (value.empty()) return std::unexpected(HttpError{400, "字段 " + key + " 不能为空"});
  return value;
}

std::expected<std::optional<std::string>, HttpError> optional_text(const json& body,
                                                                   const std::string& key) {
  const auto it = body.find(key);
  // Absent and null mean the same here, but an empty string is returned as a value.
  // optional_trimmed goes further and treats blank text as absent too.
  if (it == body.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(HttpError{400, "字段 " + key + " 必须是字符串"});
  return std::optional<std::string>{it->get<std::string>()};
}

std::expected<std::optional<std::string>, HttpError> optional_trimmed(const json& body,
                                                                      const std::string& key) {
  auto v = optional_text(body, key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::optional<std::string>{};
  auto t = trim(**v);
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(t)};
}

std::string trim(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n";
  const auto start = text.find_first_not_of(ws);
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(ws);
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace platform_dev
