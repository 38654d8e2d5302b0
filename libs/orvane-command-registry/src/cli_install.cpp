/*
 * Installs the command-line tool by copying the first readable candidate over the user's
 * destination. install_orvane_cli builds the candidate list, copy_first_existing picks one and
 * skips the write when the contents already match, and atomic_replace writes a temporary file and
 * renames it into place. Threads share only the counter behind the temporary names. Detailed error
 * codes stop at copy_first_existing, which reduces them to a bool.
 */
#include "orvane_cmd/cli_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "orvane_base/unique_fd.h"
#include "orvane_cmd/paths.h"

namespace orvane_cmd::cli_install {

namespace fs = std::filesystem;

namespace {

// fetch_add hands each caller its own number, so two threads in one process never try the same
// temporary name.
std::atomic<std::uint64_t> next_counter{0};

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
#error "unsupported processor architecture"
#endif

#if defined(__APPLE__)
constexpr const char* kTargetRest = "apple-darwin";
#else
constexpr const char* kTargetRest = "unknown-linux-gnu";
#endif

// An empty file yields an empty vector, not nullopt, so it still counts as readable.
std::optional<std::vector<char>> read_all(const fs::path& path) {
  orvane_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::vector<char> bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;  // a directory ends up here too (EISDIR)
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code last_error() {
  return {errno, std::system_category()};
}

std::expected<void, std::error_code> write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // write may accept only part of the data; the loop goes on with the remainder.
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::string tool_file_name() {
  return std::string("orvane-") + kArch + "-" + kTargetRest;
}

std::uint64_t peek_next_counter() {
  return next_counter.load();
}

std::string temp_file_name(std::uint64_t n) {
  return ".orvane-cli-install-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

std::expected<void, std::error_code> atomic_replace(std::span<const char> bytes,
                                                    const fs::path& destination) {
  fs::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  fs::path temp;
  orvane_base::UniqueFd fd;
  for (;;) {
    // The temporary file sits in the destination's folder because rename cannot cross file
    // systems.
    temp = folder / temp_file_name(next_counter.fetch_add(1));
    fd = orvane_base::UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) break;
    // A leftover file with the same name only costs a number: if n exists, the next pass tries n +
    // 1. Other errors end the attempt.
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  // The order matters: contents and mode are complete and synced before the rename makes the file
  // visible. fchmod is needed because open's 0666 lacks the execute bits and is narrowed by the
  // umask, while fchmod ignores the umask.
  auto finish = [&]() -> std::expected<void, std::error_code> {
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    if (::fchmod(fd.get(), 0755) != 0) return std::unexpected(last_error());
    if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
    if (const int err = fd.close_checked(); err != 0) {
      return std::unexpected(std::error_code(err, std::system_category()));
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) return std::unexpected(last_error());
    return {};
  };
  auto result = finish();
  if (!result) {
    fd.reset();
    ::unlink(temp.c_str());
  }
  return result;
}

bool copy_first_existing(std::span<const fs::path> candidates, const fs::path& destination) {
  for (const fs::path& candidate : candidates) {
    auto bytes = read_all(candidate);
    if (!bytes) continue;
    // A missing or unreadable destination gives nullopt here and falls through to the write.
    if (auto current = read_all(destination); current && *current == *bytes) return true;
    std::error_code ec;
    if (fs::path folder = destination.parent_path(); !folder.empty()) {
      fs::create_directories(folder, ec);
      if (ec) return false;
    }
    return atomic_replace(*bytes, destination).has_value();
  }
  return false;
}

std::optional<fs::path> destination() {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "bin" / "orvane";
}

std::optional<fs::path> install_orvane_cli(const std::optional<fs::path>& resource_dir,
                                           const fs::path& source_dir) {
  auto target = destination();
  if (!target) return std::nullopt;
  const fs::path& destination = *target;
  std::vector<fs::path> candidates;
  // Order is priority: a readable copy in the resource folder wins over the one under binaries.
  if (resource_dir) candidates.push_back(*resource_dir / "orvane");
  candidates.push_back(source_dir / "binaries" / tool_file_name());
  if (!copy_first_existing(candidates, destination)) return std::nullopt;
  return destination;
}

}  // namespace orvane_cmd::cli_install
