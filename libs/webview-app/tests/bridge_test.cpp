/*
 * Tests the message format between page and host in both directions. Incoming calls must carry the
 * right key and a well-formed body before they are accepted; outgoing scripts must carry the
 * secrets and keep event payloads inside a string literal. Event names are checked against a
 * narrow character set.
 */
#include "webview_app/bridge.h"

#include <gtest/gtest.h>

namespace webview_app {
namespace {

using nlohmann::json;

// The two wrong keys differ in kind: "k3x" has the right length and one wrong character, while
// "k3yy" begins with the whole right key.
TEST(BridgeMessage, DecodesOnlyWellFormedCallsWithTheRightKey) {
  const std::string key = "k3y";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;  // none: accepted
  };
  const std::vector<Case> cases = {
      {"ok", R"({"key":"k3y","command":"read_session_credential","args":{"a":1}})", {}},
      {"args null become an object", R"({"key":"k3y","command":"c","args":null})", {}},
      {"args missing", R"({"key":"k3y","command":"c"})", {}},
      {"wrong key", R"({"key":"k3x","command":"c","args":{}})", "bridge call refused"},
      {"longer key", R"({"key":"k3yy","command":"c","args":{}})", "bridge call refused"},
      {"no key", R"({"command":"c","args":{}})", "bridge call refused"},
      {"key not a string", R"({"key":7,"command":"c"})", "bridge call refused"},
      {"not json", "{", "bridge call refused"},
      {"not an object", "[1]", "bridge call refused"},
      {"no command", R"({"key":"k3y","args":{}})", "bridge call refused: no command name"},
      {"args an array", R"({"key":"k3y","command":"c","args":[1]})",
       "invalid args for command `c`: expected a JSON object"},
      // A page can post any text; nesting like this overflowed the stack once copied.
      {"args nested 200 000 deep",
       R"({"key":"k3y","command":"c","args":{"a":)" + std::string(200'000, '[') +
           std::string(200'000, ']') + "}}",
       "bridge call refused"},
      {"args nested 100 deep",
       R"({"key":"k3y","command":"c","args":{"a":)" + std::string(100, '[') +
           std::string(100, ']') + "}}",
       {}},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message(c.text, key);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      // The exact text matters: a bad key, broken JSON and a non-object all give the same refusal,
      // and the more specific messages appear only in cases with the right key.
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      // Holds for null and missing args as well, so command code can look up members without
      // checking the type first.
      EXPECT_TRUE(r->args.is_object()) << c.name;
    }
  }
  // The table checks only acceptance and the type of args, so the decoded values are compared
  // here.
  auto ok = parse_bridge_message(
      R"({"key":"k3y","command":"read_session_credential","args":{"a":1}})", key);
  EXPECT_EQ(ok->command, "read_session_credential");
  EXPECT_EQ(ok->args, json({{"a", 1}}));
}

TEST(BridgeSecrets, AreFreshAndCarriedByTheScripts) {
  auto a = make_bridge_secrets();
  auto b = make_bridge_secrets();
  // Both Results must hold a value before the lines below dereference them.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->key.size(), 64u);
  // Two calls must differ in both the key and the dispatch name; a constant in either would fail
  // here.
  EXPECT_NE(a->key, b->key);
  EXPECT_NE(a->dispatch_name, b->dispatch_name);
  auto script = bridge_script(*a, {"orvane://app"});
  EXPECT_NE(script.find(a->key), std::string::npos);
  EXPECT_NE(script.find(a->dispatch_name), std::string::npos);
  EXPECT_NE(script.find("__ORVANE_SHELL__"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "every placeholder is filled";
}

TEST(BridgeEvents, PayloadCannotBreakOutOfTheScript) {
  // The payload tries to close the string and call alert, and also holds U+2028, a line separator
  // that older JavaScript rules do not allow inside a string literal.
  BridgeSecrets s{"k", "__orvane_dispatch_x"};
  auto script = event_script(s, "orvane-session-changed", json("a\u2028b\"); alert(1); (\""));
  // Quotes are escaped and line separators spelled out, so the payload stays one literal.
  EXPECT_NE(script.find(R"(\")"), std::string::npos);
  // Looks for the six-character escape; the next check makes sure the raw UTF-8 bytes are gone.
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
}

TEST(BridgeEvents, EventNames) {
  for (const char* ok : {"orvane-session-changed", "app:switch-panel", "a/b_c", "X1"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  // Covers the empty name, a space, a quote, non-ASCII letters, a dot and a semicolon.
  for (const char* bad : {"", "a b", "a\"b", "事件", "a.b", "a;b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace webview_app
