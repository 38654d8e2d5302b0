#pragma once
// Context handed to the backend request helper (engine/api_http.h).

#include <string>

namespace orvane_cmd::registry {

// Plain value; copy freely between threads.
struct CommandCtx {
  // Name of the local profile a command runs for; the control daemon leaves it empty.
  std::string profile;
  // Backend API base URL; empty selects the helper's default.
  std::string api_base;
  // Bearer token; empty makes the helper take one from the shared session.
  std::string token;
  // Product word of the daemon (or tool) on whose behalf the request is made.
  std::string daemon_name;
};

}  // namespace orvane_cmd::registry
