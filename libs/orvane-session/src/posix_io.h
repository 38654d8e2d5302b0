// Small POSIX helpers shared by the store, the lock and the commands.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvane_base/unique_fd.h"

namespace orvane_session::detail {

using UniqueFd = orvane_base::UniqueFd;

// "<what> <path>: <strerror(err)>".
[[nodiscard]] std::string io_message(std::string_view what, const std::filesystem::path& path,
                                     int err);

// Writes every byte, retrying partial writes and EINTR; returns errno or 0.
[[nodiscard]] int write_all(int fd, std::string_view bytes) noexcept;

// Opens `path` with `flags | O_CLOEXEC | O_NOFOLLOW` and `mode`, writes
// `bytes`, closes: a link planted at `path` is refused, not followed.
// The error is an io_message.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::string_view bytes, int flags,
                                                          unsigned mode);

// Refuses a file longer than `max_bytes` without reading it whole.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes);

// Creates `dir` when missing, sets its mode to 0700 (failure ignored) and
// refuses it when another user owns it or may write to it: "create <dir>: …"
// or "unsafe runtime directory <dir>: …".
[[nodiscard]] std::expected<void, std::string> prepare_private_dir(
    const std::filesystem::path& dir);

// True when any directory entry (a dangling link too) has this name.
[[nodiscard]] bool entry_exists(const std::filesystem::path& path) noexcept;

}  // namespace orvane_session::detail
