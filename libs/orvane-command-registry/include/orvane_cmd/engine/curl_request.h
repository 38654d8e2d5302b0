#pragma once
// One blocking HTTP exchange with libcurl. Safe to call from any thread; each
// call owns its handle. Redirects are followed (http and https only).

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orvane_cmd::engine {

struct CurlRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;  // none: wait as long as it takes
};

struct CurlResponse {
  long status = 0;
  std::string content_type;  // empty when the answer had none
  std::string body;          // raw bytes
  // Set by perform_keeping_status when the status arrived but the body did
  // not arrive whole: the client's error text; body holds what was read.
  std::optional<std::string> incomplete;
};

// Errors are the client's description of the transport failure.
// An answer whose body could not be read whole is an error too.
[[nodiscard]] std::expected<CurlResponse, std::string> perform(const CurlRequest& request);

// As perform, but once a status has arrived a failure while reading the body
// yields the response with `incomplete` set.
[[nodiscard]] std::expected<CurlResponse, std::string> perform_keeping_status(
    const CurlRequest& request);

}  // namespace orvane_cmd::engine
