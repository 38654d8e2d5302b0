// Stored notifications, their operations and the live event stream.
#include <gtest/gtest.h>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

class Notifications : public SignedInTest {
 protected:
  Notifications() : SignedInTest("viewer") {}

  void SetUp() override {
    SignedInTest::SetUp();
    if (HasFatalFailure()) return;
    // Start from an empty list (the demo data has a welcome message).
    ASSERT_EQ(server->api("DELETE", "/notifications/clear", {.token = token}).status, 200);
  }

  json create(const std::string& title, json extra = json::object()) {
    json body = {{"companyName", "demo"},
                 {"username", "viewer"},
                 {"title", title},
                 {"body", "body of " + title},
                 {"type", "integrations.sync"}};
    body.update(extra);
    const auto res = server->api_json("POST", "/dev/notifications", body, {.token = admin});
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json_body();
  }

  json list(const std::string& query = "") {
    return server->api("GET", "/notifications" + query, {.token = token}).json_body();
  }
  std::int64_t unread() {
    return server->api("GET", "/notifications/unread-count", {.token = token})
        .json_body()["count"]
        .get<std::int64_t>();
  }
};

TEST_F(Notifications, CreatedNotificationsAreListedNewestFirst) {
  const auto a = create("a", {{"category", "integrations"},
                              {"severity", "warning"},
                              {"data", {{"link", "/issue"}, {"batch", "b1"}}}});
  const auto b = create("b");
  EXPECT_EQ(a["isRead"], false);
  EXPECT_EQ(a["data"]["link"], "/issue");
  EXPECT_EQ(a["severity"], "warning");
  EXPECT_TRUE(a["createdAt"].get<std::string>().ends_with("Z"));

  auto page = list();
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["unread"], 2);
  ASSERT_EQ(page["data"].size(), 2u);
  EXPECT_EQ(page["data"][0]["id"], b["id"]);
  EXPECT_EQ(page["data"][1]["id"], a["id"]);
  EXPECT_EQ(list("?limit=1")["data"].size(), 1u);
  EXPECT_EQ(list("?limit=1")["total"], 2);
  EXPECT_EQ(list("?limit=1&offset=1")["data"][0]["id"], a["id"]);
  EXPECT_EQ(server->api("GET", "/notifications?limit=-1", {.token = token}).status, 400);
  // Category matches the category, the type, or the type's first part.
  EXPECT_EQ(list("?category=integrations")["total"], 2);
  EXPECT_EQ(list("?category=integrations.sync")["total"], 2);
  EXPECT_EQ(list("?category=integ")["total"], 0);
  // Other users do not see them.
  const auto other =
      server->api("GET", "/notifications", {.token = server->access_token("operator")}).json_body();
  for (const auto& n : other["data"]) EXPECT_NE(n["id"], a["id"]);
}

TEST_F(Notifications, ReadDeleteAndClear) {
  const auto a = create("a");
  const auto b = create("b");
  const auto c = create("c");
  EXPECT_EQ(unread(), 3);
  const std::string a_id = a["id"];
  EXPECT_EQ(server->api("PATCH", "/notifications/" + a_id + "/read", {.token = token}).json_body(),
            json::object());
  EXPECT_EQ(unread(), 2);
  EXPECT_EQ(list("?unread=true")["total"], 2);
  EXPECT_EQ(server->api("PATCH", "/notifications/ntf_missing/read", {.token = token}).status, 404);
  // Another user's notification is not reachable.
  EXPECT_EQ(server
                ->api("DELETE", "/notifications/" + b["id"].get<std::string>(),
                      {.token = server->access_token("operator")})
                .status,
            404);

  EXPECT_EQ(server->api("DELETE", "/notifications/clear?onlyRead=true", {.token = token}).status,
            200);
  EXPECT_EQ(list()["total"], 2);
  EXPECT_EQ(server->api("DELETE", "/notifications/" + b["id"].get<std::string>(), {.token = token})
                .status,
            200);
  EXPECT_EQ(list()["total"], 1);
  EXPECT_EQ(server->api("POST", "/notifications/read-all", {.token = token}).json_body(),
            json::object());
  EXPECT_EQ(unread(), 0);
  EXPECT_EQ(list()["data"][0]["id"], c["id"]);
  EXPECT_EQ(list()["data"][0]["isRead"], true);
  EXPECT_EQ(server->api("DELETE", "/notifications/clear", {.token = token}).status, 200);
  EXPECT_EQ(list()["total"], 0);
}

TEST_F(Notifications, TheStreamDeliversCreatedNotificationsAndCounts) {
  auto stream = server->open_stream("/notifications/stream?access_token=" + token);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_EQ(stream->status(), 200);
  EXPECT_TRUE(stream->headers().at("content-type").starts_with("text/event-stream"));
  const auto first = stream->next();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["kind"], "unread");
  EXPECT_EQ((*first)["payload"]["count"], 0);

  const auto created = create("live", {{"severity", "critical"}});
  const auto live = stream->next_of_kind("notification");
  ASSERT_TRUE(live);
  EXPECT_EQ((*live)["payload"]["id"], created["id"]);
  EXPECT_EQ((*live)["payload"]["title"], "live");
  EXPECT_EQ((*live)["payload"]["severity"], "critical");
  auto count = stream->next_of_kind("unread");
  ASSERT_TRUE(count);
  EXPECT_EQ((*count)["payload"]["count"], 1);

  ASSERT_EQ(server->api("POST", "/notifications/read-all", {.token = token}).status, 200);
  count = stream->next_of_kind("unread");
  ASSERT_TRUE(count);
  EXPECT_EQ((*count)["payload"]["count"], 0);
}

TEST_F(Notifications, TheStreamTakesAHeaderTokenAndRefusesBadOnes) {
  auto stream = server->open_stream("/notifications/stream", {.token = token});
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ(stream->status(), 200);
  for (const std::string q : {"", "?access_token=", "?access_token=abc.def.ghi"}) {
    const auto res = server->api("GET", "/notifications/stream" + q);
    EXPECT_EQ(res.status, 401) << q;
  }
}

TEST_F(Notifications, TheCreateRouteChecksItsFields) {
  const json base = {{"companyName", "demo"},
                     {"username", "viewer"},
                     {"title", "t"},
                     {"body", "b"},
                     {"type", "system.x"}};
  struct Case {
    std::string name;
    json patch;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"no title", {{"title", nullptr}}, 400},
                                         {"no type", {{"type", nullptr}}, 400},
                                         {"data not an object", {{"data", "x"}}, 400},
                                         {"severity not text", {{"severity", 3}}, 400},
                                         {"unknown user", {{"username", "ghost"}}, 404},
                                         {"unknown company", {{"companyName", "nobody"}}, 404}}) {
    json body = base;
    for (const auto& [k, v] : c.patch.items()) {
      if (v.is_null())
        body.erase(k);
      else
        body[k] = v;
    }
    const auto res = server->api_json("POST", "/dev/notifications", body, {.token = admin});
    EXPECT_EQ(res.status, c.status) << c.name << ": " << res.body;
  }
  EXPECT_EQ(list()["total"], 0);
}

}  // namespace
}  // namespace platform_dev::testing
