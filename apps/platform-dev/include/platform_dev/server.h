#pragma once
// The HTTP server: Boost.Beast on one network thread, the handlers (but the
// quick reads, see Route::quick) on a pool of named worker threads. Each
// connection is served on its own strand; answers carry the CORS headers for
// allowed origins; event-stream answers stay open and relay the user's live
// events. One line per request goes to standard error (method, path without
// query, status, milliseconds).
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform_dev/app.h"

namespace platform_dev {

class Server {
 public:
  explicit Server(App& app);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; answers the bound port (useful with port 0).
  [[nodiscard]] std::expected<std::uint16_t, std::string> listen(const std::string& host,
                                                                 std::uint16_t port);
  // Serves until SIGINT or SIGTERM, on `threads` threads: the caller's for
  // the network, the others (at least one) for the handlers.
  // Unblocks those two signals, which main() blocks while it starts up.
  void run(int threads);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The answer to one request, CORS preflight included. Exposed for the server
// only; handlers never call it.
[[nodiscard]] Reply handle_request(App& app, const Request& req);
// The CORS headers for the request's origin (none when it is not allowed).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> cors_headers(const App& app,
                                                                            const Request& req);

}  // namespace platform_dev
