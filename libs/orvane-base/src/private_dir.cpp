/*
 * Checks or sets the permissions that keep a directory to its owner. check_private_dir only
 * inspects, and judges the directory itself, not its contents or parents. make_private_tree
 * creates the directory and then changes modes from the top down, stopping at the first failure.
 */
#include "orvane_base/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane_base {

std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  // stat follows a link, so the owner and mode tested are those of its target.
  if (::stat(dir.c_str(), &st) != 0)
    return std::unexpected(dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + ": " + std::strerror(ENOTDIR));
  if (st.st_uid != ::geteuid()) {
    return std::unexpected(dir.string() + ": not owned by the current user");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(dir.string() + ": writable by other users");
  }
  return {};
}

std::expected<void, std::string> make_private_tree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(dir.string() + ": " + ec.message());
  if (::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(dir.string() + ": " + std::strerror(errno));
  }
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    // Leaves before increment can overwrite ec, so the check after the loop still sees the
    // failure.
    if (ec) break;
    mode_t mode = 0;
    if (fs::is_directory(status)) {
      // The walk enters a directory only at the next increment, when its owner already has full
      // access.
      mode = 0700;
    } else if (fs::is_regular_file(status)) {
      mode = 0600;
    } else {
      continue;
    }
    if (::chmod(it->path().c_str(), mode) != 0) {
      return std::unexpected(it->path().string() + ": " + std::strerror(errno));
    }
  }
  if (ec) return std::unexpected(dir.string() + ": " + ec.message());
  return {};
}

}  // namespace orvane_base
