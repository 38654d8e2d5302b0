// Facts about the running process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvane_base {

// The running executable's absolute path. The error is the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace orvane_base
