/*
 * Parses IPv4 and IPv6 addresses and CIDR ranges into one 16-byte form, and writes them back as
 * text. An IPv4 address is held as an IPv4-mapped IPv6 address, with its four bytes at the end, so
 * both families share the same storage and bit arithmetic. A range becomes its first and last
 * address plus the prefix length as written. Parsing reports bad text as an empty optional.
 */
#include "platform_dev/ip_range.h"

#include <charconv>
#include <vector>

namespace platform_dev::ip {
namespace {

// The ::ffff:0:0/96 prefix. mapped() writes it and is_v4() looks for it, so the two must agree.
constexpr std::array<std::uint8_t, 12> kV4Mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool all_digits(std::string_view s) {
  // Empty text is refused here, which is what rejects "1..2.3" and a range ending in a bare slash.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::array<std::uint8_t, 4>> parse_v4(std::string_view s) {
  std::array<std::uint8_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto dot = s.find('.');
    const auto group = i < 3 ? s.substr(0, dot) : s;
    // The first three groups must each end in a dot. The last takes all the remaining text, so a
    // fifth group leaves a dot in it and fails the digit test. The three-character limit also
    // keeps the conversion from overflowing.
    if ((i < 3 && dot == std::string_view::npos) || group.size() > 3 || !all_digits(group))
      return std::nullopt;
    unsigned value = 0;
    std::from_chars(group.data(), group.data() + group.size(), value);
    if (value > 255) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(value);
    if (i < 3) s.remove_prefix(dot + 1);
  }
  return out;
}

std::optional<std::uint16_t> parse_hextet(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  // Conversion stops at the first character that is not hex, so the end must be checked or "12g"
  // would pass as 0x12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Groups of one side of "::" (or of the whole text); an IPv4 tail counts as
// two groups and is only allowed last.
std::optional<std::vector<std::uint16_t>> parse_groups(std::string_view s, bool tail_allowed) {
  std::vector<std::uint16_t> out;
  // No text means no groups, as on the left of "::1". An empty group after a colon is different:
  // it reaches parse_hextet and is refused, so "1:" fails.
  if (s.empty()) return out;
  for (;;) {
    const auto colon = s.find(':');
    const auto part = s.substr(0, colon);
    if (colon == std::string_view::npos && tail_allowed && part.find('.') != part.npos) {
      auto v4 = parse_v4(part);
      if (!v4) return std::nullopt;
      out.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      out.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      return out;
    }
    auto h = parse_hextet(part);
    if (!h) return std::nullopt;
    out.push_back(*h);
    if (colon == std::string_view::npos) return out;
    s.remove_prefix(colon + 1);
  }
}

std::optional<Address> parse_v6(std::string_view s) {
  std::vector<std::uint16_t> head, tail;
  const auto gap = s.find("::");
  if (gap == std::string_view::npos) {
    auto all = parse_groups(s, true);
    if (!all || all->size() != 8) return std::nullopt;
    head = std::move(*all);
  } else {
    // Searching from gap + 1 finds a second "::" and also an overlapping one, so ":::" is refused
    // too.
    if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    // An IPv4 tail may only end the whole address, so it is not allowed to the left of the gap.
    auto h = parse_groups(s.substr(0, gap), false);
    auto t = parse_groups(s.substr(gap + 2), true);
    // At most seven written groups, so "::" stands for at least one zero group.
    if (!h || !t || h->size() + t->size() > 7) return std::nullopt;
    head = std::move(*h);
    tail = std::move(*t);
  }
  Address out{};
  for (std::size_t i = 0; i < head.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(head[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(head[i] & 0xff);
  }
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // The tail is aligned to the end of the address and the bytes between stay zero. For "::1" the
    // single tail group lands at 16 - 2 = 14, filling bytes 14 and 15.
    const auto at = 16 - 2 * (tail.size() - i);
    out[at] = static_cast<std::uint8_t>(tail[i] >> 8);
    out[at + 1] = static_cast<std::uint8_t>(tail[i] & 0xff);
  }
  return out;
}

Address mapped(const std::array<std::uint8_t, 4>& v4) {
  Address out{};
  std::copy(kV4Mapped.begin(), kV4Mapped.end(), out.begin());
  std::copy(v4.begin(), v4.end(), out.begin() + 12);
  return out;
}

}  // namespace

bool is_v4(const Address& a) {
  return std::equal(kV4Mapped.begin(), kV4Mapped.end(), a.begin());
}

// Reads only the last four bytes, so the result is an IPv4 number only when is_v4() holds for the
// address.
std::uint32_t v4_number(const Address& a) {
  return static_cast<std::uint32_t>(a[12]) << 24 | static_cast<std::uint32_t>(a[13]) << 16 |
         static_cast<std::uint32_t>(a[14]) << 8 | a[15];
}

std::optional<Address> parse_address(std::string_view text) {
  text = strip(text);
  if (text.find(':') != std::string_view::npos) return parse_v6(text);
  auto v4 = parse_v4(text);
  if (!v4) return std::nullopt;
  return mapped(*v4);
}

std::optional<Range> parse_range(std::string_view text) {
  text = strip(text);
  if (text.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  const auto slash = text.find('/');
  auto address = parse_address(text.substr(0, slash));
  if (!address) return std::nullopt;
  Range r;
  // The family follows the notation as well as the bytes: a mapped address written with colons
  // takes a prefix of up to 128, not 32.
  r.v4 = is_v4(*address) && text.substr(0, slash).find(':') == std::string_view::npos;
  const int width = r.v4 ? 32 : 128;
  // Without a slash the range is the single address.
  r.prefix = width;
  if (slash != std::string_view::npos) {
    const auto len = text.substr(slash + 1);
    if (len.size() > 3 || !all_digits(len)) return std::nullopt;
    std::from_chars(len.data(), len.data() + len.size(), r.prefix);
    if (r.prefix > width) return std::nullopt;
  }
  const int keep = r.prefix + (r.v4 ? 96 : 0);  // leading bits kept of the 128
  r.first = *address;
  r.last = *address;
  for (int bit = keep; bit < 128; ++bit) {
    // Bit 0 is the top bit of byte 0, so the mask moves right as the bit number grows.
    const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    r.first[bit / 8] &= static_cast<std::uint8_t>(~mask);
    r.last[bit / 8] |= mask;
  }
  return r;
}

std::string to_text(const Address& a) {
  if (is_v4(a))
    return std::to_string(a[12]) + "." + std::to_string(a[13]) + "." + std::to_string(a[14]) + "." +
           std::to_string(a[15]);
  std::array<std::uint16_t, 8> g{};
  for (std::size_t i = 0; i < 8; ++i)
    g[i] = static_cast<std::uint16_t>(a[2 * i] << 8 | a[2 * i + 1]);
  // The longest run of two or more zero groups becomes "::" (the first such run on a tie).
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // Starting best_len at 1 leaves a lone zero group written as 0, and the strict comparison
    // keeps the earlier of two equal runs.
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += "::";
      // The loop's own ++i takes the last step over the run. With groups 2001:db8:0:0:0:0:0:1,
      // best is 2 and best_len is 5, so i goes to 6, then 7, and the text is 2001:db8::1.
      i += best_len - 1;
      continue;
    }
    // After "::" no further separator is needed.
    if (!out.empty() && out.back() != ':') out += ':';
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, g[i], 16);
    out.append(buf, end);
  }
  return out;
}

std::string to_text(const Range& r) {
  return to_text(r.first) + "/" + std::to_string(r.prefix);
}

}  // namespace platform_dev::ip
