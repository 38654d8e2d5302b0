#pragma once
// Installs the command-line tool into ~/.local/bin/orvane for the current user.
//
// Best effort: nothing is logged; failures only make the results false or empty.
// Safe to call from any thread; temporary names never clash (process id plus a
// process-wide counter, then exclusive creation).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace orvane_cmd::cli_install {

// "orvane-<arch>-<target triple rest><exe suffix>", e.g. "orvane-x86_64-unknown-linux-gnu".
[[nodiscard]] std::string tool_file_name();

// ~/.local/bin/orvane; nothing when the home directory is unknown.
[[nodiscard]] std::optional<std::filesystem::path> destination();

// Copies the first readable candidate to destination(). Candidates:
// <resource_dir>/orvane (when known), then <source_dir>/binaries/<tool_file_name()>.
// Returns the destination, or nothing when nothing was installed.
[[nodiscard]] std::optional<std::filesystem::path> install_orvane_cli(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::filesystem::path& source_dir);

// True when the destination now holds the bytes of the first readable candidate.
// Only unreadable candidates are skipped; the first readable one decides. An
// identical destination is left untouched (no write, same modification time).
[[nodiscard]] bool copy_first_existing(std::span<const std::filesystem::path> candidates,
                                       const std::filesystem::path& destination);

// Writes bytes to a temporary file beside the destination (mode 0755, synced)
// and renames it over the destination, so readers never see a partial file.
// On failure the temporary file is removed and the destination is untouched.
[[nodiscard]] std::expected<void, std::error_code> atomic_replace(
    std::span<const char> bytes, const std::filesystem::path& destination);

// The counter value the next temporary name will use (for tests that plant a stale file).
[[nodiscard]] std::uint64_t peek_next_counter();

// ".orvane-cli-install-{pid}-{n}.tmp"
[[nodiscard]] std::string temp_file_name(std::uint64_t n);

}  // namespace orvane_cmd::cli_install
