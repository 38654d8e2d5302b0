#pragma once
// Private files of the data folder: created 0600 through a temporary file and
// a rename, so a reader never sees half a secret.
#include <expected>
#include <optional>
#include <string>

namespace platform_dev::files {

// Creates the folder (and parents) with mode 0700 when it is missing, and
// narrows an existing folder of ours to 0700.
[[nodiscard]] std::expected<void, std::string> ensure_private_dir(const std::string& path);
[[nodiscard]] std::expected<void, std::string> write_private(const std::string& path,
                                                             const std::string& content);
[[nodiscard]] std::optional<std::string> read_text(const std::string& path);

// The signing secret of the folder, created at the first start.
[[nodiscard]] std::expected<std::string, std::string> signing_secret(const std::string& data_dir);

// The 32-byte key that seals stored secrets: read from `given` (hex), else
// from "secrets-key" in the data folder, created there at the first start.
[[nodiscard]] std::expected<std::string, std::string> secrets_key(
    const std::string& data_dir, const std::optional<std::string>& given);

}  // namespace platform_dev::files
