/*
 * Checks the strict JSON parser, the printers and the typed decoders. Input is first parsed, with
 * repeated keys refused, and the decoders then turn single values into integers, strings or lists,
 * or into a reason for refusing them. The tables keep parse errors apart from decoding errors.
 */
#include <gtest/gtest.h>

#include "orvane_session/json.h"

namespace orvane_session {
namespace {

using nlohmann::json;

// A key counts as repeated only within one object, so a nested object or the next array element
// may use the same name again. Equal values are no excuse: "a": 1 given twice is refused.
TEST(StrictJson, RefusesRepeatedKeysAtAnyDepthOnly) {
  struct Case {
    const char* text;
    const char* error_part;  // "" when it must parse
  };
  const Case cases[] = {
      {R"({"a": 1, "b": 2})", ""},
      {R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})", ""},  // same name, other object
      {R"({"a": 1, "a": 1})", "duplicate key `a`"},
      {R"({"x": {"a": 1, "b": {}, "a": 2}})", "duplicate key `a`"},
      {R"([{"k": 1}, {"k": 1, "k": 1}])", "duplicate key `k`"},
      {R"({"a": 1} {"b": 2})", "parse error"},
      {R"({"a": 1,})", "parse error"},
      {"", "parse error"},
  };
  for (const auto& c : cases) {
    // Both parsers must agree on accepting or refusing a text; the message is checked for the
    // ordered one only.
    auto ordered = parse_strict(c.text);
    auto plain = parse_strict_unordered(c.text);
    if (*c.error_part == '\0') {
      EXPECT_TRUE(ordered) << c.text << ": " << ordered.error();
      EXPECT_TRUE(plain) << c.text;
    } else {
      ASSERT_FALSE(ordered) << c.text;
      EXPECT_NE(ordered.error().find(c.error_part), std::string::npos) << ordered.error();
      EXPECT_FALSE(plain) << c.text;
    }
  }
}

TEST(StrictJson, KeepsKeyOrderAndReplacesInvalidUtf8OnOutput) {
  auto v = parse_strict(R"({"z": 1, "a": [true, null]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(dump_compact(*v), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(dump_pretty(*v), "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");
  // The byte 0xff cannot occur in UTF-8. Printing puts U+FFFD, the bytes EF BF BD, in its place
  // instead of throwing.
  nlohmann::ordered_json bad = std::string("a\xff");
  EXPECT_EQ(dump_compact(bad), "\"a\xEF\xBF\xBD\"");
}

TEST(StrictJson, IntegerDecodingRefusesFractionsAndOverflow) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // Both ends of the int64 range are accepted and the numbers one step beyond are refused. "1.0"
  // and "1e3" are whole in value but parse as floating point, so they are refused too.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.5", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"5\"", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = parse_strict_unordered(c.text);
    // These texts are all valid JSON, even the number above 64 bits; refusing them is the
    // decoder's task.
    ASSERT_TRUE(v) << c.text;
    auto got = decode_i64(*v);
    if (c.expected) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().rfind("expected a signed 64-bit integer, found ", 0), 0u)
          << got.error();
    }
  }
}

TEST(StrictJson, ReasonsNameBothTypesWithoutEchoingStrings) {
  EXPECT_EQ(decode_i64(json(1.5)).error(),
            "expected a signed 64-bit integer, found floating-point number `1.5`");
  // Numbers and booleans are quoted in the reason, but a string is only named by its type, so a
  // token cannot end up in an error message.
  EXPECT_EQ(decode_i64(json("secret")).error(), "expected a signed 64-bit integer, found a string");
  EXPECT_EQ(decode_string(json(5)).error(), "expected a string, found integer `5`");
  EXPECT_EQ(decode_string(json(nullptr)).error(), "expected a string, found null");
  EXPECT_EQ(decode_optional_string(json(false)).error(),
            "expected a string or null, found boolean `false`");
  EXPECT_EQ(decode_string_array(json(nullptr)).error(), "expected an array of strings, found null");
  // Elements are counted from zero, so the object in second place is element 1.
  EXPECT_EQ(decode_string_array(json::array({"a", json::object()})).error(),
            "element 1: expected a string, found an object");
  EXPECT_EQ(decode_optional_string(json(nullptr)).value(), std::nullopt);
  EXPECT_EQ(decode_string_array(json::array()).value(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvane_session
