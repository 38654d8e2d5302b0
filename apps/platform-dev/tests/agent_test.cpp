// The assistant's approval queue and the scripted model through the real
// server: deciding needs "quilora:agent:approve", an operation is decided
// once, and the model answers as its script says.
#include <gtest/gtest.h>

#include <string>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Drives two parts of the assistant over HTTP: the queue of operations waiting for approval, and a
// scripted chat model whose replies are fixed. The queue helpers act with the fixture's `token`
// unless a test passes another one, while model requests are sent without any token. Decisions
// stay in the server's data, so a test reads the queue first and compares it with what is left
// afterwards.
class Agent : public SignedInTest {
 protected:
  json approvals(const std::string& status, const Options& as = {}) const {
    // Expects 200 itself, so it suits only callers that may see the queue; tests of a refusal call
    // the route directly.
    const auto res =
        server->api("GET", "/quilora/agent/approvals?status=" + status, with_token(as));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  Response decide(const std::string& id, const std::string& verb, const json& body = json::object(),
                  const Options& as = {}) const {
    return server->api_json("POST", "/quilora/agent/approvals/" + id + "/" + verb, body,
                            with_token(as));
  }
  // Fills in the default token only when none is given and keeps the other options, so a test can
  // change just the enterprise. It follows that these helpers cannot send a request without a
  // token.
  Options with_token(Options o) const {
    if (o.token.empty()) o.token = token;
    return o;
  }
  Response complete(const json& body) const {
    return server->api_json("POST", "/dev-model/v1/chat/completions", body, {});
  }
};

TEST_F(Agent, ToolsAndDemoQueue) {
  const auto tools = server->api("GET", "/quilora/agent/tools", {.token = token});
  ASSERT_EQ(tools.status, 200) << tools.body;
  int writes = 0;
  for (const auto& t : tools.json_body()) {
    for (const auto* key : {"name", "description", "scope", "write"}) EXPECT_TRUE(t.contains(key));
    writes += t["write"].get<bool>() ? 1 : 0;
  }
  // Lower bounds here and for the pending queue let the demo data grow, while the decided
  // operations below are counted exactly.
  EXPECT_GE(writes, 3);
  const auto pending = approvals("pending");
  ASSERT_GE(pending.size(), 3u);
  for (const auto& a : pending) {
    EXPECT_EQ(a["status"], "pending");
    EXPECT_TRUE(a["args"].is_object());
    EXPECT_TRUE(a["decidedAt"].is_null());
  }
  EXPECT_EQ(approvals("approved").size(), 1u);
  EXPECT_EQ(approvals("rejected").size(), 1u);
  // A status that is not a known one must be refused with 400, not answered with an empty list.
  EXPECT_EQ(
      server->api("GET", "/quilora/agent/approvals?status=x%27%20OR%201%3D1", {.token = token})
          .status,
      400);
}

TEST_F(Agent, ApproveAndRejectOnceEach) {
  // Kept as it was before any decision: it supplies the two ids and the size that the later count
  // is compared with.
  auto pending = approvals("pending");
  const std::string first = pending[0]["id"];
  const std::string second = pending[1]["id"];
  ASSERT_EQ(decide(first, "approve").status, 200);
  // Once decided, an operation refuses either verb, so an approval cannot be turned into a
  // rejection.
  EXPECT_EQ(decide(first, "approve").status, 409);
  EXPECT_EQ(decide(first, "reject", {{"reason", "晚了"}}).status, 409);
  ASSERT_EQ(decide(second, "reject", {{"reason", " 数量不对 "}}).status, 200);
  EXPECT_EQ(decide("apr_missing", "approve").status, 404);

  // Exactly two fewer: the repeated decisions and the unknown id must not have changed the queue.
  EXPECT_EQ(approvals("pending").size(), pending.size() - 2);
  // The checks in the loop run only for a matching entry, so without this flag a missing operation
  // would pass unnoticed.
  bool seen = false;
  for (const auto& a : approvals("approved"))
    if (a["id"] == first) {
      seen = true;
      EXPECT_EQ(a["approvedBy"], "operator");
      EXPECT_TRUE(a["decidedAt"].is_string());
    }
  EXPECT_TRUE(seen);
  for (const auto& a : approvals("rejected"))
    if (a["id"] == second) EXPECT_EQ(a["reason"], "数量不对");
}

TEST_F(Agent, DecidingNeedsTheApproveScope) {
  const auto viewer = server->access_token("viewer");
  const std::string id = approvals("pending")[0]["id"];
  // The viewer may neither see the queue nor decide.
  EXPECT_EQ(server->api("GET", "/quilora/agent/approvals", {.token = viewer}).status, 403);
  EXPECT_EQ(decide(id, "approve", json::object(), {.token = viewer}).status, 403);
  EXPECT_EQ(decide(id, "reject", {{"reason", "x"}}, {.token = viewer}).status, 403);
  // In the enterprise where the operator is only a viewer, neither.
  EXPECT_EQ(
      decide(id, "approve", json::object(), {.token = token, .enterprise = "ent-demo-labs"}).status,
      403);
  EXPECT_EQ(approvals("pending")[0]["status"], "pending");
}

// Builds a request the way the assistant sends it: the person's text sits between a header and a
// runtime line, and another user message with internal context follows. The model has to find the
// text in the middle.
json user_turn(const std::string& text, bool stream) {
  return {{"model", "orvane-scripted"},
          {"stream", stream},
          {"tools", json::array({{{"type", "function"}, {"function", {{"name", "read"}}}},
                                 {{"type", "function"}, {"function", {{"name", "ls"}}}}})},
          {"messages",
           json::array({{{"role", "system"}, {"content", "system prompt"}},
                        {{"role", "user"},
                         {"content",
                          "[Mon 2026-12-21 06:39 UTC] Conversation info:\n```json\n{}\n```"
                          "\n\n" +
                              text + "\n\nRuntime: agent=main"}},
                        {{"role", "user"},
                         {"content", json::array({{{"type", "text"},
                                                   {"text",
                                                    "<<<BEGIN_OPENCLAW_INTERNAL_CONTEXT>>>\nx\n"
                                                    "<<<END_OPENCLAW_INTERNAL_CONTEXT>>>"}}})}}})}};
}

TEST_F(Agent, ScriptedModelAnswers) {
  // The reply quotes only the typed text, so neither the wrapping nor the later internal message
  // may be taken for it.
  auto res = complete(user_turn("你好", false));
  ASSERT_EQ(res.status, 200) << res.body;
  auto answer = res.json_body();
  EXPECT_EQ(answer["choices"][0]["message"]["content"],
            "您好，我是本地脚本模型（platform-dev）。您说的是：「你好」");
  EXPECT_EQ(answer["choices"][0]["finish_reason"], "stop");

  res = complete(user_turn("查一下 #tool", false));
  ASSERT_EQ(res.status, 200) << res.body;
  answer = res.json_body();
  const auto& call = answer["choices"][0]["message"]["tool_calls"][0];
  // The model chooses "ls" although "read" comes first in the list of tools.
  EXPECT_EQ(call["function"]["name"], "ls");
  EXPECT_EQ(answer["choices"][0]["finish_reason"], "tool_calls");

  // The marker is still in the conversation, but the last message is now a tool result. The model
  // must answer in words; calling the tool again would never end the exchange.
  auto after_tool = user_turn("查一下 #tool", false);
  after_tool["messages"].push_back({{"role", "assistant"}, {"tool_calls", json::array({call})}});
  after_tool["messages"].push_back({{"role", "tool"}, {"content", "ok"}});
  res = complete(after_tool);
  EXPECT_EQ(res.json_body()["choices"][0]["message"]["content"],
            "工具已返回结果，以上是查询到的信息。");

  EXPECT_EQ(complete(user_turn("请 #error", false)).status, 400);
}

TEST_F(Agent, ScriptedModelStreamsChunks) {
  const auto res = complete(user_turn("你好", true));
  ASSERT_EQ(res.status, 200) << res.body;
  std::string text;
  int chunks = 0;
  bool done = false;
  std::size_t at = 0;
  // Each event runs from "data: ", which is 6 characters, to the next blank line. The search
  // resumes at that blank line, so the same text inside an event is not taken for a new one.
  while ((at = res.body.find("data: ", at)) != std::string::npos) {
    const auto end = res.body.find("\n\n", at);
    const auto data = res.body.substr(at + 6, end - at - 6);
    at = end;
    // The end marker is not JSON and has to be skipped before parsing.
    if (data == "[DONE]") {
      done = true;
      continue;
    }
    const auto c = json::parse(data);
    ++chunks;
    const auto& delta = c["choices"][0]["delta"];
    // Some chunks carry no content, so the key is tested first. Joined together, the pieces must
    // equal the reply given without streaming.
    if (delta.contains("content")) text += delta["content"].get<std::string>();
  }
  EXPECT_TRUE(done);
  EXPECT_GT(chunks, 5);
  EXPECT_EQ(text, "您好，我是本地脚本模型（platform-dev）。您说的是：「你好」");
}

}  // namespace
}  // namespace platform_dev::testing
