#pragma once
// Control requests: the body of every POST /control, its authentication, and
// the split between forwarded backend requests (kind "api") and the
// application's own handler (every other kind).
//
// Answers are JSON with status 200, 400 or 401; an error is {"error": text}.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "orvane_cmd/daemon/auth_store.h"

namespace orvane_cmd::daemon {

using Json = nlohmann::json;

// The application-specific part of the server. handle() runs on the runtime's
// worker threads, possibly for several requests at once, so implementations must
// be safe to share between threads. Failures are error texts, answered as 400.
class ControlHandler {
 public:
  virtual ~ControlHandler() = default;
  virtual boost::asio::awaitable<std::expected<Json, std::string>> handle(std::string kind,
                                                                          std::string target,
                                                                          Json args) = 0;
};

// Shared read-only by all requests for the life of the server; only the
// credential store behind it changes.
struct DaemonState {
  std::string control_token;
  std::string daemon_name;
  std::shared_ptr<ControlHandler> handler;
  AuthStore auth;
};

struct ControlReq {
  std::string token;
  std::string kind;
  std::string target;  // default ""
  Json args;           // default null
  std::string method;  // default ""
  std::string path;    // default ""
  Json body;           // default null
};

// Decodes a parsed body, moving "args" and "body" out of it: nothing a caller
// sends is copied before its token is checked. Unknown keys are ignored; a
// missing "token"/"kind" or a key of the wrong type is an error describing the
// key ("missing field `kind`").
[[nodiscard]] std::expected<ControlReq, std::string> decode_control_req(Json body);

struct ControlAnswer {
  unsigned status = 200;
  Json body;
};

inline constexpr const char* kBadToken = "bad token";
inline constexpr const char* kNoDesktopAuth = "桌面端未登录(无当前用户凭证)";

// The token is compared in constant time. Never throws.
[[nodiscard]] boost::asio::awaitable<ControlAnswer> handle_control(
    std::shared_ptr<const DaemonState> state, ControlReq req);

[[nodiscard]] Json error_object(std::string message);

}  // namespace orvane_cmd::daemon
