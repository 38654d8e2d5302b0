#pragma once
// IP addresses and CIDR ranges, IPv4 and IPv6 in one form: every address is
// 16 bytes, an IPv4 address mapped into ::ffff:0:0/96, so one comparison
// orders both families and a range is a closed interval [first, last].
//
// Parsing is strict: IPv4 is four dot-separated groups of one to three
// digits, each at most 255; IPv6 is RFC 4291 text (one "::" at most, an
// IPv4 tail allowed, no zone). A range is an address, "/" and a prefix
// length (0-32 for IPv4, 0-128 for IPv6) or the address alone. Surrounding
// spaces are ignored. Host bits below the prefix are cleared, so
// "10.1.2.3/8" is 10.0.0.0 - 10.255.255.255.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform_dev::ip {

using Address = std::array<std::uint8_t, 16>;

struct Range {
  Address first{};
  Address last{};
  bool v4 = false;
  int prefix = 0;  // within its own family

  [[nodiscard]] bool contains(const Address& a) const { return first <= a && a <= last; }
};

[[nodiscard]] std::optional<Address> parse_address(std::string_view text);
[[nodiscard]] std::optional<Range> parse_range(std::string_view text);

[[nodiscard]] bool is_v4(const Address& a);
// The IPv4 address as a 32-bit number (most significant byte first); only
// for IPv4 addresses.
[[nodiscard]] std::uint32_t v4_number(const Address& a);
// Dotted quad for IPv4, RFC 5952 text for IPv6.
[[nodiscard]] std::string to_text(const Address& a);
// "a.b.c.d/n" or "x::/n" with the cleared host bits.
[[nodiscard]] std::string to_text(const Range& r);

}  // namespace platform_dev::ip
