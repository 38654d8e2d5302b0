// The control server on a real loopback socket: routing, body decoding,
// authentication and the split between "api" and the handler.

#include <gtest/gtest.h>

#include "daemon_fixture.h"

namespace orvane_cmd::testing {
namespace {

using daemon::Json;

struct AnswerCase {
  const char* name;
  std::string method;
  std::string path;
  std::string content_type;
  // "$TOKEN_SHORT" is a second marker, for the token without its first character.
  std::string body;  // "$TOKEN" is replaced by the published token
  long status;
  // Empty matches any answer, so the 404 and 405 rows check the status alone.
  std::string body_prefix;  // the answer starts with this
};

class ServerAnswerTest : public DaemonTest {};

// nested_array(2) is "[[]]": valid JSON whose only notable property is its depth.
std::string nested_array(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(ServerAnswerTest, AnswersEachRequestAsTheTableSays) {
  start();
  // Stops before the limit itself, so the rows do not depend on its exact value.
  const std::string too_deep = "Failed to parse the request body as JSON: nesting deeper than";
  const std::string no_auth = R"j({"error":"桌面端未登录(无当前用户凭证)"})j";
  // The rows also fix the order of checks. Size and depth come before the fields: a deep body
  // without a token gets 400, not the 422 for a missing token. The shape comes before the token,
  // and the token before the kind is acted on: an "api" request with a wrong token gets 401, not
  // the 400 for absent credentials.
  const std::vector<AnswerCase> cases = {
      {"wrong token, handler kind", "POST", "/control", "application/json",
       R"({"token":"nope","kind":"emit","target":"x"})", 401, R"({"error":"bad token"})"},
      {"wrong token, api kind", "POST", "/control", "application/json",
       R"({"token":"nope","kind":"api","method":"GET","path":"/x"})", 401,
       R"({"error":"bad token"})"},
      {"token one character short", "POST", "/control", "application/json",
       R"({"token":"$TOKEN_SHORT","kind":"emit"})", 401, R"({"error":"bad token"})"},
      {"no kind with the right token", "POST", "/control", "application/json",
       R"({"token":"$TOKEN"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `kind`"},
      {"no token", "POST", "/control", "application/json", R"({"kind":"emit"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `token`"},
      {"token not a string", "POST", "/control", "application/json", R"({"token":5,"kind":"emit"})",
       422, "Failed to deserialize the JSON body into the target type:"},
      {"target null", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"emit","target":null})", 422,
       "Failed to deserialize the JSON body into the target type:"},
      {"body an array", "POST", "/control", "application/json", "[]", 422,
       "Failed to deserialize the JSON body into the target type:"},
      {"text content type", "POST", "/control", "text/plain", R"({"token":"$TOKEN","kind":"emit"})",
       415, "Expected request with `Content-Type: application/json`"},
      {"no content type", "POST", "/control", "", R"({"token":"$TOKEN","kind":"emit"})", 415,
       "Expected request with `Content-Type: application/json`"},
      {"not JSON", "POST", "/control", "application/json", "{token", 400,
       "Failed to parse the request body as JSON:"},
      {"empty body", "POST", "/control", "application/json", "", 400,
       "Failed to parse the request body as JSON:"},
      {"GET on the route", "GET", "/control", "", "", 405, ""},
      {"other path", "POST", "/", "application/json", R"({"token":"$TOKEN","kind":"emit"})", 404,
       ""},
      {"api before any credentials", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"api","method":"GET","path":"/x"})", 400, no_auth},
      {"charset parameter and a query string", "POST", "/control?x=1",
       "Application/JSON; charset=utf-8", R"({"token":"$TOKEN","kind":"emit","target":"t"})", 200,
       R"({"ok":true})"},
      {"upper-case API goes to the handler", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"API","target":"t"})", 400, R"({"error":"refused API t"})"},
      {"unknown keys ignored", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"emit","extra":[1,2]})", 200, R"({"ok":true})"},
      // Deep enough to overflow the stack of any recursive copy; under the size limit.
      {"args nested 200 000 deep, no token", "POST", "/control", "application/json",
       R"({"kind":"emit","args":)" + nested_array(200'000) + "}", 400, too_deep},
      {"body nested 200 000 deep, right token", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"api","body":)" + nested_array(200'000) + "}", 400, too_deep},
      {"objects nested 100 000 deep", "POST", "/control", "application/json",
       [] {
         std::string s;
         // The objects are never closed, so the text is invalid JSON as well. Expecting the depth
         // message shows that parsing stops at the limit and does not run on to the end of these
         // 500,000 bytes.
         for (int i = 0; i < 100'000; ++i) s += R"({"a":)";
         return s;
       }(),
       400, too_deep},
      {"args nested 100 deep", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"emit","args":)" + nested_array(100) + "}", 200,
       R"({"ok":true})"},
      // The client must still receive the refusal, not a reset connection.
      {"body above the size limit", "POST", "/control", "application/json",
       R"({"token":"$TOKEN","kind":"emit","pad":")" + std::string(3u << 20, 'x') + R"("})", 400,
       "Failed to buffer the request body:"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = c.body;
    // The longer marker must be replaced first: "$TOKEN" is a prefix of "$TOKEN_SHORT", and the
    // other order would leave the full token followed by "_SHORT". Dropping one character gives 63
    // of the token's 64.
    for (auto [marker, value] : {std::pair{std::string("$TOKEN_SHORT"), token_.substr(1)},
                                 std::pair{std::string("$TOKEN"), token_}}) {
      // Replaces the first occurrence only, which is enough because no row uses a marker twice;
      // rows without one pass through unchanged.
      if (auto at = body.find(marker); at != std::string::npos)
        body.replace(at, marker.size(), value);
    }
    auto response = post(c.path, body, c.content_type, c.method);
    EXPECT_EQ(response.status, c.status);
    EXPECT_TRUE(response.body.starts_with(c.body_prefix)) << response.body;
  }
}

// Follows two requests through to the handler, the first with every field given and the second
// with the kind alone.
TEST_F(ServerAnswerTest, HandlerReceivesKindTargetAndArguments) {
  start();
  auto response = control({{"kind", "emit"}, {"target", "app:custom"}, {"args", {{"a", 1}}}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(Json::parse(response.body), (Json{{"ok", true}}));
  EXPECT_EQ(response.content_type, "application/json");

  control({{"kind", "invoke"}});  // target and args default to "" and null
  // Both answers have come back by now, and the handler logs before it answers, so the list is
  // complete and in the order of sending.
  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "emit");
  EXPECT_EQ(calls[0].target, "app:custom");
  EXPECT_EQ(calls[0].args, (Json{{"a", 1}}));
  EXPECT_EQ(calls[1].target, "");
  EXPECT_TRUE(calls[1].args.is_null());
}

TEST_F(ServerAnswerTest, WrongTokenNeverReachesTheHandler) {
  start();
  // Has the length of a published token, so the refusal cannot rest on length alone. control()
  // leaves a token that is already present untouched.
  control({{"token", std::string(64, '0')}, {"kind", "emit"}});
  EXPECT_TRUE(handler_->calls().empty());
}

// Eight threads send five requests each, so all 40 must be answered with 200. They share the
// fixture without a lock, which holds because port_ and token_ are only read once start() has
// returned.
TEST_F(ServerAnswerTest, ServesSeveralRequestsOnOneConnectionAndAtOnce) {
  start();
  std::vector<std::thread> clients;
  // Atomic because every client thread adds to it.
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        if (control({{"kind", "emit"}, {"target", "e"}}).status == 200) ++ok;
      }
    });
  }
  // All threads must finish before the count is read, and before ok and the fixture they refer to
  // go away.
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 40);
}

}  // namespace
}  // namespace orvane_cmd::testing
