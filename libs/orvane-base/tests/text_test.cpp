/*
 * Tests the ASCII and UTF-8 text helpers together with random_hex and executable_path. The text
 * checks use fixed byte strings, while the process checks depend on the system's randomness and on
 * the name of the running test binary.
 */
#include <gtest/gtest.h>

#include <set>

#include "orvane_base/process.h"
#include "orvane_base/random.h"
#include "orvane_base/text.h"

namespace orvane_base {
namespace {

TEST(Text, LowersAsciiOnly) {
  EXPECT_EQ(ascii_lower("Application/JSON; Charset=UTF-8"), "application/json; charset=utf-8");
  EXPECT_EQ(ascii_lower("\xC3\x84Z"), "\xC3\x84z");  // bytes above 0x7F stay
}

TEST(Text, Utf8SequencesAsTheStandardDefinesThem) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  // Length 0 means no valid sequence at the start. The last row holds a three-byte sequence cut
  // after two bytes, a lone continuation byte, a byte UTF-8 never uses and empty input.
  for (const Case c : {Case{"a", 1}, Case{"\xC3\xA4", 2}, Case{"\xE4\xB8\xAD", 3},
                       Case{"\xF0\x9F\x98\x80", 4}, Case{"\xC0\xAF", 0},  // overlong
                       Case{"\xE0\x80\xAF", 0}, Case{"\xED\xA0\x80", 0},  // surrogate
                       Case{"\xF4\x90\x80\x80", 0},                       // above U+10FFFF
                       Case{"\xE4\xB8", 0}, Case{"\x80", 0}, Case{"\xFF", 0}, Case{"", 0}}) {
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << testing::PrintToString(c.bytes);
  }
  EXPECT_TRUE(is_valid_utf8("中文 and ascii"));
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_FALSE(is_valid_utf8("ok\xFF"));
}

TEST(Process, RandomHexAndExecutablePath) {
  // Each of the 32 bytes becomes two digits, hence 64. The set would end up smaller than four if
  // any value repeated.
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto hex = random_hex(32);
    ASSERT_TRUE(hex) << hex.error();
    EXPECT_EQ(hex->size(), 64u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*hex);
  }
  EXPECT_EQ(seen.size(), 4u);
  auto exe = executable_path();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->filename(), "orvane_base_test");
}

}  // namespace
}  // namespace orvane_base
