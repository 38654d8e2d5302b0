/*
 * Turns a JSON control request into a status and a JSON answer. decode_control_req checks the
 * shape and yields a ControlReq; handle_control compares its token before touching anything else,
 * then splits on kind. Kind "api" becomes an HTTP request made with the stored sign-in, and other
 * kinds go to the handler held in the shared state. An error returned by either branch is answered
 * with 400, a wrong token with 401.
 */
#include "orvane_cmd/daemon/control.h"

#include <openssl/crypto.h>

#include <exception>

#include "orvane_cmd/engine/api_http.h"
#include "orvane_cmd/registry.h"
#include "orvane_session/ipc.h"

namespace orvane_cmd::daemon {

namespace {

std::expected<void, std::string> take_string(const Json& body, const char* key, bool required,
                                             std::string& out) {
  auto it = body.find(key);
  if (it == body.end()) {
    if (required) return std::unexpected(std::string("missing field `") + key + "`");
    return {};
  }
  if (!it->is_string()) {
    return std::unexpected(orvane_session::argument_type_error(*it, "a string") + " for field `" +
                           key + "`");
  }
  out = it->get<std::string>();
  return {};
}

// The size test has to come first, because CRYPTO_memcmp reads expected.size() bytes from both
// buffers. Its running time does not depend on where the bytes differ.
bool same_secret(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

Json error_object(std::string message) {
  return Json{{"error", std::move(message)}};
}

std::expected<ControlReq, std::string> decode_control_req(Json body) {
  if (!body.is_object()) {
    return std::unexpected(orvane_session::argument_type_error(body, "struct ControlReq"));
  }
  ControlReq req;
  // Checked in this order, so a body lacking both token and kind reports token. An absent optional
  // field leaves its member as ControlReq set it.
  for (auto [key, required, out] :
       {std::tuple{"token", true, &req.token}, std::tuple{"kind", true, &req.kind},
        std::tuple{"target", false, &req.target}, std::tuple{"method", false, &req.method},
        std::tuple{"path", false, &req.path}}) {
    if (auto taken = take_string(body, key, required, *out); !taken) {
      return std::unexpected(taken.error());
    }
  }
  // args and body take any JSON type, so they are moved over without a type check.
  if (auto it = body.find("args"); it != body.end()) req.args = std::move(*it);
  if (auto it = body.find("body"); it != body.end()) req.body = std::move(*it);
  return req;
}

boost::asio::awaitable<ControlAnswer> handle_control(std::shared_ptr<const DaemonState> state,
                                                     ControlReq req) {
  if (!same_secret(req.token, state->control_token))
    co_return ControlAnswer{401, error_object(kBadToken)};

  if (req.kind != "api") {
    std::expected<Json, std::string> result = std::unexpected(std::string());
    try {
      auto task =
          state->handler->handle(std::move(req.kind), std::move(req.target), std::move(req.args));
      result = co_await std::move(task);
    } catch (const std::exception& e) {
      // Catches a throw from the handle() call as well as from the awaited task, so both become a
      // 400 answer.
      result = std::unexpected(std::string(e.what()));
    }
    if (!result) co_return ControlAnswer{400, error_object(std::move(result.error()))};
    co_return ControlAnswer{200, std::move(*result)};
  }

  // No store and a store without a sign-in end in the same answer.
  std::optional<UserAuth> auth = state->auth ? state->auth->get() : std::nullopt;
  if (!auth) co_return ControlAnswer{400, error_object(kNoDesktopAuth)};
  registry::CommandCtx ctx{"", std::move(auth->api_base), std::move(auth->token),
                           state->daemon_name};
  auto task = engine::api_http::http(std::move(ctx), std::move(req.method), std::move(req.path),
                                     std::move(req.body));
  auto result = co_await std::move(task);
  if (!result) co_return ControlAnswer{400, error_object(std::move(result.error()))};
  co_return ControlAnswer{200, std::move(*result)};
}

}  // namespace orvane_cmd::daemon
