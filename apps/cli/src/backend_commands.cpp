// token and api: the backend through the shared session's token.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "cli.h"
#include "orvane_cmd/engine/api_http.h"
#include "orvane_cmd/engine/curl_request.h"
#include "orvane_session/refresh.h"

namespace orvane_cli {

namespace api = orvane_cmd::engine::api_http;

std::string api_base_of(const Args& args) {
  return api::normalize_base(args.value("--api-base").value_or(kBuildApiBase));
}

// The refresh token in the body is the only credential sent. A transport error and a status
// outside 200 to 299 both come back as errors, and the caller decides whether they matter.
std::expected<void, std::string> revoke_refresh_token(const std::string& base,
                                                      const std::string& refresh_token) {
  orvane_cmd::engine::CurlRequest request;
  request.method = "POST";
  request.url = base + "/auth/logout";
  request.headers.push_back("Content-Type: application/json");
  request.body = nlohmann::json{{"refreshToken", refresh_token}}.dump();
  // Bounds how long an unresponsive backend can hold up logout, since run_logout clears the
  // session only after this call returns.
  request.timeout = std::chrono::seconds(10);
  auto response = orvane_cmd::engine::perform(request);
  if (!response) return std::unexpected("HTTP 失败 [" + request.url + "]: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("HTTP " + std::to_string(response->status));
  }
  return {};
}

Outcome run_token(const Args& args) {
  std::string base = api_base_of(args);
  auto token = orvane_session::get_valid_token("cli", base);
  if (!token) return Failure{token.error().display()};
  print_line(*token);
  return std::nullopt;
}

Outcome run_api(const Args& args) {
  // Stays a JSON null when no BODY is given.
  nlohmann::json body;
  if (auto text = args.positional(2)) {
    auto parsed = parse_json_argument("BODY", *text);
    if (!parsed) return parsed.error();
    body = std::move(*parsed);
  }
  // No token of its own: the helper takes the shared session's and renews it when stale.
  orvane_cmd::registry::CommandCtx ctx{"", api_base_of(args), "", "cli"};

  boost::asio::io_context io;
  // Stands as the answer if run() returns without the completion handler having been called.
  std::expected<nlohmann::json, std::string> result = std::unexpected(std::string("no answer"));
  auto task = api::http(std::move(ctx), *args.positional(0), *args.positional(1), std::move(body));
  boost::asio::co_spawn(
      io, std::move(task),
      [&result](std::exception_ptr error, std::expected<nlohmann::json, std::string> r) {
        // An exception that escapes the coroutine arrives here as a pointer and becomes an
        // ordinary failure, reported like the others.
        result = error ? std::unexpected(std::string("request failed")) : std::move(r);
      });
  // co_spawn only queues the coroutine; the request happens inside this call, which blocks until
  // the handler has filled result.
  io.run();
  if (!result) return Failure{result.error()};
  print_json(nlohmann::ordered_json(*result));
  return std::nullopt;
}

}  // namespace orvane_cli
