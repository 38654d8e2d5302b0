// Secrets from the system's secure random source.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace orvane_base {

// `bytes` random bytes as 2 * bytes lowercase hex digits. The error is
// "secure random source failed: <system error>".
[[nodiscard]] std::expected<std::string, std::string> random_hex(std::size_t bytes);

}  // namespace orvane_base
