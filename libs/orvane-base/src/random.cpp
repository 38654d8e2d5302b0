/*
 * Fills a buffer from getrandom and spells it out as hex, high half first, so byte 0xAF becomes
 * "af".
 */
#include "orvane_base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace orvane_base {

std::expected<std::string, std::string> random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    // May return fewer bytes than asked, so the loop goes on from filled until the buffer is full.
    const ssize_t n = ::getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("secure random source failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  // unsigned keeps c >> 4 within 0 to 15; a negative char would index before the table.
  for (unsigned char c : raw) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace orvane_base
