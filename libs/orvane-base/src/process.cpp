/*
 * Asks the platform for the program's path: dyld on Apple systems, the /proc/self/exe link
 * elsewhere.
 */
#include "orvane_base/process.h"

#include <cstdint>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace orvane_base {

std::expected<std::filesystem::path, std::string> executable_path() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // With a size of 0 this call only stores the needed length, terminator included, in size.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return std::unexpected("path too long");
  // Cuts the terminator off, which would otherwise become part of the path.
  path.resize(std::char_traits<char>::length(path.c_str()));
  return std::filesystem::path(path);
#else
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe;
#endif
}

}  // namespace orvane_base
