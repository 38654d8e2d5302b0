// Small POSIX helpers shared by the store, the lock and the commands.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane_session::detail {

// Owns one file descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int release() noexcept;
  void reset() noexcept;
  // Closes now and reports a failure of close(2) as an errno value (0 if none).
  [[nodiscard]] int close_checked() noexcept;

 private:
  int fd_ = -1;
};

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

[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// Creates `dir` when missing, sets its mode to 0700 (failure ignored) and
// refuses it when another user owns it or may write to it: "create <dir>: …"
// or "unsafe runtime directory <dir>: …".
[[nodiscard]] std::expected<void, std::string> prepare_private_dir(
    const std::filesystem::path& dir);

// True when any directory entry (a dangling link too) has this name.
[[nodiscard]] bool entry_exists(const std::filesystem::path& path) noexcept;

}  // namespace orvane_session::detail
