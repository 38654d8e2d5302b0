/*
 * Builds the path of the .orvane directory under the user's home; it creates nothing, and a
 * missing home becomes an error text.
 */
#include "orvane_cmd/paths.h"

#include "orvane_base/home.h"

namespace orvane_cmd::paths {

std::expected<std::filesystem::path, std::string> home_dir() {
  auto home = orvane_base::home_dir();
  if (!home) return std::unexpected("OS user home directory is unavailable");
  return std::move(*home);
}

std::expected<std::filesystem::path, std::string> orvane_dir() {
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / ".orvane";
}

}  // namespace orvane_cmd::paths
