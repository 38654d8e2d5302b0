// Addresses and CIDR ranges of both families: what is accepted, the interval
// a range covers, and the texts and numbers shown for them.
#include "platform_dev/ip_range.h"

#include <gtest/gtest.h>

namespace platform_dev::ip {
namespace {

// Checks the parsing, interval and text rules for IPv4 and IPv6 by calling the library directly,
// with no server. Text goes through parse_range or parse_address, and the result is then tested
// with contains, printed with to_text or turned into a number. Both parsers give an optional-like
// result that must hold a value before it is dereferenced.
TEST(IpRange, AcceptsWhatIsWellFormedAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Blanks around the whole text are dropped, but one before the slash is refused. The prefix may
  // reach 32 for IPv4 and 128 for IPv6, and an IPv6 text may hold only one "::".
  const std::vector<Case> cases = {
      {"1.2.3.4", true},
      {"  1.2.3.4  ", true},
      {" 10.0.0.0/8 ", true},
      {"0.0.0.0/0", true},
      {"255.255.255.255/32", true},
      {"10.0.0.0/33", false},
      {"1.2.3.256", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.", false},
      {"1..3.4", false},
      {"0001.2.3.4", false},
      {"1.2.3.4/", false},
      {"1.2.3.4/-1", false},
      {"1.2.3.4/8/8", false},
      {"1.2.3.4 /8", false},
      {"a.b.c.d", false},
      {"", false},
      {"::", true},
      {"::1", true},
      {"2001:db8::/32", true},
      {"2001:db8:0:0:0:0:0:1/128", true},
      {"::ffff:1.2.3.4", true},
      {"2001:db8::/129", false},
      {"2001:db8:::1", false},
      {"2001::db8::1", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"2001:db8::12345", false},
      {"fe80::1%eth0", false},
      {"2001:db8::g", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_range(c.text).has_value(), c.ok) << c.text;
}

TEST(IpRange, CoversItsIntervalInItsOwnFamily) {
  const auto r8 = parse_range("10.1.2.3/8");
  ASSERT_TRUE(r8);
  EXPECT_EQ(to_text(*r8), "10.0.0.0/8");
  EXPECT_EQ(to_text(r8->last), "10.255.255.255");
  EXPECT_TRUE(r8->contains(*parse_address("10.200.0.1")));
  EXPECT_FALSE(r8->contains(*parse_address("11.0.0.0")));
  // An IPv4 range never covers IPv6 addresses, even /0.
  const auto all4 = parse_range("0.0.0.0/0");
  EXPECT_TRUE(all4->contains(*parse_address("255.255.255.255")));
  EXPECT_FALSE(all4->contains(*parse_address("2001:db8::1")));
  const auto v6 = parse_range("2001:db8:dead::/48");
  EXPECT_TRUE(v6->contains(*parse_address("2001:db8:dead:beef::1")));
  // /48 fixes the first three groups, and deae is the value right after dead, so this is the first
  // address past the range.
  EXPECT_FALSE(v6->contains(*parse_address("2001:db8:deae::")));
  EXPECT_EQ(to_text(v6->last), "2001:db8:dead:ffff:ffff:ffff:ffff:ffff");
  // Without a prefix the range is that single address.
  EXPECT_TRUE(parse_range("1.2.3.4")->contains(*parse_address("1.2.3.4")));
  EXPECT_FALSE(parse_range("1.2.3.4")->contains(*parse_address("1.2.3.5")));
}

TEST(IpRange, TextsAndNumbers) {
  // Above 128.0.0.0 the top bit is set: the number must stay unsigned.
  EXPECT_EQ(v4_number(*parse_address("200.1.2.3")), 3355509251u);
  EXPECT_EQ(v4_number(*parse_address("255.255.255.255")), 4294967295u);
  // Two zero runs of equal length: the first is shortened and the second written out.
  EXPECT_EQ(to_text(*parse_address("2001:0db8:0000:0000:0001:0000:0000:0001")),
            "2001:db8::1:0:0:1");
  EXPECT_EQ(to_text(*parse_address("::")), "::");
  EXPECT_EQ(to_text(*parse_address("1::")), "1::");
  // An IPv4-mapped address is treated as IPv4 and printed in dotted form.
  EXPECT_EQ(to_text(*parse_address("::ffff:1.2.3.4")), "1.2.3.4");
  EXPECT_TRUE(is_v4(*parse_address("::ffff:1.2.3.4")));
  // Leading zeros alone do not make an address IPv4; the ffff group is needed.
  EXPECT_FALSE(is_v4(*parse_address("::1")));
}

}  // namespace
}  // namespace platform_dev::ip
