#pragma once
// The control token and the two endpoint files through which local tools find
// the control server: "<name>-app.port" and "<name>-app.token" in ~/.orvane/runtime.
//
// Both files are replaced at every start by new files of mode 0600 (written
// aside, then renamed over the old ones); directories created on the way get
// 0700, and a directory not owned by the user or writable by others is
// refused. A reader sees the old or the new file, and the port file may be
// newer than the token file for a moment; a reader that fails should retry.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvane_cmd::daemon {

// 32 bytes from the system's secure random source as 64 lowercase hex digits.
// Errors carry the system's error text.
[[nodiscard]] std::expected<std::string, std::string> gen_token();

// ~/.orvane/runtime; the session runtime-directory override does not move it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> endpoint_dir();

// Errors are the file system's own error texts.
[[nodiscard]] std::expected<void, std::string> write_endpoint_to(const std::filesystem::path& dir,
                                                                 const std::string& name,
                                                                 std::uint16_t port,
                                                                 const std::string& token);
[[nodiscard]] std::expected<void, std::string> write_endpoint(const std::string& name,
                                                              std::uint16_t port,
                                                              const std::string& token);

struct Endpoint {
  std::uint16_t port = 0;
  std::string token;
};

// Reads both files of the named daemon. Errors name the file and the cause; a
// file that is empty or not a port number is reported like a missing one.
[[nodiscard]] std::expected<Endpoint, std::string> read_endpoint_from(
    const std::filesystem::path& dir, const std::string& name);

}  // namespace orvane_cmd::daemon
