// Receipt review through the real server: the queue, paging by status, the
// one-way review state machine with its trail and effects, and access rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// The helpers share the server and token set up by SignedInTest. Where a helper takes `as`, an
// empty string means that shared token, so a test passes a token only to act as someone else.
class Receipts : public SignedInTest {
 protected:
  // The check is EXPECT because ASSERT needs a function returning void. On another status the
  // failure is recorded with the body, and the body is still parsed and handed back.
  json ok(const Response& res) const {
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  json get(const std::string& path, const std::string& as = "") const {
    return ok(server->api("GET", path, {.token = as.empty() ? token : as}));
  }
  // Hands back the raw response instead of going through ok(), since many callers expect a 400,
  // 403 or 409 and read its message.
  Response review(const std::string& id, const json& body, const std::string& as = "") const {
    return server->api_json("POST", "/quilora/receipts/" + id + "/review", body,
                            {.token = as.empty() ? token : as});
  }
  // Returns the id of the first listed receipt in that status, or "" after recording a failure, so
  // list[0] is not read from an empty array. The limit of 200 is the largest the list accepts.
  std::string first_with(const std::string& status) const {
    const auto list = get("/quilora/receipts?status=" + status + "&limit=200");
    EXPECT_FALSE(list.empty()) << status;
    return list.empty() ? "" : list[0]["id"].get<std::string>();
  }
  // Keeps the trail's own order, so comparing the result with a vector checks the order of the
  // steps as well as which ones ran.
  std::vector<std::string> actions(const json& receipt) const {
    std::vector<std::string> out;
    for (const auto& t : receipt["trail"]) out.push_back(t["action"]);
    return out;
  }
};

TEST_F(Receipts, QueueHoldsReviewOnlyRiskiestFirst) {
  const auto queue = get("/quilora/receipts/review/queue");
  ASSERT_GE(queue.size(), 10u);
  // One above 100, so a first score of 100 passes the comparison below. Scores of 90, 70, 70 then
  // pass, while 70, 90 fails at the second.
  int last = 101;
  bool unscored_seen = false;
  for (const auto& r : queue) {
    EXPECT_EQ(r["status"], "review");
    EXPECT_TRUE(r["parsed"].is_object() && !r["parsed"].empty()) << r.dump();
    // Receipts without a score belong at the end. The first one sets the flag, and a scored
    // receipt after it fails the test.
    if (!r.contains("fraudScore")) {
      unscored_seen = true;
      continue;
    }
    EXPECT_FALSE(unscored_seen) << "a scored receipt after an unscored one";
    EXPECT_LE(r["fraudScore"].get<int>(), last);
    last = r["fraudScore"];
  }
}

TEST_F(Receipts, ListPagesByStatusNewestFirst) {
  std::set<std::string> statuses;
  const auto all = get("/quilora/receipts?limit=200");
  for (const auto& r : all) statuses.insert(r["status"].get<std::string>());
  // Equality of sets works both ways: each of the four statuses must occur in the demo rows, and a
  // fifth one would fail.
  EXPECT_EQ(statuses, (std::set<std::string>{"review", "verified", "rejected", "pending"}));
  std::vector<std::string> times;
  for (const auto& r : all) times.push_back(r["ts"]);
  // Walking backwards, the times must not decrease, which is newest first going forwards. Equal
  // times are allowed. The values are compared as text, so this relies on a timestamp format whose
  // text order is its time order.
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));

  // Pages of 8 asked as 9 overlap by exactly the probe row.
  const auto page1 = get("/quilora/receipts?limit=9&offset=0");
  // Offset 8 starts at index 8, which is the ninth and last row of page1. A client showing 8 rows
  // can ask for 9 and learn from the extra one whether another page follows.
  const auto page2 = get("/quilora/receipts?limit=9&offset=8");
  ASSERT_EQ(page1.size(), 9u);
  EXPECT_EQ(page1[8]["id"], page2[0]["id"]);
  EXPECT_EQ(page1[0]["id"], all[0]["id"]);

  // An empty answer would pass this loop unnoticed. That each of these statuses has rows is
  // already shown by the set comparison above.
  for (const auto* s : {"verified", "rejected", "pending"})
    for (const auto& r : get(std::string("/quilora/receipts?status=") + s))
      EXPECT_EQ(r["status"], s);
  EXPECT_TRUE(get("/quilora/receipts?status=nothing").empty());
  // 201 is the first limit refused, as 200 is used successfully above. Zero, text and a negative
  // offset get a 400 as well, not a silent default.
  for (const auto* q : {"limit=0", "limit=abc", "limit=201", "offset=-1"})
    EXPECT_EQ(server->api("GET", std::string("/quilora/receipts?") + q, {.token = token}).status,
              400)
        << q;
}

TEST_F(Receipts, ApproveRunsEveryEffectOnceAndIsFinal) {
  std::string id, profile;
  // Takes the first queued receipt that is linked to a profile, because the tag effect is checked
  // on that profile further down.
  for (const auto& r : get("/quilora/receipts/review/queue"))
    if (r.contains("profileId")) {
      id = r["id"];
      profile = r["profileId"];
      break;
    }
  ASSERT_FALSE(id.empty());
  auto res = review(id, {{"decision", "approve"}});
  ASSERT_EQ(res.status, 200) << res.body;
  const auto answer = res.json_body();
  EXPECT_EQ(answer["status"], "verified");
  EXPECT_FALSE(answer["effects"]["reward"].get<std::string>().empty());
  // Both outcomes are accepted because the chosen consumer's opt-out state is not set here. The
  // test that opts a consumer out first pins down "suppressed".
  EXPECT_TRUE(answer["effects"]["conversion"] == "queued" ||
              answer["effects"]["conversion"] == "suppressed");

  const auto receipt = get("/quilora/receipts/" + id);
  EXPECT_EQ(receipt["status"], "verified");
  EXPECT_FALSE(receipt.contains("rejectReason"));
  EXPECT_TRUE(receipt.contains("decidedAt"));
  // The trail lists the effects after the decision in a fixed order. These five entries are also
  // the count that the repeated decisions below must leave unchanged.
  EXPECT_EQ(actions(receipt),
            (std::vector<std::string>{"submitted", "approve", "reward", "conversion", "tag"}));
  const auto tags = get("/quilora/segments/tags/" + profile);
  EXPECT_NE(std::find(tags.begin(), tags.end(), "receipt_verified"), tags.end()) << tags.dump();
  for (const auto& r : get("/quilora/receipts/review/queue")) EXPECT_NE(r["id"], id);

  // Decided receipts stay decided; nothing runs twice.
  for (const auto* decision : {"approve", "reject"}) {
    // The reason is sent with both decisions so that a reject is complete. The 409 then comes from
    // the receipt's state and not from a missing reason, which would be a 400.
    res = review(id, {{"decision", decision}, {"reason", "再来一次"}});
    EXPECT_EQ(res.status, 409) << res.body;
    EXPECT_NE(res.json_body()["message"].get<std::string>().find("已裁决"), std::string::npos);
  }
  EXPECT_EQ(actions(get("/quilora/receipts/" + id)).size(), 5u);

  // A pending receipt is refused with 409 too, but with a message of its own, so a client can tell
  // "not ready yet" from "already decided".
  res = review(first_with("pending"), {{"decision", "approve"}});
  EXPECT_EQ(res.status, 409);
  EXPECT_NE(res.json_body()["message"].get<std::string>().find("处理中"), std::string::npos);
  EXPECT_EQ(review("rcpt_nope", {{"decision", "approve"}}).status, 404);
  EXPECT_EQ(server->api("GET", "/quilora/receipts/rcpt_nope", {.token = token}).status, 404);
}

TEST_F(Receipts, RejectNeedsAReasonAndKeepsIt) {
  const auto id = get("/quilora/receipts/review/queue")[0]["id"].get<std::string>();
  // A reason made only of spaces counts as missing and gets the same message as no reason at all.
  for (const json& body :
       {json{{"decision", "reject"}}, json{{"decision", "reject"}, {"reason", "   "}}}) {
    const auto res = review(id, body);
    EXPECT_EQ(res.status, 400) << body.dump();
    EXPECT_NE(res.json_body()["message"].get<std::string>().find("驳回需要填写原因"),
              std::string::npos);
  }
  EXPECT_EQ(review(id, {{"decision", "maybe"}}).status, 400);
  // This reason is 600 characters long. It shows that there is an upper bound below that, not
  // where the bound lies.
  EXPECT_EQ(review(id, {{"decision", "reject"}, {"reason", std::string(600, 'x')}}).status, 400);
  // None of the four refused requests may have moved the receipt, and the successful reject below
  // depends on it still being in review.
  EXPECT_EQ(get("/quilora/receipts/" + id)["status"], "review");

  // The two leading spaces and the trailing one are there to be trimmed. Both the receipt and its
  // trail must hold the bare text.
  const auto res = review(id, {{"decision", "reject"}, {"reason", "  金额与订单不符 "}});
  ASSERT_EQ(res.status, 200) << res.body;
  const auto receipt = get("/quilora/receipts/" + id);
  EXPECT_EQ(receipt["status"], "rejected");
  EXPECT_EQ(receipt["rejectReason"], "金额与订单不符");
  // A reject adds a single entry: no reward, conversion or tag follows it. The entry at index 1 is
  // therefore the decision itself.
  EXPECT_EQ(actions(receipt), (std::vector<std::string>{"submitted", "reject"}));
  EXPECT_EQ(receipt["trail"][1]["detail"]["reason"], "金额与订单不符");
}

TEST_F(Receipts, AnOptedOutConsumersConversionIsNotUploaded) {
  std::string id, profile;
  for (const auto& r : get("/quilora/receipts/review/queue"))
    if (r.contains("profileId")) {
      const auto p = get("/quilora/profiles/" + r["profileId"].get<std::string>());
      // The opt-out below is made by phone number, so a profile without one is of no use here.
      // Note that `profile` ends up holding the phone, not the profile id.
      if (!p["keys"].contains("phone")) continue;
      id = r["id"];
      profile = p["keys"]["phone"];
      break;
    }
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(
      server
          ->api_json("POST", "/quilora/suppression/opt-out", {{"phone", profile}}, {.token = token})
          .status,
      200);
  // The opt-out has to be in place before the approval, since the conversion's outcome is reported
  // in the answer to the approval. The approval itself still succeeds.
  const auto res = review(id, {{"decision", "approve"}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["effects"]["conversion"], "suppressed");
}

TEST_F(Receipts, ReadersMayLookButNotDecide) {
  const auto viewer = server->access_token("viewer");
  ASSERT_FALSE(viewer.empty());
  // The two reads after this one discard their result: get() itself records a failure unless the
  // status is 200.
  const auto queue = get("/quilora/receipts/review/queue", viewer);
  ASSERT_FALSE(queue.empty());
  const std::string id = queue[0]["id"];
  get("/quilora/receipts?status=review", viewer);
  get("/quilora/receipts/" + id, viewer);
  EXPECT_EQ(review(id, {{"decision", "approve"}}, viewer).status, 403);
  // A complete reject body is sent, so the 403 cannot be confused with the 400 for a missing
  // reason.
  EXPECT_EQ(review(id, {{"decision", "reject"}, {"reason", "x"}}, viewer).status, 403);
  // Without a token the answer is 401, as against 403 for a known user who lacks the right. No
  // body is sent, and that does not turn it into a 400.
  EXPECT_EQ(server->api("POST", "/quilora/receipts/" + id + "/review").status, 401);
  EXPECT_EQ(get("/quilora/receipts/" + id)["status"], "review");
  // The operator only reads in the labs enterprise, which has no receipts.
  EXPECT_EQ(server
                ->api_json("POST", "/quilora/receipts/" + id + "/review", {{"decision", "approve"}},
                           {.token = token, .enterprise = "ent-demo-labs"})
                .status,
            403);
}

}  // namespace
}  // namespace platform_dev::testing
