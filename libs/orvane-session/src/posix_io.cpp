/*
 * Thin wrappers over POSIX file calls that turn failures into text naming the operation, the path
 * and the system error. Descriptors sit in a UniqueFd, so early returns close them too. Whole-file
 * writing and reading loop until everything is transferred, and directory preparation ends with an
 * ownership and permission check.
 */
#include "posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "orvane_base/private_dir.h"

namespace orvane_session::detail {

std::string io_message(std::string_view what, const std::filesystem::path& path, int err) {
  std::string out(what);
  out += ' ';
  out += path.string();
  out += ": ";
  out += std::strerror(err);
  return out;
}

// A write may accept only part of the data: if 4 of 10 bytes are taken, the next round sends the
// remaining 6. An interrupted call is simply repeated.
int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, int flags, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode)));
  if (!fd.valid()) return std::unexpected(io_message("open", path, errno));
  if (const int err = write_all(fd.get(), bytes); err != 0) {
    return std::unexpected(io_message("write", path, err));
  }
  // Some file systems report a failed write only at close, so the close result counts as part of
  // the write.
  if (const int err = fd.close_checked(); err != 0) {
    return std::unexpected(io_message("close", path, err));
  }
  return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(io_message("open", path, errno));
  const auto too_large = [&] {
    return "read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes";
  };
  struct stat st {};
  // Turns away a file already known to be too large before reading any of it. A failed fstat or a
  // size of 0 is not trusted as an answer; the loop below does its own counting.
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::unexpected(too_large());
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_message("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Checked after each chunk, so the buffer exceeds the limit by at most one 8192-byte read. A
    // file of exactly max_bytes is accepted.
    if (out.size() > max_bytes) return std::unexpected(too_large());  // grew meanwhile
  }
  return out;
}

std::expected<void, std::string> prepare_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(io_message("create", dir, ec.value()));
  (void)::chmod(dir.c_str(), 0700);
  // The chmod result can be ignored because this check looks at the directory as it actually is
  // afterwards.
  if (auto safe = orvane_base::check_private_dir(dir); !safe) {
    return std::unexpected("unsafe runtime directory " + safe.error());
  }
  return {};
}

bool entry_exists(const std::filesystem::path& path) noexcept {
  struct stat st {};
  // Uses lstat so that a link is examined itself and not its target. Any lstat failure counts as
  // absent.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace orvane_session::detail
