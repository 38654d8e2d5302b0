/*
 * Sends one API request and returns the answer as JSON. http settles the base address and the
 * token, builds a CurlRequest, and runs both the session lookup and the transfer through
 * run_blocking, awaiting each. The body is then decoded to text and parsed. A 2xx answer is
 * returned as a value; other statuses become an error text holding the status and the body.
 */
#include "orvane_cmd/engine/api_http.h"

#include <exception>

#include "charset.h"
#include "orvane_base/json.h"
#include "orvane_cmd/engine/blocking.h"
#include "orvane_cmd/engine/curl_request.h"
#include "orvane_session/refresh.h"

namespace orvane_cmd::engine::api_http {

namespace {

using Json = nlohmann::json;

bool is_tchar(unsigned char c) {
  if (std::isalnum(c)) return true;
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return kExtra.find(static_cast<char>(c)) != std::string_view::npos;
}

// Text that is not JSON is wrapped instead of failing, so a plain ok becomes {"raw": "ok"}.
Json parse_or_raw(const std::string& text) {
  auto value = orvane_base::parse_json(text);
  if (!value) return Json{{"raw", text}};
  return std::move(*value);
}

}  // namespace

bool is_method_token(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    // The cast matters because isalnum is undefined for negative char values.
    if (!is_tchar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Leaves one slash at the joint: base and "//a/b" give "base/a/b", and an empty path gives
// "base/".
std::string join_url(std::string_view normalized_base, std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string url(normalized_base);
  url += '/';
  url += path;
  return url;
}

boost::asio::awaitable<std::expected<Json, std::string>> http(registry::CommandCtx ctx,
                                                              std::string method, std::string path,
                                                              Json body) {
  std::string base = normalize_base(ctx.api_base.empty() ? kDefaultApiBase : ctx.api_base);

  std::string token = std::move(ctx.token);
  if (token.empty()) {
    // Only a starting value; the await below replaces it or the catch returns.
    orvane_session::Result<std::string> got =
        std::unexpected(orvane_session::SessionError::no_session());
    try {
      auto task = run_blocking([base] { return orvane_session::get_valid_token("cli", base); });
      got = co_await std::move(task);
    } catch (const std::exception& e) {
      co_return std::unexpected(std::string("token 任务失败: ") + e.what());
    }
    if (!got) co_return std::unexpected(got.error().display());
    token = std::move(*got);
  }

  std::string url = join_url(base, path);
  // A space or line break in the method would otherwise end up in the request line.
  if (!is_method_token(method)) co_return std::unexpected("非法 HTTP method: " + method);

  CurlRequest request;
  request.method = std::move(method);
  request.url = url;
  if (!token.empty()) request.headers.push_back("Authorization: Bearer " + token);
  // JSON null means no body and no content type, while an empty object is still sent as "{}".
  if (!body.is_null()) {
    request.headers.emplace_back("Content-Type: application/json");
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  std::expected<CurlResponse, std::string> response = std::unexpected(std::string());
  try {
    // The request is moved into the task, so url is kept separately for the error messages below.
    auto task =
        run_blocking([request = std::move(request)] { return perform_keeping_status(request); });
    response = co_await std::move(task);
  } catch (const std::exception& e) {
    response = std::unexpected(std::string(e.what()));
  }
  if (!response) co_return std::unexpected("HTTP 失败 [" + url + "]: " + response.error());
  const bool success = response->status >= 200 && response->status <= 299;
  // A cut-off success is not a value; a cut-off refusal still tells its status.
  if (response->incomplete && success) {
    co_return std::unexpected("HTTP 失败 [" + url + "]: " + *response->incomplete);
  }

  // Done for refusals too, so that the error text can carry the server's own explanation.
  Json value = parse_or_raw(decode_text(response->body, response->content_type));
  if (success) co_return value;
  co_return std::unexpected("HTTP " + status_text(response->status) + ": " +
                            value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace orvane_cmd::engine::api_http
