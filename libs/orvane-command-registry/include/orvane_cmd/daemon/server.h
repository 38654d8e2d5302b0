#pragma once
// The control server: plain HTTP on 127.0.0.1 at a port the system picks, one
// route (POST /control), its secret published through the endpoint files.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "orvane_cmd/daemon/auth_store.h"
#include "orvane_cmd/daemon/control.h"

namespace orvane_cmd::daemon {

// Binds, writes the endpoint files of `name`, starts serving in a detached task on
// the calling coroutine's executor and answers the port. Connections and requests
// run concurrently on that executor's threads; the server runs until the
// executor's context stops. Errors: "绑定 control server 失败: {}", the text of a
// failed local-address query, "写 endpoint 失败: {}".
[[nodiscard]] boost::asio::awaitable<std::expected<std::uint16_t, std::string>> serve(
    std::string name, std::shared_ptr<ControlHandler> handler, AuthStore auth);

}  // namespace orvane_cmd::daemon
