#pragma once
// Per-user folders of the command library.

#include <expected>
#include <filesystem>
#include <string>

namespace orvane_cmd::paths {

// The user's home directory by orvane_base::home_dir's rule. Errors: "OS user
// home directory is unavailable".
[[nodiscard]] std::expected<std::filesystem::path, std::string> home_dir();

// ~/.orvane; no fallback when the home directory is unknown (same error as home_dir).
[[nodiscard]] std::expected<std::filesystem::path, std::string> orvane_dir();

}  // namespace orvane_cmd::paths
