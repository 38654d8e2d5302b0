// Stored notifications, their operations and the live event stream.
#include <gtest/gtest.h>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Tests share one account on purpose: create() posts with `admin` but addresses the viewer of
// company demo, and list() and unread() read with `token`, the viewer's own. A notification made
// by create() therefore shows up in the other two helpers.
class Notifications : public SignedInTest {
 protected:
  Notifications() : SignedInTest("viewer") {}

  void SetUp() override {
    SignedInTest::SetUp();
    // A fatal assertion only returns from the function it stands in, so a failed base SetUp()
    // still comes back here. Without this check the clear below would use a server or token that
    // may not be set.
    if (HasFatalFailure()) return;
    // Start from an empty list (the demo data has a welcome message).
    ASSERT_EQ(server->api("DELETE", "/notifications/clear", {.token = token}).status, 200);
  }

  // Keys in extra are added to the default body or replace the same top-level key, so {"severity",
  // "critical"} adds a field and {"type", ...} would override one. The status check is not fatal:
  // on a failure the reply is still returned.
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
  // Asks the server for its own count and does not derive it from list(), so the two can be
  // checked against each other. A count that is not a number makes get() throw, which fails the
  // test.
  std::int64_t unread() {
    return server->api("GET", "/notifications/unread-count", {.token = token})
        .json_body()["count"]
        .get<std::int64_t>();
  }
};

TEST_F(Notifications, CreatedNotificationsAreListedNewestFirst) {
  // The order of these two calls matters: a must be the older one for the checks on sorting and
  // offset. Only a sets a category, which the category checks rely on too.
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
  // limit shortens data but not total, which counts all matches: one entry out of 2. With offset=1
  // the newest, b, is skipped and a comes first.
  EXPECT_EQ(list("?limit=1")["data"].size(), 1u);
  EXPECT_EQ(list("?limit=1")["total"], 2);
  EXPECT_EQ(list("?limit=1&offset=1")["data"][0]["id"], a["id"]);
  EXPECT_EQ(server->api("GET", "/notifications?limit=-1", {.token = token}).status, 400);
  // Category matches the category, the type, or the type's first part.
  EXPECT_EQ(list("?category=integrations")["total"], 2);
  // Both have the type "integrations.sync", so the full type finds 2. b has no category of its own
  // and is found under "integrations" only through the first part of its type. "integ" is a mere
  // prefix of that part and finds 0.
  EXPECT_EQ(list("?category=integrations.sync")["total"], 2);
  EXPECT_EQ(list("?category=integ")["total"], 0);
  // Other users do not see them.
  const auto other =
      server->api("GET", "/notifications", {.token = server->access_token("operator")}).json_body();
  // The operator may have notifications of their own, so the test looks for the absence of a's id
  // and not for an empty list.
  for (const auto& n : other["data"]) EXPECT_NE(n["id"], a["id"]);
}

TEST_F(Notifications, ReadDeleteAndClear) {
  const auto a = create("a");
  const auto b = create("b");
  const auto c = create("c");
  EXPECT_EQ(unread(), 3);
  const std::string a_id = a["id"];
  // Marking a as read takes the unread count from 3 to 2, and the unread filter has to agree with
  // the counter.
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

  // Only a has been read so far, so onlyRead=true removes that one and the total drops from 3 to
  // 2. Deleting b next leaves c alone.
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
  // read-all changes the state of c but keeps it in the list; only the clear without onlyRead
  // empties it.
  EXPECT_EQ(list()["data"][0]["id"], c["id"]);
  EXPECT_EQ(list()["data"][0]["isRead"], true);
  EXPECT_EQ(server->api("DELETE", "/notifications/clear", {.token = token}).status, 200);
  EXPECT_EQ(list()["total"], 0);
}

TEST_F(Notifications, TheStreamDeliversCreatedNotificationsAndCounts) {
  // The stream has to be open before create() is called, as the test wants the notification
  // delivered live and not read from the list.
  auto stream = server->open_stream("/notifications/stream?access_token=" + token);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_EQ(stream->status(), 200);
  EXPECT_TRUE(stream->headers().at("content-type").starts_with("text/event-stream"));
  const auto first = stream->next();
  ASSERT_TRUE(first);
  // A new stream starts with the current unread count, which is 0 here because SetUp() emptied the
  // list.
  EXPECT_EQ((*first)["kind"], "unread");
  EXPECT_EQ((*first)["payload"]["count"], 0);

  const auto created = create("live", {{"severity", "critical"}});
  const auto live = stream->next_of_kind("notification");
  ASSERT_TRUE(live);
  EXPECT_EQ((*live)["payload"]["id"], created["id"]);
  EXPECT_EQ((*live)["payload"]["title"], "live");
  EXPECT_EQ((*live)["payload"]["severity"], "critical");
  // One creation gives two events, the notification itself and a new unread count, now 1. The
  // read-all below sends a count as well, back to 0.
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
  // Three refusals: no token, an empty one, and one that merely has the three-part shape of a JWT.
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
  // Malformed or absent fields give 400, while a well-formed body that names an unknown user or
  // company gives 404.
  for (const auto& c : std::vector<Case>{{"no title", {{"title", nullptr}}, 400},
                                         {"no type", {{"type", nullptr}}, 400},
                                         {"data not an object", {{"data", "x"}}, 400},
                                         {"severity not text", {{"severity", 3}}, 400},
                                         {"unknown user", {{"username", "ghost"}}, 404},
                                         {"unknown company", {{"companyName", "nobody"}}, 404}}) {
    json body = base;
    for (const auto& [k, v] : c.patch.items()) {
      // null in a patch means "leave the field out", so "no title" sends a body without the key
      // and not one with a null title.
      if (v.is_null())
        body.erase(k);
      else
        body[k] = v;
    }
    const auto res = server->api_json("POST", "/dev/notifications", body, {.token = admin});
    EXPECT_EQ(res.status, c.status) << c.name << ": " << res.body;
  }
  // None of the refused bodies may have stored anything for the viewer.
  EXPECT_EQ(list()["total"], 0);
}

TEST(NotificationStream, EndsWhenItsTokenExpires) {
  // The token lifetime is a start option, so this test runs its own server and does not use the
  // fixture.
  auto s = PlatformServer::start({.extra_args = {"--access-ttl", "3"}});
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  const auto token = server->access_token("viewer");
  auto stream = server->open_stream("/notifications/stream?access_token=" + token);
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_EQ(stream->status(), 200);
  // Reading one event first proves that the stream was accepted and working, so the close that
  // follows is an end and not a refusal.
  ASSERT_TRUE(stream->next_of_kind("unread"));
  EXPECT_TRUE(stream->closed_by_server());
  auto again = server->open_stream("/notifications/stream?access_token=" + token);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->status(), 401);
}

TEST(NotificationStream, SigningOutEndsTheStreamsOfThatSignInOnly) {
  auto s = PlatformServer::start();
  ASSERT_TRUE(s) << s.error();
  const auto& server = *s;
  const auto leaving = server->sign_in("viewer").json_body();
  const auto staying = server->sign_in("viewer").json_body();
  // Both sign-ins belong to the same user; the access token is the only difference between the two
  // streams.
  const auto open = [&](const json& login) {
    return server->open_stream("/notifications/stream?access_token=" +
                               login["access_token"].get<std::string>());
  };
  auto a = open(leaving);
  auto b = open(staying);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->status(), 200);
  ASSERT_EQ(b->status(), 200);
  ASSERT_TRUE(a->next_of_kind("unread"));
  ASSERT_TRUE(b->next_of_kind("unread"));

  // Only the first sign-in's refresh token is sent, yet its open stream must close and its access
  // token must be refused afterwards.
  const auto out =
      server->api_json("POST", "/auth/logout", {{"refreshToken", leaving["refresh_token"]}});
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_TRUE(a->closed_by_server());
  auto reopened = open(leaving);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened->status(), 401);

  // The other sign-in of the same user keeps its stream.
  const auto admin = server->access_token("admin");
  // A delivered notification shows that b still works, which is stronger than seeing that it has
  // not closed. The empty body text is accepted.
  ASSERT_EQ(server
                ->api_json("POST", "/dev/notifications",
                           {{"companyName", "demo"},
                            {"username", "viewer"},
                            {"title", "still here"},
                            {"body", ""},
                            {"type", "system.test"}},
                           {.token = admin})
                .status,
            201);
  const auto seen = b->next_of_kind("notification");
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["payload"]["title"], "still here");
  auto other = open(staying);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->status(), 200);
}

}  // namespace
}  // namespace platform_dev::testing
