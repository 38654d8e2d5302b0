/*
 * Checks the bounded JSON parsers, parse_json and parse_ordered_json, through the values and
 * errors they return. The cases cover the nesting bound, syntax errors, repeated keys and the key
 * order that the ordered variant keeps. A refusal is judged by its error kind, and in places by
 * its exact message, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvane_base/json.h"

namespace orvane_base {
namespace {

// Builds text whose nesting equals depth: nested(3, '[', ']') gives "[[[]]]".
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}

TEST(BoundedJson, AcceptsUpToTheBoundAndRefusesOneLevelMore) {
  struct Case {
    std::string text;
    std::size_t bound;
    bool ok;
  };
  // The bound applies to the deepest path, not to the number of containers: the sibling case opens
  // seven arrays but is only 4 deep. A bare scalar has depth 0, so "5" passes a bound of 0 while
  // "[]" does not.
  const Case cases[] = {
      {nested(kMaxJsonDepth, '[', ']'), kMaxJsonDepth, true},
      {nested(kMaxJsonDepth + 1, '[', ']'), kMaxJsonDepth, false},
      {"[" + nested(3, '[', ']') + "," + nested(3, '[', ']') + "]", 4, true},  // siblings
      {R"({"a":{"b":[{"c":1}]}})", 4, true},
      {R"({"a":{"b":[{"c":[]}]}})", 4, false},  // objects and arrays count alike
      {"5", 0, true},
      {"[]", 0, false},
  };
  for (const auto& c : cases) {
    auto plain = parse_json(c.text, {.max_depth = c.bound});
    auto ordered = parse_ordered_json(c.text, {.max_depth = c.bound});
    EXPECT_EQ(plain.has_value(), c.ok) << c.text.substr(0, 40) << " bound " << c.bound;
    EXPECT_EQ(ordered.has_value(), c.ok) << c.text.substr(0, 40);
    if (!c.ok && !plain) {
      EXPECT_EQ(plain.error().kind, JsonErrorKind::too_deep);
      EXPECT_EQ(plain.error().message,
                "nesting deeper than " + std::to_string(c.bound) + " levels");
    }
  }
}

// Far deeper than any stack allows for a recursive copy; refused while
// parsing, and the partial value is dropped without recursing either.
TEST(BoundedJson, RefusesMillionLevelDocumentsOfArraysAndObjects) {
  // These objects are never closed, so getting too_deep rather than a syntax error shows that
  // parsing stops at the bound before it reaches the end of the text.
  std::string objects;
  for (int i = 0; i < 1'000'000; ++i) objects += R"({"a":)";
  const std::string inputs[] = {nested(1'000'000, '[', ']'), objects};
  for (const auto& text : inputs) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, JsonErrorKind::too_deep);
  }
}

TEST(BoundedJson, ReportsSyntaxErrorsAndRepeatedKeysOnlyWhenAsked) {
  auto broken = parse_json(R"({"a": 1,})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, JsonErrorKind::syntax);
  EXPECT_TRUE(json_error_cause(broken.error().message).starts_with("parse error at line 1"))
      << broken.error().message;

  // Within "x" the key "a" occurs twice, and the lenient parse keeps the last value, 2. The "a"
  // inside "b" belongs to another object.
  const std::string repeated = R"({"x": {"a": 1, "b": {"a": 0}, "a": 2}})";
  auto lenient = parse_json(repeated);
  ASSERT_TRUE(lenient);
  EXPECT_EQ((*lenient)["x"]["a"], 2);
  auto strict = parse_ordered_json(repeated, {.unique_keys = true});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind, JsonErrorKind::duplicate_key);
  EXPECT_EQ(strict.error().message, "duplicate key `a`");
  // Uniqueness is per object, so the same key in two sibling objects is accepted.
  EXPECT_TRUE(parse_json(R"([{"k": 1}, {"k": 2}])", {.unique_keys = true}));
}

TEST(BoundedJson, KeepsOrderAndValues) {
  auto v = parse_ordered_json(R"({"z": 1, "a": [true, null, 1.5, "s"]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"z":1,"a":[true,null,1.5,"s"]})");
  EXPECT_EQ(json_error_cause("plain text"), "plain text");
}

}  // namespace
}  // namespace orvane_base
