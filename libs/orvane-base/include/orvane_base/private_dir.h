// Directories that hold secrets for one user.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvane_base {

// Refuses `dir` when another local user could swap or plant files in it: it
// is not owned by the effective user, or group or others may write to it.
// The error names the directory: "<dir>: not owned by the current user",
// "<dir>: writable by other users", or the stat failure.
[[nodiscard]] std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir);

// Creates `dir` (and missing parents) and makes it and everything already in
// it private: directories 0700, files 0600. Links are left alone, not
// followed. The error is the first failure, naming its path.
[[nodiscard]] std::expected<void, std::string> make_private_tree(const std::filesystem::path& dir);

}  // namespace orvane_base
