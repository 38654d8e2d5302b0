#include "platform_dev/url.h"

#include <cctype>

namespace platform_dev {
namespace {

bool alpha(char c) {
  // The cast matters: passing a negative char to the cctype functions is undefined.
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool hex_digit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool scheme_char(char c) {
  return alpha(c) || digit(c) || c == '+' || c == '-' || c == '.';
}
bool host_char(char c) {
  return alpha(c) || digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The characters a path, query or fragment may hold besides percent escapes.
bool rest_char(char c) {
  if (alpha(c) || digit(c)) return true;
  constexpr std::string_view others = "-._~!$&'()*+,;=:@/?";
  return others.find(c) != std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // At least one character must stand between the brackets, so "[]" is refused and "[::1]"
    // passes. Only the kinds of character are checked.
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!hex_digit(c) && c != ':' && c != '.') return false;
    return true;
  }
  for (char c : host)
    if (!host_char(c)) return false;
  return true;
}

bool valid_port(std::string_view port) {
  // Five digits at most keep the sum within unsigned; 65535 passes and 65536 does not. A colon
  // with nothing after it is refused.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (!digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

bool valid_rest(std::string_view rest) {
  bool fragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '%') {
      // An escape needs two hex digits after it: "%41" passes, while "%4" at the end fails the
      // length test before anything past the end is read.
      if (i + 2 >= rest.size() || !hex_digit(rest[i + 1]) || !hex_digit(rest[i + 2])) return false;
      i += 2;
    } else if (c == '#') {
      // The first '#' starts the fragment, and a second one is not allowed inside it.
      if (fragment) return false;
      fragment = true;
    } else if (!rest_char(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  const auto colon = text.find("://");
  // The earlier tests ensure the text is not empty before front() is called.
  if (colon == std::string_view::npos || colon == 0 || !alpha(text.front())) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  for (char c : scheme)
    if (!scheme_char(c)) return std::nullopt;
  const auto after = text.substr(colon + 3);
  const auto end = after.find_first_of("/?#");
  const auto authority = after.substr(0, end);
  // With no path, query or fragment, end is npos, and substr would throw on it.
  const auto rest = end == std::string_view::npos ? std::string_view{} : after.substr(end);
  // A port follows the last colon outside an IPv6 literal.
  const auto bracket = authority.rfind(']');
  auto port_colon = authority.rfind(':');
  // In "[::1]" the last colon lies before the bracket and belongs to the address, so there is no
  // port; in "[::1]:80" it lies after. An npos port_colon then makes host the whole authority.
  if (port_colon != std::string_view::npos && bracket != std::string_view::npos &&
      port_colon < bracket)
    port_colon = std::string_view::npos;
  const auto host = authority.substr(0, port_colon);
  if (!valid_host(host)) return std::nullopt;
  if (port_colon != std::string_view::npos && !valid_port(authority.substr(port_colon + 1)))
    return std::nullopt;
  if (!valid_rest(rest)) return std::nullopt;
  return AbsoluteUrl{lower(scheme) + "://" + lower(authority), std::string(rest)};
}

}  // namespace platform_dev
