// The suppression list through the real server: opting out, lifting with a
// recorded reason, identifier checks, enterprises kept apart, access rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "support/signed_in_test.h"

namespace platform_dev::testing {
namespace {

// Drives the suppression list over HTTP, with the signed-in operator from the base fixture as the
// default caller. Each test changes the list through opt_out or a DELETE and then reads it back
// with list and find, so the checks rest on what the server answers next and not just on a status
// code. Entries are looked up by their normalised identifier value, and an entry's id is needed
// before it can be lifted. Refused requests are followed by another read, to show that nothing was
// added or removed.
class Compliance : public SignedInTest {
 protected:
  Response opt_out(const json& body, const Options& as = {}) const {
    return server->api_json("POST", "/quilora/suppression/opt-out", body, with_token(as));
  }
  json list(const Options& as = {}) const {
    const auto res = server->api("GET", "/quilora/suppression", with_token(as));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns json.
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json_body();
  }
  Options with_token(Options o) const {
    // Only an empty token is filled in, so a test that passes the viewer's token keeps it, while
    // one that names just an enterprise still acts as the operator.
    if (o.token.empty()) o.token = token;
    return o;
  }
  // A copy: callers often search a list they do not keep.
  static std::optional<json> find(const json& entries, const std::string& value) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const json& e) { return e["identifierValue"] == value; });
    if (it == entries.end()) return std::nullopt;
    return *it;
  }
};

TEST_F(Compliance, DemoListIsNewestFirstWithEveryField) {
  const auto entries = list();
  ASSERT_GE(entries.size(), 8u);
  std::vector<std::string> times;
  for (const auto& e : entries) {
    for (const auto* key : {"id", "identifierType", "identifierValue", "scope", "ts"})
      EXPECT_TRUE(e.contains(key)) << key << " missing in " << e.dump();
    times.push_back(e["ts"]);
  }
  // Reading the times backwards must give ascending order, which means the list itself runs newest
  // first. Equal times pass, since is_sorted accepts ties.
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
  std::set<std::string> types;
  for (const auto& e : entries) types.insert(e["identifierType"].get<std::string>());
  EXPECT_EQ(types, (std::set<std::string>{"email", "phone", "profile"}));
}

TEST_F(Compliance, OptOutAddsNormalisedIdentifiersOnce) {
  auto res = opt_out({{"email", "  New.Person@Example.COM "},
                      {"phone", "+86 139-0000-1234"},
                      {"reason", " 电话要求 "}});
  ASSERT_EQ(res.status, 200) << res.body;
  // The count is of identifiers, not requests: one body with an e-mail and a phone gives 2.
  EXPECT_EQ(res.json_body()["suppressed"], 2);
  const auto entries = list();
  // The lookup uses the trimmed, lower-case form. The phone below likewise loses its space and
  // hyphens but keeps the plus sign and country code.
  const auto email = find(entries, "new.person@example.com");
  ASSERT_TRUE(email);
  EXPECT_EQ((*email)["identifierType"], "email");
  EXPECT_EQ((*email)["reason"], "电话要求");
  EXPECT_TRUE(find(entries, "+8613900001234"));

  // The same consumer again: nothing new, and the first opt-out is kept.
  res = opt_out({{"email", "new.person@example.com"}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body()["suppressed"], 0);
  EXPECT_EQ(list().size(), entries.size());
}

TEST_F(Compliance, RefusesBadInputAndAddsNothing) {
  const auto before = list().size();
  struct Case {
    json body;
    std::string message;
  };
  // Each body must be refused with 400. An empty message means that only the status is checked, as
  // for the e-mail of the wrong JSON type.
  const std::vector<Case> cases = {
      {{{"reason", "只有原因"}}, "至少填写邮箱或手机之一"},
      {{{"email", "   "}, {"phone", ""}}, "至少填写邮箱或手机之一"},
      {{{"email", "not-an-email"}}, "邮箱格式不正确"},
      {{{"email", "a@b"}}, "邮箱格式不正确"},
      {{{"email", "a b@example.com"}}, "邮箱格式不正确"},
      {{{"phone", "12"}}, "手机号格式不正确"},
      {{{"phone", "1390000x234"}}, "手机号格式不正确"},
      // A good e-mail must not be added when the phone beside it is refused.
      {{{"email", "ok@example.com"}, {"phone", "abc"}}, "手机号格式不正确"},
      {{{"email", 5}}, ""},
      {{{"email", "ok@example.com"}, {"reason", std::string(2000, 'x')}}, "原因过长"},
  };
  for (const auto& c : cases) {
    const auto res = opt_out(c.body);
    EXPECT_EQ(res.status, 400) << c.body.dump() << " " << res.body;
    if (!c.message.empty()) {
      EXPECT_NE(res.json_body()["message"].get<std::string>().find(c.message), std::string::npos)
          << c.body.dump() << " " << res.body;
    }
  }
  // One comparison after the loop covers all cases together, including those where a valid e-mail
  // came with a bad phone or an overlong reason.
  EXPECT_EQ(list().size(), before);
}

TEST_F(Compliance, LiftRemovesTheEntryAndRecordsWhoAndWhy) {
  ASSERT_EQ(opt_out({{"email", "lift.me@example.com"}}).status, 200);
  const auto entry = find(list(), "lift.me@example.com");
  ASSERT_TRUE(entry);
  const std::string id = (*entry)["id"];

  // The reason travels percent-encoded in the query string; the server must decode it as UTF-8 to
  // match the Chinese text expected in the trail below.
  auto res =
      server->api("DELETE",
                  "/quilora/suppression/" + id +
                      "?reason=%E5%AE%A2%E6%88%B7%E5%B7%B2%E9%87%8D%E6%96%B0%E5%90%8C%E6%84%8F",
                  {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json_body(), json::object());
  EXPECT_FALSE(find(list(), "lift.me@example.com"));

  // The id is gone after the first lift, so repeating it answers 404 and not a second success.
  res = server->api("DELETE", "/quilora/suppression/" + id, {.token = token});
  EXPECT_EQ(res.status, 404) << res.body;

  res = server->api("GET", "/quilora/suppression/trail", {.token = token});
  ASSERT_EQ(res.status, 200) << res.body;
  const auto trail = res.json_body();
  ASSERT_GE(trail.size(), 2u);
  // The trail is also newest first: the lift at index 0, the opt-out that preceded it at index 1.
  EXPECT_EQ(trail[0]["action"], "lift");
  EXPECT_EQ(trail[0]["identifierValue"], "lift.me@example.com");
  EXPECT_EQ(trail[0]["reason"], "客户已重新同意");
  EXPECT_FALSE(trail[0]["actor"].get<std::string>().empty());
  EXPECT_EQ(trail[1]["action"], "add");
  EXPECT_EQ(trail[1]["identifierValue"], "lift.me@example.com");

  // Opting out again after a lift adds the identifier anew.
  res = opt_out({{"email", "lift.me@example.com"}});
  EXPECT_EQ(res.json_body()["suppressed"], 1);
}

TEST_F(Compliance, EnterprisesAndAccessAreKeptApart) {
  ASSERT_EQ(opt_out({{"email", "only.demo@example.com"}}).status, 200);
  const auto entry = find(list(), "only.demo@example.com");
  ASSERT_TRUE(entry);
  const std::string id = (*entry)["id"];

  // The operator is a viewer in the labs enterprise: it sees that list only
  // and may not change it.
  const Options labs{.enterprise = "ent-demo-labs"};
  EXPECT_FALSE(find(list(labs), "only.demo@example.com"));
  EXPECT_EQ(opt_out({{"email", "x@example.com"}}, labs).status, 403);
  // The id is real but belongs to the demo enterprise. The answer is 403 and not 404, like the
  // opt-out above it.
  EXPECT_EQ(server->api("DELETE", "/quilora/suppression/" + id, with_token(labs)).status, 403);

  const auto viewer = server->access_token("viewer");
  ASSERT_FALSE(viewer.empty());
  EXPECT_EQ(server->api("GET", "/quilora/suppression", {.token = viewer}).status, 200);
  EXPECT_EQ(opt_out({{"email", "y@example.com"}}, {.token = viewer}).status, 403);
  EXPECT_EQ(server->api("DELETE", "/quilora/suppression/" + id, {.token = viewer}).status, 403);
  // No token at all gives 401, whereas a known user without the right gets 403.
  EXPECT_EQ(server->api("GET", "/quilora/suppression").status, 401);
  // The entry must have survived both refused deletes.
  EXPECT_TRUE(find(list(), "only.demo@example.com"));
}

}  // namespace
}  // namespace platform_dev::testing
