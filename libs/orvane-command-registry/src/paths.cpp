#include "orvane_cmd/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvane_cmd::paths {

namespace {
constexpr const char* kNoHome = "OS user home directory is unavailable";

std::string passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}
}  // namespace

std::expected<std::filesystem::path, std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  std::string dir = passwd_home();
  if (dir.empty()) return std::unexpected(kNoHome);
  return std::filesystem::path(dir);
}

std::expected<std::filesystem::path, std::string> orvane_dir() {
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / ".orvane";
}

}  // namespace orvane_cmd::paths
